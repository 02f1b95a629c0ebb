#!/usr/bin/env python3
"""How long a break takes to end long work: the real grovan binary on a data
file of N random cases of V variables, one analysis, a break at a random
moment of its dissimilarities or its agglomeration, the time until it ends.

  bench/break_latency.py [--binary build/default/grovan] [--cases 10000]
      [--variables 4] [--methods 1,2,...] [--metrics 2] [--runs 20]
      [--mode redirected|terminal]

redirected: the answers come from a file, the break is a SIGINT, and the
time runs until the process has ended (killed by the SIGINT it re-raises).
terminal: the answers are typed on a pty, the break is Ctrl+C typed there,
and the time runs until "*Break*" shows (the exit pause comes after it).

Standard error is a pty in both: the progress line, which shows after half a
second of work, tells when the break can end the work and in which phase
the work is.  A run first goes through once unbroken to find the phases;
then each break comes at a moment drawn evenly from the time the line shows
until shortly before the work would end.  Prints, per phase, the number of
breaks, the median and the worst time in milliseconds.
"""
import argparse
import os
import pty
import random
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time


def write_cases(path, n, variables, seed=1):
    rng = random.Random(seed)
    with open(path, "w") as out:
        for i in range(1, n + 1):
            values = ", ".join("%.6f" % rng.gauss(0, 1) for _ in range(variables))
            out.write("CASE%d, %s\n" % (i, values))


def answers(method, metric):
    if method in (5, 6, 7):
        return ["%d" % method, "N"]
    if method == 8:
        return ["8", ".65", "%d" % metric, "N"]
    return ["%d" % method, "%d" % metric, "N"]


class PtyReader(threading.Thread):
    """Reads a pty's master side, keeping each chunk with its time."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd = fd
        self.chunks = []
        self.lock = threading.Lock()
        self.stop = False

    def run(self):
        while not self.stop:
            ready, _, _ = select.select([self.fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            with self.lock:
                self.chunks.append((time.monotonic(), data))

    def text(self):
        with self.lock:
            return b"".join(data for _, data in self.chunks)

    def last(self):
        with self.lock:
            return self.chunks[-1][0] if self.chunks else None

    def first(self, needle, after=0.0):
        """The time of the chunk in which needle is first seen whole."""
        with self.lock:
            seen = b""
            for moment, data in self.chunks:
                seen += data
                if needle in seen[-(len(data) + len(needle)):] and moment >= after:
                    return moment
        return None


def default_signals():
    # A shell's background job ignores SIGINT, and a program keeps that.
    signal.signal(signal.SIGINT, signal.SIG_DFL)


def run_once(binary, data, printer, method, metric, mode, break_at=None):
    """One run; break_at seconds after the start the break comes.  Returns
    (start, times of the first dissimilarities and merging lines, end,
    the break's time, the moment the break took effect, how it ended)."""
    if os.path.exists(printer):
        os.unlink(printer)
    err_master, err_slave = pty.openpty()
    argv = [binary, "--data", data, "--printer", printer]
    if mode == "terminal":
        in_master, in_slave = pty.openpty()
        start = time.monotonic()
        child = subprocess.Popen(argv, stdin=in_slave, stdout=in_slave, stderr=err_slave,
                                 start_new_session=True, preexec_fn=default_signals)
        os.close(in_slave)
        screen = PtyReader(in_master)
        screen.start()
        # Keys typed before the terminal is set up would be dropped with
        # its old settings: they are typed once the first question shows.
        while b"\n? " not in screen.text() and child.poll() is None:
            time.sleep(0.01)
        os.write(in_master, ("\r".join(answers(method, metric)) + "\r").encode())
    else:
        screen_file = tempfile.TemporaryFile()
        with tempfile.TemporaryFile() as answer_file:
            answer_file.write(("\n".join(answers(method, metric)) + "\n").encode())
            answer_file.seek(0)
            start = time.monotonic()
            child = subprocess.Popen(argv, stdin=answer_file, stdout=screen_file,
                                     stderr=err_slave, preexec_fn=default_signals)
        screen = None
    os.close(err_slave)
    errors = PtyReader(err_master)
    errors.start()
    broke = None
    merging_now = False
    if break_at is not None:
        delay = start + break_at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        if child.poll() is None:
            # The header is printed between the two phases.
            merging_now = os.path.exists(printer) and os.path.getsize(printer) > 0
            broke = time.monotonic()
            if mode == "terminal":
                os.write(in_master, b"\x03")
            else:
                child.send_signal(signal.SIGINT)
    effect = None
    if mode == "terminal":
        # The exit pause drops the keys typed ahead and waits for one.
        hit = 0.0
        while child.poll() is None:
            if broke is not None and effect is None:
                effect = screen.first(b"*Break*", 0)
            now = time.monotonic()
            if now - hit > 0.3 and b"Hit any key" in screen.text():
                os.write(in_master, b" ")
                hit = now
            time.sleep(0.0005)
        if broke is not None and effect is None:
            effect = screen.first(b"*Break*", 0)
        code = child.wait()
    else:
        code = child.wait()
        effect = time.monotonic()
    end = time.monotonic()
    time.sleep(0.02)
    errors.stop = True
    if screen:
        screen.stop = True
    errors.join()
    erased = errors.last()  # the line goes when the work ends
    dissimilarities = errors.first(b"dissimilarities:")
    merging = errors.first(b"merging clusters:")
    if screen:
        shown = screen.text()
    else:
        screen_file.seek(0)
        shown = screen_file.read()
        screen_file.close()
    os.close(err_master)
    if mode == "terminal":
        os.close(in_master)
    return start, dissimilarities, merging, erased, broke, effect, code, shown, merging_now


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "default", "grovan"))
    parser.add_argument("--cases", type=int, default=10000)
    parser.add_argument("--variables", type=int, default=4)
    parser.add_argument("--methods", default="1,2,3,4,5,6,7,8")
    parser.add_argument("--metrics", default="2")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--mode", choices=["redirected", "terminal"], default="redirected")
    parser.add_argument("--seed", type=int, default=1)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    work = tempfile.mkdtemp()
    data = os.path.join(work, "cases.csv")
    printer = os.path.join(work, "printer.prn")
    write_cases(data, options.cases, options.variables)
    print("cases variables method metric phase breaks median_ms worst_ms work_ends_ms")
    sys.stdout.flush()
    for method in [int(m) for m in options.methods.split(",")]:
        metrics = [2] if method in (5, 6, 7) else [int(m) for m in options.metrics.split(",")]
        for metric in metrics:
            for _ in range(2):  # the second run, warm
                start, dis, merge, end, _, _, _, _, _ = run_once(
                    options.binary, data, printer, method, metric, options.mode)
            shown = dis if dis is not None else merge
            if shown is None or end is None:
                print("%d %d %d %d - 0 - - %.0f (no progress line: the work is short)" %
                      (options.cases, options.variables, method, metric, (end - start) * 1000))
                continue
            begin = shown - start + 0.05
            finish = end - start - 0.05
            times = {"dissimilarities": [], "merging": []}
            for _ in range(options.runs):
                at = rng.uniform(begin, max(begin, finish))
                s, _, _, _, broke, effect, code, shown_bytes, merging_now = run_once(
                    options.binary, data, printer, method, metric, options.mode, at)
                if broke is None or effect is None:
                    print("  the work ended before the break", file=sys.stderr)
                    continue
                if options.mode == "redirected" and code != -signal.SIGINT:
                    print("  run ended with %s, not the SIGINT" % code, file=sys.stderr)
                    continue
                if b"ANOTHER CASE" in shown_bytes:
                    print("  the break came after the work", file=sys.stderr)
                    continue
                if b"*Break*" not in shown_bytes:
                    print("  no *Break* on the screen", file=sys.stderr)
                    continue
                phase = "merging" if merging_now else "dissimilarities"
                times[phase].append((effect - broke) * 1000)
            for phase, values in times.items():
                if not values:
                    continue
                print("%d %d %d %d %s %d %.1f %.1f %.0f" %
                      (options.cases, options.variables, method, metric, phase, len(values),
                       statistics.median(values), max(values), (end - start) * 1000))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
