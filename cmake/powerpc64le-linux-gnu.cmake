# A cross build for 64-bit little-endian POWER Linux with Debian's cross compiler
# (g++-powerpc64le-linux-gnu, libc6-dev-ppc64el-cross), run under qemu-ppc64le.
#
#   cmake --preset ppc64el && cmake --build --preset ppc64el
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(GROVAN_CROSS_TRIPLET powerpc64le-linux-gnu)
set(GROVAN_CROSS_QEMU qemu-ppc64le)
set(GROVAN_CROSS_DEB_ARCH ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
