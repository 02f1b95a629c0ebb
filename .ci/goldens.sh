#!/usr/bin/env bash
# Runs a build's program over every golden session and worked example in
# tests/golden and compares the printer's and the screen's bytes with the
# recorded ones, the report address masked as the tests mask it.  For a
# cross build the emulator and its words come after the program:
#
#   bash .ci/goldens.sh build/s390x/grovan qemu-s390x-static -L /usr/s390x-linux-gnu
#
# An example with NAME.data is run on that data file; NAME.args, where it
# exists, holds further words of its command line.  With GROVAN_REFERENCE
# naming another build's program (the native one), the 24-analysis session
# of bench/session_input.txt and every method on 300 random cases are run
# by both and compared too.  Prints one line a run and a closing count;
# exits 1 if any run differs.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [EMULATOR WORDS...]" >&2; exit 2; }
program=$1
shift
run=("$@" "$program")

mask() { sed -E 's/at address [0-9A-F]{4}:[0-9A-F]{4}/at address hhhh:hhhh/g'; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
for input in tests/golden/sessions/*.in tests/golden/examples/*.in; do
  base=${input%.in}
  name=$(basename "$base")
  arguments=(--printer "$work/$name.prn")
  [ -f "$base.data" ] && arguments+=(--data "$base.data")
  if [ -f "$base.args" ]; then
    read -r -a extra <"$base.args"
    arguments+=("${extra[@]}")
  fi
  status=0
  "${run[@]}" "${arguments[@]}" <"$input" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  mask <"$work/$name.out" >"$work/$name.screen"
  if cmp -s "$work/$name.screen" "$base.screen" && cmp -s "$work/$name.prn" "$base.prn"; then
    passed=$((passed + 1))
    echo "same bytes: $name (exit $status)"
  else
    failed=$((failed + 1))
    echo "DIFFERENT: $name (exit $status)"
    diff <(od -c "$base.screen") <(od -c "$work/$name.screen") | head -20 || true
    diff <(od -c "$base.prn") <(od -c "$work/$name.prn") | head -20 || true
    head -5 "$work/$name.err"
  fi
done
# The same run by the reference program: the same printer and screen bytes.
compare_with_reference() {
  local name=$1 input=$2
  shift 2
  { "${run[@]}" --printer "$work/$name.prn" "$@" <"$input" 2>&1 || true; } | mask >"$work/$name.screen"
  { "$GROVAN_REFERENCE" --printer "$work/$name.ref.prn" "$@" <"$input" 2>&1 || true; } | mask >"$work/$name.ref.screen"
  if cmp -s "$work/$name.screen" "$work/$name.ref.screen" && cmp -s "$work/$name.prn" "$work/$name.ref.prn" &&
     [ -s "$work/$name.prn" ]; then
    passed=$((passed + 1))
    echo "same bytes as the reference: $name"
  else
    failed=$((failed + 1))
    echo "DIFFERENT from the reference: $name"
    diff "$work/$name.ref.screen" "$work/$name.screen" | head -10 || true
    diff "$work/$name.ref.prn" "$work/$name.prn" | head -10 || true
  fi
}
if [ -n "${GROVAN_REFERENCE:-}" ]; then
  compare_with_reference session24 bench/session_input.txt
  bash bench/random_cases.sh 300 7 >"$work/random.csv"
  {
    for method in 1 2 3 4; do printf '%s\n1\nY\n%s\n2\nY\n%s\n3\nY\n' $method $method $method; done
    printf '5\nY\n6\nY\n7\nY\n8\n.62\n2\nN\n'
  } >"$work/random.in"
  compare_with_reference random300 "$work/random.in" --data "$work/random.csv"
fi

echo "goldens: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
