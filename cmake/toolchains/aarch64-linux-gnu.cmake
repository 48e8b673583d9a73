# Builds for 64-bit ARM Linux on another Debian machine: Debian's cross
# compiler, and the target's own libraries from the multiarch folders
# (libiberty-dev:arm64 and the like). Whatever the build runs of its own
# output, and every test, runs under qemu's user-mode emulator, on the
# architecture's baseline CPU (cmake/architectures.tsv), so that the suite
# fails where the build took an instruction that not every such CPU has.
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

# -L gives a dynamically linked test the target's loader and C library from
# the cross toolchain.
include("${CMAKE_CURRENT_LIST_DIR}/../architectures.cmake")
mvc_baseline_emulator(aarch64 CMAKE_CROSSCOMPILING_EMULATOR
  -L /usr/aarch64-linux-gnu)
