#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user and a
# packager get: the program runs from there, its manual page is compressed
# and renders without warnings, and the documentation folder holds the
# copyright notice, a changelog whose latest entry is this version and the
# example data files.  The words after the build folder, if any, are the
# emulator that runs the program of a cross build.
set -euo pipefail
build_dir=$1
shift
run=("$@")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/grovan" || fail "no bin/grovan"
version=$("${run[@]}" "$prefix/bin/grovan" --version)
[[ $version =~ ^grovan\ ([0-9][0-9.]*)$ ]] || fail "--version printed '$version'"
version=${BASH_REMATCH[1]}

page="$prefix/share/man/man1/grovan.1.gz"
test -f "$page" || fail "no share/man/man1/grovan.1.gz"
test ! -e "$prefix/share/man/man1/grovan.1" || fail "the manual page is installed uncompressed too"
gzip -t "$page" || fail "grovan.1.gz is not gzip"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "man page warnings:"; echo "$warnings"; exit 1
  fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' || fail "the page has no EXIT STATUS"
fi

doc="$prefix/share/doc/grovan"
grep -q '^Copyright: ' "$doc/copyright" || fail "no copyright notice in $doc/copyright"
first=$(gzip -dc "$doc/changelog.gz" | head -n 1)
[[ $first == "grovan ($version) "* ]] || fail "the changelog starts '$first', not with version $version"

# The example data files, each of which loads, and the built-in one gives
# the built-in data set's report.
test -f "$doc/examples/README" || fail "no $doc/examples/README"
for example in builtin.csv towns.csv towns_semicolon.csv towns_mac.csv towns_utf16.txt \
               cities_utf8.csv towns_no_names.csv; do
  test -f "$doc/examples/$example" || fail "no $doc/examples/$example"
  options=()
  [ "$example" = towns_no_names.csv ] && options=(--no-names)
  printf '7\nN\n' | "${run[@]}" "$prefix/bin/grovan" --data "$doc/examples/$example" "${options[@]}" \
    --printer "$prefix/$example.prn" >/dev/null || fail "$example was not run"
  grep -q 'WARD' "$prefix/$example.prn" || fail "no report of $example"
done

# A session from the installed binary.
printf '7\nN\n' | "${run[@]}" "$prefix/bin/grovan" --printer "$prefix/report.prn" | grep -q '^STOP in module GROVAN' || fail "no STOP"
grep -q 'WARD' "$prefix/report.prn" || fail "no report"
echo "install test passed"
