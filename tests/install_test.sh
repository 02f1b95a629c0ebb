#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the program
# runs from there and that its manual page renders without warnings.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/grovan"
"$prefix/bin/grovan" --version | grep -q '^grovan '
page="$prefix/share/man/man1/grovan.1"
test -f "$page"
if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "man page warnings:"; echo "$warnings"; exit 1
  fi
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS'
fi
# A session from the installed binary.
printf '7\nN\n' | "$prefix/bin/grovan" --printer "$prefix/report.prn" | grep -q '^STOP in module GROVAN'
grep -q 'WARD' "$prefix/report.prn"
echo "install test passed"
