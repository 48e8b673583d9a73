#!/bin/sh
# The linker probe counts options as taken only where the linker takes them
# without a word: not an unknown -z keyword, which GNU ld and lld each take
# with a warning, nor an unknown option, which they refuse; with the
# default linker and, where the compiler can link with it, with lld.
#   linker_flag_test.sh CXX SOURCE_DIR
set -eu
cxx=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "linker flag test: $*" >&2; exit 1; }

# Each case: a name, whether it is taken, and the options after any that
# choose the linker.
cat >"$work/cases" <<'CASES'
now 1 LINKER:-z,now
unknown_keyword 0 LINKER:-z,mvc-no-such-keyword
unknown_option 0 LINKER:--mvc-no-such-option
two_taken 1 LINKER:-z,now LINKER:-z,relro
one_of_two_unknown 0 LINKER:-z,now LINKER:-z,mvc-no-such-keyword
CASES

# Probes every case with the linker options LINKERS (none: the default).
#   probe LINKERS
probe() {
  rm -rf "${work:?}/project" "${work:?}/build"
  mkdir "$work/project"
  {
    printf 'cmake_minimum_required(VERSION 3.20)\nproject(probe CXX)\n'
    printf 'include("%s/cmake/linker-flag.cmake")\n' "$source_dir"
    while read -r name _ options; do
      printf 'mvc_linker_takes(CXX %s %s %s)\n' "$name" "$1" "$options"
      # The CMake variables are expanded by CMake.
      # shellcheck disable=SC2016
      printf 'file(APPEND "${PROJECT_BINARY_DIR}/taken" "%s ${%s}\\n")\n' "$name" "$name"
    done <"$work/cases"
  } >"$work/project/CMakeLists.txt"
  cmake -S "$work/project" -B "$work/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    >"$work/log" 2>&1 || fail "${1:-default}: configure failed: $(cat "$work/log")"
  while read -r name taken _; do
    got=$(sed -n "s/^$name //p" "$work/build/taken")
    # A false result is empty or 0, a true one 1.
    [ "${got:-0}" = "$taken" ] ||
      fail "${1:-the default linker}: $name is taken '$got', not '$taken'"
  done <"$work/cases"
}

probe ""
# lld, where this compiler can link with it at all.
printf 'int main() { return 0; }\n' >"$work/main.cc"
if "$cxx" -fuse-ld=lld "$work/main.cc" -o "$work/main" 2>/dev/null; then
  probe -fuse-ld=lld
fi
echo "linker flag test: passed"
