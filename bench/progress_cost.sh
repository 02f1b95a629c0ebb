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
# Prints, per method, the median wall time of each (hyperfine, RUNS runs
# each after two warm-ups) and their ratio.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${1:-$root/build/default/grovan}
n=${CASES:-10000}
methods=${METHODS:-1 2 4 7}
runs=${RUNS:-10}

fail() { echo "progress_cost.sh: $*" >&2; exit 1; }
[[ -x $binary ]] || fail "no grovan binary at $binary"
command -v hyperfine >/dev/null || fail "hyperfine is missing (apt-get install -y hyperfine)"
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

echo "cases method stderr_null_ms stderr_terminal_ms ratio"
for m in $methods; do
  answers "$m" >"$work/answers"
  run="'$binary' --data '$work/cases.csv' --printer '$work/printer.prn' <'$work/answers' >/dev/null"
  hyperfine --style none --warmup 2 --runs "$runs" --prepare "rm -f '$work/printer.prn'" \
    --export-json "$work/hyperfine.json" \
    "script -qec \"$run 2>/dev/null\" /dev/null" \
    "script -qec \"$run\" /dev/null" >/dev/null 2>&1
  python3 - "$n" "$m" "$work/hyperfine.json" <<'EOF'
import json, sys
results = json.load(open(sys.argv[3]))["results"]
null, terminal = (r["median"] * 1000 for r in results)
print("%s %s %.1f %.1f %.3f" % (sys.argv[1], sys.argv[2], null, terminal, terminal / null))
EOF
done
