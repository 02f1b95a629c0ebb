# What every cross build with Debian's cross compilers shares; each
# toolchain file beside this one names its target and includes it:
#
#   GROVAN_CROSS_TRIPLET      the GNU triplet (the compiler's prefix, the
#                             folder under /usr of the target's libraries)
#   GROVAN_CROSS_QEMU         the name of qemu's user-mode emulator for it
#   GROVAN_CROSS_DEB_ARCH     the Debian architecture, for the package
#
# The programs of the build run under that emulator (qemu-user-static), so
# ctest runs the tests there: the unit tests directly, and the end-to-end
# tests start the binary under it too, with no binfmt_misc registration
# needed.  The emulator finds the target's dynamic loader and libraries in
# the triplet's folder (-L); LD_LIBRARY_PATH points there too, so that the
# loader never takes a library of the same name from the host's own
# /etc/ld.so.cache (the host may have 32-bit x86 libraries of its own).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${GROVAN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GROVAN_CROSS_TRIPLET}-g++)

set(GROVAN_CROSS_SYSROOT /usr/${GROVAN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${GROVAN_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(GROVAN_QEMU NAMES ${GROVAN_CROSS_QEMU}-static ${GROVAN_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${GROVAN_QEMU} -L ${GROVAN_CROSS_SYSROOT}
    -E LD_LIBRARY_PATH=${GROVAN_CROSS_SYSROOT}/lib)

# The Debian package's architecture, for cpack.  Its dependencies come from
# dpkg-shlibdeps, which reads them from the target's libraries' own
# packages (libc6, libstdc++6 and libgcc-s1 of that architecture,
# installed multiarch).
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${GROVAN_CROSS_DEB_ARCH})
