#!/usr/bin/env bash
# N random cases of four normally distributed variables as a data file
# (one "CASEk, v1, v2, v3, v4" line each), the same for the same N and
# SEED on one machine: the input of bench/whole_run.sh and
# bench/compare_peers.sh.
#
#   bench/random_cases.sh N [SEED] >cases.csv
set -euo pipefail
n=${1:?usage: random_cases.sh N [SEED]}
seed=${2:-1}
awk -v n="$n" -v seed="$seed" 'BEGIN {
  srand(seed)
  pi = atan2(0, -1)
  for (i = 1; i <= n; i++) {
    line = "CASE" i
    for (v = 1; v <= 4; v++) {
      u = rand(); while (u == 0) u = rand()
      line = line sprintf(", %.6f", sqrt(-2 * log(u)) * cos(2 * pi * rand()))
    }
    print line
  }
}'
