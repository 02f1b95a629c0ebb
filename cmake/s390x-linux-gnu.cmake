# A cross build for IBM Z Linux (big-endian) with Debian's cross compiler
# (g++-s390x-linux-gnu, libc6-dev-s390x-cross), run under qemu-s390x.
#
#   cmake --preset s390x && cmake --build --preset s390x
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(GROVAN_CROSS_TRIPLET s390x-linux-gnu)
set(GROVAN_CROSS_QEMU qemu-s390x)
set(GROVAN_CROSS_DEB_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
