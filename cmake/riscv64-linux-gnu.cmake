# A cross build for 64-bit RISC-V Linux with Debian's cross compiler
# (g++-riscv64-linux-gnu, libc6-dev-riscv64-cross), run under qemu-riscv64.
#
#   cmake --preset riscv64 && cmake --build --preset riscv64
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(GROVAN_CROSS_TRIPLET riscv64-linux-gnu)
set(GROVAN_CROSS_QEMU qemu-riscv64)
set(GROVAN_CROSS_DEB_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
