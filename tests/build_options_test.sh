#!/usr/bin/env bash
# Configures the project the way a machine without GoogleTest and Google
# Benchmark would (find_package of both disabled): by default the program
# is still built and configuring says what is missing and which packages
# bring it; asking for the tests outright stops with that message.
set -uo pipefail
source_dir=$1
work=$2
compiler=$3
rm -rf "$work"
mkdir -p "$work"
fail() { echo "build options: $*"; exit 1; }
configure() {  # configure DIR ARGS...: the output of configuring, status kept
  local dir=$work/$1
  shift
  cmake -S "$source_dir" -B "$dir" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON "$@" 2>&1
}

output=$(configure auto) || { echo "$output"; fail "configuring without the test packages failed"; }
grep -q 'GoogleTest not found: the tests are not built, the program is (Debian, Ubuntu: apt install libgtest-dev libgmock-dev)' <<<"$output" ||
  { echo "$output"; fail "no message about GoogleTest"; }
grep -q 'Google Benchmark not found: the benchmarks are not built, the program is (Debian, Ubuntu: apt install libbenchmark-dev)' <<<"$output" ||
  { echo "$output"; fail "no message about Google Benchmark"; }
targets=$(cmake --build "$work/auto" --target help)
grep -q '^\.\.\. grovan$' <<<"$targets" || fail "no grovan target"
! grep -q '_test$\|_bench$' <<<"$targets" || fail "test or benchmark targets without their packages"

for option in GROVAN_TESTS GROVAN_BENCHMARKS; do
  if output=$(configure "$option" -D"$option"=ON); then
    fail "$option=ON configured without its package"
  fi
  grep -q "$option is ON, but .* was not found" <<<"$output" || { echo "$output"; fail "$option=ON: no message"; }
done

output=$(configure off -DGROVAN_TESTS=OFF -DGROVAN_BENCHMARKS=OFF) || { echo "$output"; fail "OFF failed"; }
! grep -q 'not found' <<<"$output" || { echo "$output"; fail "OFF still looked for the packages"; }
echo "build options test passed"
