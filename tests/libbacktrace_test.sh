#!/bin/sh
# libbacktrace is found by asking GCC's driver where its archive and its
# header are (GCC's own drivers, where the compiler is another), and only an
# answer that names an archive by its whole path, with the header beside
# GCC's own, is taken: GCC answers a bare "libbacktrace.a" where it has none,
# which must not be read as a file of whatever folder CMake runs in. The
# drivers are stand-ins that answer as each case says; the header found is
# the one that the build copies.
#   libbacktrace_test.sh CXX SOURCE_DIR
set -eu
[ $# -eq 2 ] && [ -n "$1" ] && [ -n "$2" ] ||
  { echo "usage: libbacktrace_test.sh CXX SOURCE_DIR" >&2; exit 2; }
cxx=$1
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'libbacktrace test: %s\n' "$*" >&2; exit 1; }

# What a driver may answer: GCC's folders with both files, with the archive
# alone, and a folder that holds a bare libbacktrace.a and the header, where
# CMake is run.
mkdir -p "$work/gcc/include" "$work/archive-only/include" "$work/cwd/include" "$work/bin"
for folder in gcc archive-only cwd; do
  : >"$work/$folder/libbacktrace.a"
done
printf '/* the stand-in of GCC'"'"'s */\n' >"$work/gcc/include/backtrace.h"
cp "$work/gcc/include/backtrace.h" "$work/cwd/include/backtrace.h"

# A driver NAME in $work/bin answering -print-file-name=libbacktrace.a with
# ARCHIVE and -print-file-name=include with INCLUDE ("-": it fails).
#   driver NAME ARCHIVE INCLUDE
driver() {
  cat >"$work/bin/$1" <<DRIVER
#!/bin/sh
case \$1 in
  -print-file-name=libbacktrace.a) answer='$2' ;;
  -print-file-name=include) answer='$3' ;;
  *) exit 1 ;;
esac
[ "\$answer" != - ] || exit 1
echo "\$answer"
DRIVER
  chmod +x "$work/bin/$1"
}

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(finds_libbacktrace CXX)
# The compiler that the case stands for, once CMake has checked the real one.
set(CMAKE_CXX_COMPILER "\${MVC_CASE_DRIVER}")
set(CMAKE_CXX_COMPILER_ID "\${MVC_CASE_ID}")
include("$source_dir/cmake/libbacktrace.cmake")
get_target_property(location libbacktrace IMPORTED_LOCATION)
message(STATUS "found: \${location}")
CMAKE

# Each case: its name, the compiler's id, its driver's two answers, what
# the driver g++-12 answers ("none": there is none of that name), and the
# archive found, or "refused".
while read -r name id archive include gcc12 found; do
  rm -rf "${work:?}/build" "${work:?}/bin/compiler" "${work:?}/bin/g++-12"
  driver compiler "$archive" "$include"
  [ "$gcc12" = none ] || driver g++-12 "$gcc12" "$work/gcc/include"
  status=0
  (cd "$work/cwd" && PATH=$work/bin:$PATH cmake -S "$work/project" -B "$work/build" -G Ninja \
    -DCMAKE_CXX_COMPILER="$cxx" -DMVC_CASE_DRIVER="$work/bin/compiler" -DMVC_CASE_ID="$id") \
    >"$work/log" 2>&1 || status=$?
  said=$(tr -s ' \n' '  ' <"$work/log")
  case $found in
    refused)
      [ "$status" -ne 0 ] || fail "$name: taken: $(grep found: "$work/log")"
      case $said in *"libbacktrace not found: GCC's backtrace.h and libbacktrace.a are needed"*) ;;
        *) fail "$name: refused in other words: $said" ;; esac
      ;;
    *)
      [ "$status" -eq 0 ] || fail "$name: not configured: $said"
      grep -qxF -- "-- found: $work/$found" "$work/log" ||
        fail "$name: not $work/$found: $(grep found: "$work/log")"
      cmp -s "$work/gcc/include/backtrace.h" "$work/build/libbacktrace/backtrace.h" ||
        fail "$name: the build holds another backtrace.h"
      ;;
  esac
done <<CASES
gcc_has_both        GNU   $work/gcc/libbacktrace.a           $work/gcc/include           none                         gcc/libbacktrace.a
gcc_has_none        GNU   libbacktrace.a                     $work/gcc/include           none                         refused
archive_not_there   GNU   $work/nowhere/libbacktrace.a       $work/gcc/include           none                         refused
no_header           GNU   $work/archive-only/libbacktrace.a  $work/archive-only/include  none                         refused
driver_fails        GNU   -                                  -                           none                         refused
clang_asks_gcc_12   Clang -                                  -                           $work/gcc/libbacktrace.a     gcc/libbacktrace.a
clang_own_answer    Clang $work/archive-only/libbacktrace.a  $work/gcc/include           $work/gcc/libbacktrace.a     archive-only/libbacktrace.a
CASES
echo "libbacktrace test: passed"
