#!/usr/bin/env bash
# Builds each probe of tests/layout: the allowed ones must compile, the
# refused ones must fail with the header not found (and for no other reason).
set -u
source_dir=$1
work=$2
rm -rf "$work"
cmake -S "$source_dir/tests/layout" -B "$work" -DGROVAN_SOURCE_DIR="$source_dir" >"$work.log" 2>&1 ||
  { cat "$work.log"; echo "layout: the probe project does not configure"; exit 1; }
status=0
for name in $(sed -n 's/^probe(\([a-z_]*\) .*/\1/p' "$source_dir/tests/layout/CMakeLists.txt"); do
  if output=$(cmake --build "$work" --target "$name" 2>&1); then built=yes; else built=no; fi
  case "$name:$built" in
    allowed_*:yes) echo "ok: $name builds" ;;
    refused_*:no)
      if grep -q 'No such file or directory' <<<"$output"; then
        echo "ok: $name is refused"
      else
        echo "FAIL: $name failed for another reason:"; echo "$output"; status=1
      fi ;;
    *) echo "FAIL: $name built=$built"; echo "$output"; status=1 ;;
  esac
done
exit $status
