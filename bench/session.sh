#!/usr/bin/env bash
# The session benchmark: the real grovan binary with redirected input runs
# 24 analyses (every method, metric and ALPHA 0.6/0.65/0.7 the menus allow,
# bench/session_input.txt) and "N", the printer a file in a temporary
# folder, the screen /dev/null.
#
#   bench/session.sh [GROVAN_BINARY]      (default: build/default/grovan)
#   RUNS=50 bench/session.sh              (timed runs; default 30)
#
# Wall time from hyperfine (median and mean of RUNS runs after 3 warm-up
# runs; the printer file is removed before each run, so every run writes a
# fresh one), user and system time as hyperfine measures them, peak memory
# (maximum resident set size) from /usr/bin/time -v, and the system calls
# of one run from strace -c -f when strace is installed: all of them, and
# the writes to the printer and to the screen, per analysis as well.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${1:-$root/build/default/grovan}
input=$here/session_input.txt
runs=${RUNS:-30}

fail() { echo "session.sh: $*" >&2; exit 1; }
[[ -x $binary ]] || fail "no grovan binary at $binary (build it: cmake --preset default && cmake --build --preset default)"
[[ -r $input ]] || fail "cannot read $input"
command -v hyperfine >/dev/null || fail "hyperfine is missing (apt-get install -y hyperfine)"
[[ -x /usr/bin/time ]] || fail "/usr/bin/time is missing (apt-get install -y time)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printer=$work/printer.prn
screen=$work/screen.txt

# One run first, checked: it must end with the stop (exit code 0) after 24
# complete reports, each ending with the form-feed line.
status=0
"$binary" --printer "$printer" <"$input" >"$screen" || status=$?
[[ $status -eq 0 ]] || fail "grovan ended with exit code $status; the screen's last lines:
$(tail -n 5 "$screen")"
[[ -s $printer ]] || fail "$binary wrote nothing to the printer (is it up to date?)"
reports=$(grep -c $'\f\r$' "$printer" || true)
[[ $reports -eq 24 ]] || fail "expected 24 reports on the printer, found $reports"
tail -n 1 "$screen" | grep -q '^STOP in module' || fail "the screen does not end with the stop report"
printer_bytes=$(stat -c %s "$printer")
screen_bytes=$(stat -c %s "$screen")

# Wall, user and system time.
hyperfine --style basic --warmup 3 --runs "$runs" \
  --prepare "rm -f '$printer'" \
  --export-json "$work/hyperfine.json" \
  "'$binary' --printer '$printer' <'$input' >/dev/null" >"$work/hyperfine.txt"
field() { grep -o "\"$1\": *[0-9.eE+-]*" "${2:-$work/hyperfine.json}" | head -n 1 | sed 's/.*: *//'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }
median=$(field median)
mean=$(field mean)
stddev=$(field stddev)
user=$(field user)
system=$(field system)

# The floor under it: start-up and exit alone (--version).
hyperfine --style basic --warmup 3 --runs "$runs" -N \
  --export-json "$work/startup.json" "'$binary' --version" >/dev/null
startup=$(field median "$work/startup.json")

# Peak memory: the largest maximum resident set size of five runs.
peak_kib=0
for _ in 1 2 3 4 5; do
  rm -f "$printer"
  /usr/bin/time -v -o "$work/time.txt" "$binary" --printer "$printer" <"$input" >/dev/null
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  ((kib > peak_kib)) && peak_kib=$kib
done

# System calls of one run: the summary, then every write by descriptor.
if command -v strace >/dev/null; then
  rm -f "$printer"
  strace -c -f -o "$work/strace.txt" "$binary" --printer "$printer" <"$input" >/dev/null
  writes=$(awk '$NF == "write" { print $4 }' "$work/strace.txt")
  write_share=$(awk '$NF == "write" { print $1 }' "$work/strace.txt")
  syscalls=$(awk '$NF == "total" { print $4 }' "$work/strace.txt")
  rm -f "$printer"
  strace -f -e trace=openat,write -o "$work/writes.txt" "$binary" --printer "$printer" <"$input" >/dev/null
  printer_fd=$(grep -F "\"$printer\"" "$work/writes.txt" | sed -n 's/.*= \([0-9][0-9]*\)$/\1/p' | head -n 1)
  printer_all=$(grep -c "write($printer_fd, " "$work/writes.txt" || true)
  screen_writes=$(grep -c "write(1, " "$work/writes.txt" || true)
  per_analysis=$(awk -v p="$printer_all" -v s="$screen_writes" 'BEGIN { printf "%.1f", (p + s) / 24 }')
  strace_line="$writes write calls of $syscalls system calls in all, $write_share% of the time in system calls
              (strace -c -f); to the printer $printer_all writes, to the screen $screen_writes:
              $per_analysis writes per analysis, screen and printer together"
else
  strace_line="strace not installed: system calls not counted"
fi

cat <<EOF
grovan session: 24 analyses and "N" ($(wc -l <"$input") answer lines), $runs timed runs
binary:       $binary
printer:      $printer_bytes bytes in 24 reports; screen: $screen_bytes bytes
wall time:    median $(ms "$median") ms, mean $(ms "$mean") ms (sd $(ms "$stddev") ms)
start-up:     median $(ms "$startup") ms for grovan --version alone
cpu time:     user $(ms "$user") ms, system $(ms "$system") ms (means; system/user $(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.1f", s / u }'))
peak memory:  $peak_kib KiB maximum resident set size (largest of 5 runs)
syscalls:     $strace_line
bytes:        $((printer_bytes + screen_bytes)) bytes to printer and screen together
EOF
