#!/usr/bin/env bash
# The whole-run benchmark: the real grovan binary on a data file of N random
# cases of four variables (--data), one analysis and "N", the printer a
# file, the screen /dev/null.  A run is everything from the start to the
# last printed byte: loading and checking the file, the standardisation,
# the dissimilarities, the agglomeration, the link table, the dendrogram's
# layout and its printing, and the stop.
#
#   bench/whole_run.sh [GROVAN_BINARY]             (default: build/default/grovan)
#   CASES="2000 10000" METHODS="1 2 4 7" RUNS=5 bench/whole_run.sh
#   CASES=32767 METHODS=1 RUNS=1 bench/whole_run.sh   (2 GiB of triangle)
#
# For every case count and method: the median wall time of RUNS runs after
# one warm-up run (hyperfine), the peak memory (maximum resident set size, /usr/bin/time -v) and IER.  The
# data files come from bench/random_cases.sh, the same ones that
# bench/compare_peers.sh gives the other programs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${1:-$root/build/default/grovan}
cases=${CASES:-2000 10000}
methods=${METHODS:-1 2 3 4 7 8}
runs=${RUNS:-5}

fail() { echo "whole_run.sh: $*" >&2; exit 1; }
[[ -x $binary ]] || fail "no grovan binary at $binary (build it: cmake --preset default && cmake --build --preset default)"
[[ -x /usr/bin/time ]] || fail "/usr/bin/time is missing (apt-get install -y time)"
command -v hyperfine >/dev/null || fail "hyperfine is missing (apt-get install -y hyperfine)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The answers of one analysis of a method with the Euclidean metric, then "N".
answers() {
  case $1 in
    5 | 6 | 7) printf '%s\nN\n' "$1" ;;
    8) printf '8\n.65\n2\nN\n' ;;
    *) printf '%s\n2\nN\n' "$1" ;;
  esac
}

echo "cases method median_ms peak_rss_kB IER printer_bytes"
for n in $cases; do
  data=$work/cases_$n.csv
  "$here/random_cases.sh" "$n" >"$data"
  for m in $methods; do
    answers "$m" >"$work/answers"
    printer=$work/printer.prn
    rm -f "$printer"
    "$binary" --data "$data" --printer "$printer" <"$work/answers" >/dev/null ||
      fail "grovan ended with exit code $? ($n cases, method $m)"
    hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -f '$printer'" \
      --export-json "$work/hyperfine.json" \
      "'$binary' --data '$data' --printer '$printer' <'$work/answers' >/dev/null" >/dev/null 2>&1
    median=$(grep -o '"median": *[0-9.eE+-]*' "$work/hyperfine.json" | head -n 1 |
      awk -F: '{ printf "%.1f", $2 * 1000 }')
    rm -f "$printer"
    /usr/bin/time -v "$binary" --data "$data" --printer "$printer" <"$work/answers" \
      >/dev/null 2>"$work/time.txt"
    rss=$(awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }' "$work/time.txt")
    ier=$(grep -a -o 'IER = *[0-9]*' "$printer" | head -n 1 | sed 's/.*= *//')
    echo "$n $m $median $rss $ier $(stat -c %s "$printer")"
  done
done
