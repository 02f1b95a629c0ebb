#!/bin/sh
# Builds every fuzz target with clang and runs each for SECONDS seconds;
# fails on the first crash, leak or sanitizer report.
#   fuzz/run.sh SECONDS
set -eu
seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGROVAN_FUZZ=ON -DGROVAN_TESTS=OFF -DGROVAN_BENCHMARKS=OFF >/dev/null
targets=$(ls "$root"/fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//')
# shellcheck disable=SC2086
cmake --build "$build" -j"$(nproc)" --target $targets

for target in $targets; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  log=$build/$target.log
  echo "== $target: ${seconds}s (log: $log)"
  if ! (cd "$build" && "./fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$corpus") >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzzing: $target failed"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
done
echo "fuzzing: no crash"
