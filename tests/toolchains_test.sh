#!/bin/sh
# A cross build's release archive is named for CMAKE_SYSTEM_PROCESSOR, which
# its toolchain file sets, and the download steps pick it by `uname -m` on
# the machine that runs it: each toolchain file, named for the GNU triplet
# ARCH-linux-gnu, must set the processor to that ARCH. It builds with that
# triplet's Debian cross compilers, finds the target's libraries, headers
# and packages in its multiarch folders and programs on the build machine,
# and runs what it built under the emulator that cmake/architectures.tsv
# names for ARCH, on its baseline CPU, with the target's loader: a stand-in
# emulator, put first on PATH, must be the one the file finds.
#   toolchains_test.sh TOOLCHAINS_DIR
set -eu
fail() { echo "toolchains test: $*" >&2; exit 1; }
[ $# -eq 1 ] && [ -n "$1" ] || { echo "usage: toolchains_test.sh TOOLCHAINS_DIR" >&2; exit 2; }
arch_script=$(cd "$1/../.." && pwd)/scripts/release/arch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
found=0
for toolchain in "$1"/*-linux-gnu.cmake; do
  [ -f "$toolchain" ] || continue
  found=$((found + 1))
  triplet=$(basename "$toolchain" .cmake)
  arch=${triplet%-linux-gnu}
  row=$(ARCH=$arch "$arch_script" row) || fail "$triplet: no row for $arch in cmake/architectures.tsv"
  [ "$(printf '%s\n' "$row" | cut -f2)" = "$triplet" ] ||
    fail "$triplet.cmake is for $arch, whose row names the triplet $(printf '%s\n' "$row" | cut -f2)"
  emulator=$(printf '%s\n' "$row" | cut -f5)
  cpu=$(printf '%s\n' "$row" | cut -f6)
  printf '#!/bin/sh\nexit 0\n' >"$work/bin/$emulator-static"
  chmod +x "$work/bin/$emulator-static"
  {
    printf 'include("%s")\n' "$toolchain"
    for variable in CMAKE_SYSTEM_NAME CMAKE_SYSTEM_PROCESSOR CMAKE_C_COMPILER \
      CMAKE_CXX_COMPILER CMAKE_LIBRARY_ARCHITECTURE CMAKE_FIND_ROOT_PATH \
      CMAKE_FIND_ROOT_PATH_MODE_PROGRAM CMAKE_FIND_ROOT_PATH_MODE_LIBRARY \
      CMAKE_FIND_ROOT_PATH_MODE_INCLUDE CMAKE_FIND_ROOT_PATH_MODE_PACKAGE \
      CMAKE_CROSSCOMPILING_EMULATOR; do
      # The CMake variable is expanded by CMake.
      # shellcheck disable=SC2016
      printf 'message("%s=${%s}")\n' "$variable" "$variable"
    done
  } >"$work/toolchain.cmake"
  PATH=$work/bin:$PATH cmake -P "$work/toolchain.cmake" >"$work/got" 2>&1 ||
    fail "$triplet.cmake: $(cat "$work/got")"
  cat >"$work/want" <<WANT
CMAKE_SYSTEM_NAME=Linux
CMAKE_SYSTEM_PROCESSOR=$arch
CMAKE_C_COMPILER=$triplet-gcc
CMAKE_CXX_COMPILER=$triplet-g++
CMAKE_LIBRARY_ARCHITECTURE=$triplet
CMAKE_FIND_ROOT_PATH=/usr/$triplet
CMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
CMAKE_FIND_ROOT_PATH_MODE_LIBRARY=BOTH
CMAKE_FIND_ROOT_PATH_MODE_INCLUDE=BOTH
CMAKE_FIND_ROOT_PATH_MODE_PACKAGE=BOTH
CMAKE_CROSSCOMPILING_EMULATOR=$work/bin/$emulator-static;-cpu;$cpu;-L;/usr/$triplet
WANT
  diff "$work/want" "$work/got" >"$work/diff" ||
    fail "$triplet.cmake sets, against what it should (-), $(cat "$work/diff")"
done
[ "$found" -gt 0 ] || fail "no toolchain file in $1"
echo "toolchains test: passed ($found)"
