# A cross build for 32-bit ARM Linux, hard float with Debian's cross compiler
# (g++-arm-linux-gnueabihf, libc6-dev-armhf-cross), run under qemu-arm.
#
#   cmake --preset armhf && cmake --build --preset armhf
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(GROVAN_CROSS_TRIPLET arm-linux-gnueabihf)
set(GROVAN_CROSS_QEMU qemu-arm)
set(GROVAN_CROSS_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
