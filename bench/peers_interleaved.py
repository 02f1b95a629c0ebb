#!/usr/bin/python3
"""grovan's whole run and fastcluster's linkage, taken in turns.

    bench/peers_interleaved.py [GROVAN_BINARY ...]      (default: build/default/grovan)
    CASES="2000" METHODS="1 2 3 4 7" RUNS=21 bench/peers_interleaved.py

On a shared machine the load drifts from one minute to the next, so that
two programs timed one after the other are timed under different loads.
Here every round runs, for each case count and method, one whole grovan
run (spawned and waited for: start, load, dissimilarities, agglomeration,
report, exit; the printer a file, the screen /dev/null), of each binary
given (two builds compared under the same load), and then
fastcluster's linkage on the points (its own distances included, as
pdist + linkage) and on a ready distance vector, both in this process.
Each figure is the median of RUNS rounds, in milliseconds, and each ratio
the ratio of two medians; the last column is the median of each round's
own ratio to pdist + linkage, which a drift of the load between rounds
moves less.  Not part of CI; needs python3-fastcluster and
python3-scipy (Debian).  The data files are bench/random_cases.sh's, the
same as bench/whole_run.sh and bench/compare_peers.sh use.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import fastcluster
import numpy as np
from scipy.spatial.distance import pdist

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NAMES = {"1": "single", "2": "complete", "3": "weighted", "4": "average",
         "5": "median", "6": "centroid", "7": "ward"}


def answers(method):
    """One analysis with the Euclidean metric, then "N"."""
    return f"{method}\nN\n" if method in ("5", "6", "7") else f"{method}\n2\nN\n"


def whole_run(binary, data, printer, answer_path):
    with open(answer_path, "rb") as answer, open(os.devnull, "wb") as screen:
        start = time.perf_counter()
        done = subprocess.run([binary, "--data", data, "--printer", printer],
                              stdin=answer, stdout=screen, check=False)
        elapsed = (time.perf_counter() - start) * 1000
    os.unlink(printer)
    if done.returncode != 0:
        sys.exit(f"peers_interleaved.py: grovan ended with exit code {done.returncode}")
    return elapsed


def timed(work):
    start = time.perf_counter()
    work()
    return (time.perf_counter() - start) * 1000


def main():
    binaries = sys.argv[1:] or [os.path.join(ROOT, "build/default/grovan")]
    cases = os.environ.get("CASES", "2000").split()
    methods = [m for m in os.environ.get("METHODS", "1 2 3 4 7").split() if m in NAMES]
    runs = int(os.environ.get("RUNS", "21"))
    with tempfile.TemporaryDirectory() as work:
        print("| cases | method | grovan | whole run | fastcluster pdist + linkage | ÷ | "
              "fastcluster linkage(distances) | ÷ | median of the rounds' ÷ pdist + linkage |")
        print("|---|---|---|---|---|---|---|---|---|")
        for n in cases:
            data = os.path.join(work, f"cases_{n}.csv")
            with open(data, "wb") as out:
                subprocess.run([os.path.join(HERE, "random_cases.sh"), n], stdout=out, check=True)
            x = np.loadtxt(data, delimiter=",", usecols=(1, 2, 3, 4))
            d = pdist(x)
            for m in methods:
                answer_path = os.path.join(work, "answers")
                with open(answer_path, "w") as out:
                    out.write(answers(m))
                printer = os.path.join(work, "printer.prn")
                for binary in binaries:  # a warm-up of each
                    whole_run(binary, data, printer, answer_path)
                fastcluster.linkage(x, method=NAMES[m], metric="euclidean")
                ours = {binary: [] for binary in binaries}
                points, ready = [], []
                for _ in range(runs):
                    for binary in binaries:
                        ours[binary].append(whole_run(binary, data, printer, answer_path))
                    points.append(timed(lambda: fastcluster.linkage(
                        x, method=NAMES[m], metric="euclidean")))
                    ready.append(timed(lambda: fastcluster.linkage(d, method=NAMES[m])))
                p, r = statistics.median(points), statistics.median(ready)
                for binary in binaries:
                    g = statistics.median(ours[binary])
                    rounds = statistics.median(a / b for a, b in zip(ours[binary], points))
                    print(f"| {n} | {m} {NAMES[m]} | {binary} | {g:.1f} ms | {p:.1f} ms | "
                          f"{g / p:.2f} | {r:.1f} ms | {g / r:.2f} | {rounds:.2f} |", flush=True)


if __name__ == "__main__":
    main()
