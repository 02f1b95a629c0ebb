# A cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu, libc6-dev-arm64-cross), run under qemu-aarch64.
#
#   cmake --preset arm64 && cmake --build --preset arm64 && ctest --preset arm64
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GROVAN_CROSS_TRIPLET aarch64-linux-gnu)
set(GROVAN_CROSS_QEMU qemu-aarch64)
set(GROVAN_CROSS_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
