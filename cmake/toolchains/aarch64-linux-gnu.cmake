# Builds for 64-bit ARM Linux on another Debian machine: Debian's cross
# compiler, and the target's own libraries from the multiarch folders
# (libiberty-dev:arm64 and the like). Whatever the build runs of its own
# output, and every test, runs under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Programs are the build machine's; libraries, headers and packages are
# looked for in the target's folders first.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# qemu's static build names its programs qemu-ARCH-static on some releases
# and qemu-ARCH on others. -L gives a dynamically linked test the target's
# loader and C library from the cross toolchain.
find_program(MVC_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(MVC_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${MVC_QEMU_AARCH64};-L;/usr/aarch64-linux-gnu")
endif()
