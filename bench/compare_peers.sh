#!/usr/bin/env bash
# grovan side by side with the hierarchical clustering of fastcluster, scipy
# and R, on the same data files in the same run: N random cases of four
# variables (bench/random_cases.sh), Euclidean distances.
#
#   bench/compare_peers.sh [GROVAN_BINARY]        (default: build/default/grovan)
#   CASES="1000 2000" METHODS="1 7" RUNS=5 bench/compare_peers.sh
#
# Not part of CI.  A peer that is not installed is left out (Debian:
# python3-fastcluster, python3-scipy, r-base-core).
#
# grovan: the whole run from start to the last printed byte (as
# bench/whole_run.sh measures it).  The others: the linkage alone, on the
# data already in memory, the distances included (fastcluster.linkage and
# scipy's linkage on the points; R's hclust(dist(x))), and for fastcluster
# also on a ready distance vector.  Medians of RUNS runs, in milliseconds.
#
# The methods by grovan's codes: 1 single, 2 complete, 3 the plain mean
# ("weighted" elsewhere, WPGMA), 4 the mean weighted by size ("average",
# UPGMA), 5 median, 6 centroid, 7 Ward.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${1:-$root/build/default/grovan}
cases=${CASES:-1000 2000 10000}
methods=${METHODS:-1 2 3 4 7}
runs=${RUNS:-5}
python=${PYTHON:-/usr/bin/python3}

fail() { echo "compare_peers.sh: $*" >&2; exit 1; }
[[ -x $binary ]] || fail "no grovan binary at $binary"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

name_of() {
  case $1 in
    1) echo single ;; 2) echo complete ;; 3) echo weighted ;; 4) echo average ;;
    5) echo median ;; 6) echo centroid ;; 7) echo ward ;;
  esac
}
r_name_of() {
  case $1 in
    1) echo single ;; 2) echo complete ;; 3) echo mcquitty ;; 4) echo average ;;
    5) echo median ;; 6) echo centroid ;; 7) echo ward.D2 ;;
  esac
}

has_python_module() { [[ -x $python ]] && "$python" -c "import $1" 2>/dev/null; }

# grovan's whole runs, one line per case count and method.
CASES=$cases METHODS=$methods RUNS=$runs "$here/whole_run.sh" "$binary" >"$work/grovan.txt"

for n in $cases; do
  "$here/random_cases.sh" "$n" >"$work/cases_$n.csv"
done

peer_times() {  # file of "n method ms" lines for one peer
  local peer=$1
  case $peer in
    fastcluster | fastcluster_distances | scipy)
      "$python" - "$peer" "$runs" "$work" "$cases" "$methods" <<'PY'
import sys, time, numpy as np
peer, runs, work, cases, methods = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4].split(), sys.argv[5].split()
names = {"1": "single", "2": "complete", "3": "weighted", "4": "average", "5": "median", "6": "centroid", "7": "ward"}
if peer.startswith("fastcluster"):
    import fastcluster
    from scipy.spatial.distance import pdist
else:
    from scipy.cluster.hierarchy import linkage
for n in cases:
    x = np.loadtxt(f"{work}/cases_{n}.csv", delimiter=",", usecols=(1, 2, 3, 4))
    d = pdist(x) if peer == "fastcluster_distances" else None
    for m in methods:
        if m not in names: continue
        best = []
        for _ in range(runs):
            t = time.perf_counter()
            if peer == "fastcluster": fastcluster.linkage(x, method=names[m], metric="euclidean")
            elif peer == "fastcluster_distances": fastcluster.linkage(d, method=names[m])
            else: linkage(x, method=names[m], metric="euclidean")
            best.append((time.perf_counter() - t) * 1000)
        best.sort()
        print(n, m, "%.1f" % best[len(best) // 2])
PY
      ;;
    R)
      for n in $cases; do
        for m in $methods; do
          Rscript -e "x <- as.matrix(read.csv('$work/cases_$n.csv', header = FALSE)[, 2:5]);
            t <- replicate($runs, system.time(hclust(dist(x), method = '$(r_name_of "$m")'))[['elapsed']]);
            cat($n, $m, sprintf('%.1f', median(t) * 1000), '\n')"
        done
      done
      ;;
  esac
}

peers=()
if has_python_module fastcluster; then peers+=(fastcluster fastcluster_distances); fi
if has_python_module scipy; then peers+=(scipy); fi
if command -v Rscript >/dev/null; then peers+=(R); fi
for peer in "${peers[@]}"; do peer_times "$peer" >"$work/$peer.txt"; done

# One table: a row per case count and method, a column per program.
header="| cases | method | grovan whole run |"
rule="|---|---|---|"
for peer in "${peers[@]}"; do
  case $peer in
    fastcluster) header+=" fastcluster linkage(points) |" ;;
    fastcluster_distances) header+=" fastcluster linkage(distances) |" ;;
    scipy) header+=" scipy linkage(points) |" ;;
    R) header+=" R hclust(dist(points)) |" ;;
  esac
  rule+="---|"
done
echo "$header"
echo "$rule"
tail -n +2 "$work/grovan.txt" | while read -r n m ms _rss _ier _bytes; do
  row="| $n | $m $(name_of "$m") | $ms ms |"
  for peer in "${peers[@]}"; do
    t=$(awk -v n="$n" -v m="$m" '$1 == n && $2 == m { print $3 }' "$work/$peer.txt")
    row+=" ${t:-—} ms |"
  done
  echo "$row"
done
