#!/usr/bin/env bash
# CI for arm64, run by .ci/run: a cross build with Debian's cross compiler,
# every test run under qemu's user-mode emulator (the soak stays on the
# native build), and the build's Debian package checked as the amd64 one
# is.  dpkg-shlibdeps needs the arm64 libraries' packages to name the
# package's dependencies, so arm64 is added as a foreign architecture and
# those three installed beside the cross toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v aarch64-linux-gnu-g++ >/dev/null || need+=(g++-aarch64-linux-gnu)
[ -f /usr/aarch64-linux-gnu/include/stdio.h ] || need+=(libc6-dev-arm64-cross)
command -v qemu-aarch64-static >/dev/null || need+=(qemu-user-static)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(libgtest-dev)
added_architecture=no
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
  added_architecture=yes
fi
for library in libc6 libstdc++6 libgcc-s1; do
  dpkg -s "$library:arm64" >/dev/null 2>&1 || need+=("$library:arm64")
done
if [ ${#need[@]} -gt 0 ] || [ $added_architecture = yes ]; then
  echo "ci arm64: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  [ ${#need[@]} -eq 0 ] || apt-get install -y -q --no-install-recommends "${need[@]}"
fi

# Configure, build and run every test but the soak under qemu.
cmake --workflow --preset arm64
echo "ci arm64: every test passed under qemu"

# The package of that build: the same files as the amd64 one, the program
# runs from it (under qemu), and lintian finds no error and no warning.
rm -f build/arm64/grovan_*.deb
(cd build/arm64 && cpack -G DEB >/dev/null)
deb=$(echo build/arm64/grovan_*_arm64.deb)
[ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || { echo "ci arm64: $deb is not for arm64"; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for path in usr/bin/grovan usr/share/man/man1/grovan.1.gz \
            usr/share/doc/grovan/copyright usr/share/doc/grovan/changelog.gz; do
  grep -q " \./$path\$" <<<"$contents" || { echo "ci arm64: $deb lacks /$path"; exit 1; }
done
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
readelf -h "$unpacked/usr/bin/grovan" | grep -q "Machine:.*AArch64" ||
  { echo "ci arm64: the program is not an arm64 binary"; exit 1; }
qemu-aarch64-static -L /usr/aarch64-linux-gnu "$unpacked/usr/bin/grovan" --version | grep -q '^grovan '
rm -rf "$unpacked"
lintian --fail-on error,warning "$deb"
echo "ci arm64: Debian package built, lintian clean"
