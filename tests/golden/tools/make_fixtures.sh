#!/usr/bin/env bash
# Writes towns.csv's seven towns as R (write.csv, write.csv2, write.table,
# write.csv without row names), pandas (to_csv with and without its index,
# with sep=";" and decimal=",", as UTF-16 with tabs, with CR line ends) and
# numpy (savetxt) write them, into FOLDER, with each tool that is at hand;
# prints the names of the tools it used.  Run it in this folder with "."
# to renew the fixtures the tests keep.
#   make_fixtures.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
if command -v Rscript >/dev/null 2>&1; then
  Rscript "$here/write_r.R" "$out" && echo R
fi
for python in /usr/bin/python3 python3; do
  if "$python" -c 'import numpy, pandas' >/dev/null 2>&1; then
    "$python" "$here/write_python.py" "$out" && echo pandas numpy
    break
  fi
done
