#!/bin/sh
# A cross build's release archive is named for CMAKE_SYSTEM_PROCESSOR, which
# its toolchain file sets, and the download steps pick it by `uname -m` on
# the machine that runs it: each toolchain file, named for the GNU triplet
# ARCH-linux-gnu, must set the processor to that ARCH.
#   toolchains_test.sh TOOLCHAINS_DIR
set -eu
fail() { echo "toolchains test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=0
for toolchain in "$1"/*-linux-gnu.cmake; do
  [ -f "$toolchain" ] || continue
  found=$((found + 1))
  arch=$(basename "$toolchain" -linux-gnu.cmake)
  printf 'include("%s")\nmessage("${CMAKE_SYSTEM_PROCESSOR}")\n' "$toolchain" >"$work/processor.cmake"
  processor=$(cmake -P "$work/processor.cmake" 2>&1)
  [ "$processor" = "$arch" ] ||
    fail "$(basename "$toolchain") builds the archive for '$processor', not $arch"
done
[ "$found" -gt 0 ] || fail "no toolchain file in $1"
echo "toolchains test: passed ($found)"
