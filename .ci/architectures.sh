#!/usr/bin/env bash
# CI for the other Debian architectures, run by .ci/run after the native
# build: for each of s390x, ppc64el, riscv64, armhf and i386 a cross build
# of the program with Debian's cross compiler, run under qemu's user-mode
# emulator over every golden session and worked example, and over the
# 24-analysis session and a random data file beside the native program
# (.ci/goldens.sh).  The whole suite of each is one command (cmake
# --workflow --preset NAME), left out for CI's time.
#
# The emulator gets the target's folder for its loader and libraries (-L)
# and LD_LIBRARY_PATH set to it: without that, qemu-i386 takes the host's
# own 32-bit libraries through /etc/ld.so.cache, where there are any, and
# the program hangs in pthread_create.
set -euo pipefail
cd "$(dirname "$0")/.."

# preset, GNU triplet, qemu's name for the machine, cross compiler package
targets=(
  "s390x s390x-linux-gnu s390x g++-s390x-linux-gnu"
  "ppc64el powerpc64le-linux-gnu ppc64le g++-powerpc64le-linux-gnu"
  "riscv64 riscv64-linux-gnu riscv64 g++-riscv64-linux-gnu"
  "armhf arm-linux-gnueabihf arm g++-arm-linux-gnueabihf"
  "i386 i686-linux-gnu i386 g++-i686-linux-gnu"
)

need=()
for target in "${targets[@]}"; do
  read -r _ triplet _ package <<<"$target"
  command -v "$triplet-g++" >/dev/null || need+=("$package")
done
command -v qemu-s390x-static >/dev/null || need+=(qemu-user-static)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(libgtest-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "ci architectures: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${need[@]}"
fi

reference=build/default/grovan
[ -x "$reference" ] || { echo "ci architectures: no native program at $reference"; exit 1; }
for target in "${targets[@]}"; do
  read -r preset triplet machine _ <<<"$target"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset-program"
  GROVAN_REFERENCE=$reference bash .ci/goldens.sh "build/$preset/grovan" "qemu-$machine-static" \
    -L "/usr/$triplet" -E "LD_LIBRARY_PATH=/usr/$triplet/lib"
  echo "ci architectures: $preset gives the same bytes"
done

# The whole suite on the big-endian one.
# The whole suite under qemu runs for arm64 only (.ci/arm64.sh): for s390x
# too (cmake --workflow --preset s390x) it would add about a quarter of an
# hour on two cores, which CI cannot spare.
