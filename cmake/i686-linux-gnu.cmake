# A cross build for 32-bit x86 Linux with Debian's cross compiler
# (g++-i686-linux-gnu, libc6-dev-i386-cross), run under qemu-i386.  The
# baseline has no SSE2: float and double expressions are evaluated on the
# x87 unit, in its wider format, and the code is written to give the same
# bits there.
#
#   cmake --preset i386 && cmake --build --preset i386
set(CMAKE_SYSTEM_PROCESSOR i686)
set(GROVAN_CROSS_TRIPLET i686-linux-gnu)
set(GROVAN_CROSS_QEMU qemu-i386)
set(GROVAN_CROSS_DEB_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
