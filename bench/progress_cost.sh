#!/usr/bin/env bash
# What the progress line costs a whole run: the real grovan binary on a
# data file of N random cases (bench/random_cases.sh), one analysis and
# "N", the printer a file, the screen /dev/null, standard error either a
# terminal (a pty from script(1), the line drawn) or /dev/null (nothing
# drawn).  Both run under script(1), so that they differ only there.
#
#   bench/progress_cost.sh [GROVAN_BINARY]      (default: build/default/grovan)
#   CASES=10000 METHODS="1 2 4 7" RUNS=10 bench/progress_cost.sh
#
# Prints, per method, the median wall time of each (RUNS runs each, taken
# in turns after a warm-up, so that the machine's drift falls on both)
# and their ratio.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${1:-$root/build/default/grovan}
n=${CASES:-10000}
methods=${METHODS:-1 2 4 7}
runs=${RUNS:-10}

fail() { echo "progress_cost.sh: $*" >&2; exit 1; }
[[ -x $binary ]] || fail "no grovan binary at $binary"
command -v script >/dev/null || fail "script is missing (apt-get install -y bsdutils)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/random_cases.sh" "$n" >"$work/cases.csv"

answers() {
  case $1 in
    5 | 6 | 7) printf '%s\nN\n' "$1" ;;
    8) printf '8\n.65\n2\nN\n' ;;
    *) printf '%s\n2\nN\n' "$1" ;;
  esac
}

# Wall milliseconds of one run of the command.
timed() {
  rm -f "$work/printer.prn"
  local began ended
  began=$(date +%s%N)
  script -qec "$1" /dev/null >/dev/null
  ended=$(date +%s%N)
  echo $(((ended - began) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "cases method stderr_null_ms stderr_terminal_ms ratio"
for m in $methods; do
  answers "$m" >"$work/answers"
  run="'$binary' --data '$work/cases.csv' --printer '$work/printer.prn' <'$work/answers' >/dev/null"
  timed "$run 2>/dev/null" >/dev/null  # a warm-up
  : >"$work/null.ms"
  : >"$work/terminal.ms"
  for ((k = 0; k < runs; k++)); do
    # The two in turns, each first every other time.
    if ((k % 2 == 0)); then
      timed "$run 2>/dev/null" >>"$work/null.ms"
      timed "$run" >>"$work/terminal.ms"
    else
      timed "$run" >>"$work/terminal.ms"
      timed "$run 2>/dev/null" >>"$work/null.ms"
    fi
  done
  null=$(median <"$work/null.ms")
  terminal=$(median <"$work/terminal.ms")
  echo "$n $m $null $terminal $(awk -v a="$null" -v b="$terminal" 'BEGIN { printf "%.3f", b / a }')"
done
