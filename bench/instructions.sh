#!/usr/bin/env bash
# User instructions per analysis for the whole process, counted with
# callgrind: the session of bench/session.sh (24 analyses and "N") less a
# session of one analysis (single link, city-block metric, then "N"),
# divided by the 23 analyses between them.  Start-up, the dynamic linker
# and the stop report fall out of the difference; what is left is one
# analysis with its dialogue, its screen and its printer writes, averaged
# over every choice the menus allow.
#
#   bench/instructions.sh [GROVAN_BINARY]   (default: build/default/grovan)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
binary=${1:-$root/build/default/grovan}
input=$here/session_input.txt

fail() { echo "instructions.sh: $*" >&2; exit 1; }
[[ -x $binary ]] || fail "no grovan binary at $binary (build it: cmake --preset default && cmake --build --preset default)"
command -v valgrind >/dev/null || fail "valgrind is missing (apt-get install -y valgrind)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of one run with the answers on standard input.
count() {
  rm -f "$work/printer.prn"
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$binary" --printer "$work/printer.prn" >/dev/null 2>"$work/valgrind.txt"
  awk '/refs:/ { gsub(",", "", $NF); print $NF }' "$work/valgrind.txt"
}

all=$(count <"$input")
one=$(printf '1\n1\nN\n' | count)
cat <<END
grovan instructions: $all for 24 analyses, $one for 1 (callgrind, user space)
per analysis: $(( (all - one) / 23 )) instructions, the whole process
END
