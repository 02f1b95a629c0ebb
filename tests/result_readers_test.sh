#!/usr/bin/env bash
# Runs result_readers_test.py with a Python that has scipy: the system's
# own first (Debian's python3-scipy), else the first python3 on the PATH.
# Arguments: WORK_FOLDER, then the command that runs grovan (an emulator's
# words first on a cross build).
set -u
here=$(dirname "$0")
python=python3
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import scipy, numpy' 2>/dev/null; then python=$candidate; break; fi
done
exec "$python" "$here/result_readers_test.py" "$@"
