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
# by both and compared too; and a recorded run that the reference does not
# reproduce either (work under way, which the native tests judge) is
# compared with the reference's bytes instead, and said so.  Prints one
# line a run and a closing count; exits 1 if any run differs.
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

# runs NAME INPUT PROGRAM-WORDS... -- ARGUMENTS...: the run's masked screen
# (standard output and standard error) in NAME.screen, its printer in NAME.prn.
runs() {
  local name=$1 input=$2
  shift 2
  local words=()
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  rm -f "$work/$name.prn"
  { "${words[@]}" --printer "$work/$name.prn" "$@" <"$input" 2>&1 || true; } | mask >"$work/$name.screen"
  [ -f "$work/$name.prn" ] || : >"$work/$name.prn"
}

# same NAME EXPECTED-BASE WHAT: counts and tells whether NAME's bytes are those of EXPECTED-BASE.
same() {
  local name=$1 expected=$2 what=$3
  if cmp -s "$work/$name.screen" "$expected.screen" && cmp -s "$work/$name.prn" "$expected.prn"; then
    passed=$((passed + 1))
    echo "same bytes as $what: $name"
  else
    failed=$((failed + 1))
    echo "DIFFERENT from $what: $name"
    diff "$expected.screen" "$work/$name.screen" | head -10 || true
    diff <(od -c "$expected.prn") <(od -c "$work/$name.prn") | head -10 || true
  fi
}

for input in tests/golden/sessions/*.in tests/golden/examples/*.in; do
  base=${input%.in}
  name=$(basename "$base")
  arguments=()
  [ -f "$base.data" ] && arguments+=(--data "$base.data")
  if [ -f "$base.args" ]; then
    read -r -a extra <"$base.args"
    arguments+=("${extra[@]}")
  fi
  # The recorded screen holds standard output alone.
  rm -f "$work/$name.prn"
  "${run[@]}" --printer "$work/$name.prn" "${arguments[@]}" <"$input" 2>/dev/null |
    mask >"$work/$name.screen" || true
  [ -f "$work/$name.prn" ] || : >"$work/$name.prn"
  if [ -n "${GROVAN_REFERENCE:-}" ] && ! { cmp -s "$work/$name.screen" "$base.screen" &&
    cmp -s "$work/$name.prn" "$base.prn"; }; then
    rm -f "$work/$name.ref.prn"
    "$GROVAN_REFERENCE" --printer "$work/$name.ref.prn" "${arguments[@]}" <"$input" 2>/dev/null |
      mask >"$work/$name.ref.screen" || true
    [ -f "$work/$name.ref.prn" ] || : >"$work/$name.ref.prn"
    if ! { cmp -s "$work/$name.ref.screen" "$base.screen" && cmp -s "$work/$name.ref.prn" "$base.prn"; }; then
      echo "note: the reference does not reproduce $name either; compared with the reference"
      same "$name" "$work/$name.ref" "the reference"
      continue
    fi
  fi
  same "$name" "$base" "the recording"
done

if [ -n "${GROVAN_REFERENCE:-}" ]; then
  runs session24 bench/session_input.txt "${run[@]}" --
  runs session24.ref bench/session_input.txt "$GROVAN_REFERENCE" --
  same session24 "$work/session24.ref" "the reference"
  bash bench/random_cases.sh 300 7 >"$work/random.csv"
  {
    for method in 1 2 3 4; do printf '%s\n1\nY\n%s\n2\nY\n%s\n3\nY\n' $method $method $method; done
    printf '5\nY\n6\nY\n7\nY\n8\n.62\n2\nN\n'
  } >"$work/random.in"
  runs random300 "$work/random.in" "${run[@]}" -- --data "$work/random.csv"
  runs random300.ref "$work/random.in" "$GROVAN_REFERENCE" -- --data "$work/random.csv"
  same random300 "$work/random300.ref" "the reference"
fi

echo "goldens: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
