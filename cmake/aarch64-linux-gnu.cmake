# A cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu, libc6-dev-arm64-cross).  The programs of the
# build run under qemu's user-mode emulator (qemu-user-static), so ctest
# runs every test there: the unit tests directly, and the end-to-end tests
# start the binary under it too, with no binfmt_misc registration needed.
#
#   cmake --preset arm64 && cmake --build --preset arm64 && ctest --preset arm64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GROVAN_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${GROVAN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GROVAN_CROSS_TRIPLET}-g++)

set(GROVAN_CROSS_SYSROOT /usr/${GROVAN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${GROVAN_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(GROVAN_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GROVAN_QEMU_AARCH64} -L ${GROVAN_CROSS_SYSROOT})

# The Debian package's architecture, for cpack.  Its dependencies come from
# dpkg-shlibdeps, which reads them from the arm64 libraries' own packages
# (libc6:arm64, libstdc++6:arm64, libgcc-s1:arm64, installed multiarch).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
