#!/bin/sh
# The file names of a build's debug information are named from NAME, in
# whole folders, wherever the build folder is and whatever it is called:
# also where its name begins the name of a source folder or file beside it
# (b beside base/), or of the source folder itself, and where such a folder
# of headers is added after the build is configured, which does not make
# CMake run again. The sources are a small project that maps its folders as
# the program and mimalloc's object do, with a header beside a source, one
# at the top and one the build makes.
#   prefix_maps_test.sh CXX SOURCE_DIR
set -eu
cxx=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "prefix maps test: $*" >&2; exit 1; }

# The project in FOLDER, as NAME names it.
#   write_project FOLDER NAME
write_project() {
  mkdir -p "$1/base"
  cat >"$1/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(maps CXX)
include("$source_dir/cmake/prefix-maps.cmake")
mvc_map_build_folders("\${PROJECT_SOURCE_DIR}" "\${PROJECT_BINARY_DIR}" $2)
file(WRITE "\${PROJECT_BINARY_DIR}/generated.h" "inline int made() { return 3; }\n")
add_library(unit OBJECT base/unit.cc)
target_include_directories(unit PRIVATE "\${PROJECT_SOURCE_DIR}" "\${PROJECT_BINARY_DIR}")
target_compile_options(unit PRIVATE -g -O0)
CMAKE
  printf 'inline int near() { return 1; }\n' >"$1/base/unit.h"
  printf 'inline int top() { return 2; }\n' >"$1/version.h"
  printf '#include "base/unit.h"\n#include "version.h"\n#include "generated.h"\nint sum() { return near() + top() + made(); }\n' \
    >"$1/base/unit.cc"
}

# Builds the project in SOURCE (under $work) with its build folder BUILD,
# the sources named from NAME, and fails unless the build folder is NAME
# and every other folder and file is named from NAME by its whole path.
# With LATER, a folder of headers whose name the build folder's begins is
# then added beside the build folder, and the source includes its header:
# the build again names it whole, and CMake does not run again.
#   check SOURCE BUILD NAME [LATER]
check() {
  rm -rf "${work:?}/case"
  write_project "$work/case/$1" "$3"
  cmake -S "$work/case/$1" -B "$work/case/$2" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    >"$work/log" 2>&1 || fail "$2: configure failed: $(cat "$work/log")"
  cmake --build "$work/case/$2" >"$work/log" 2>&1 || fail "$2: build failed: $(cat "$work/log")"
  names_are_whole "$@"
  [ -n "${4:-}" ] || return 0
  later=$(later_folder "$@")
  mkdir "$work/case/$1/$later"
  printf 'inline int later() { return 4; }\n' >"$work/case/$1/$later/later.h"
  printf '#include "%s/later.h"\nint more() { return later(); }\n' "$later" \
    >>"$work/case/$1/base/unit.cc"
  cmake --build "$work/case/$2" >"$work/log" 2>&1 || fail "$2: second build failed: $(cat "$work/log")"
  ! grep -qiE 'glob|re-running cmake' "$work/log" ||
    fail "$2: CMake ran again once $later was added: $(cat "$work/log")"
  names_are_whole "$@"
  grep -qx "$3/$later" "$work/names" || grep -qx "$3/$later/later.h" "$work/names" ||
    fail "$1 built in $2: no $3/$later among: $(tr '\n' ' ' <"$work/names")"
}

# The folder added later, from the source folder: beside the build folder,
# named after it.
#   later_folder SOURCE BUILD NAME LATER
later_folder() {
  realpath -m --relative-to="$work/case/$1" "$work/case/$2$4"
}

# Fails unless the object of the build in BUILD names its working folder
# NAME and every folder and file from NAME, by its whole path.
#   names_are_whole SOURCE BUILD NAME [LATER]
names_are_whole() {
  object=$(find "$work/case/$2" -name 'unit.cc.o')
  [ -n "$object" ] || fail "$1 built in $2: no object unit.cc.o"
  comp_dir=$(readelf --debug-dump=info "$object" |
    sed -n 's/.*DW_AT_comp_dir *: //p' | sed 's/^([a-z ]*string[^)]*): //')
  [ "$comp_dir" = "$3" ] || fail "$1 built in $2: the working folder is '$comp_dir', not '$3'"
  # Every folder and file that the line table names, from the system's
  # headers apart: each one of these.
  readelf --debug-dump=line "$object" |
    awk '/Directory Table|File Name Table/ { on = 1; next } /Line Number Statements/ { on = 0 }
         on && /^ +[0-9]+\t/ { n = split($0, field, "\t"); name = field[n]
                                sub(/^\([a-z ]*string[^)]*\): /, "", name); print name }' |
    grep -vE '^(/usr/|<)' | sort -u >"$work/names"
  grep -qx "$3/base" "$work/names" || grep -qx "$3/base/unit.cc" "$work/names" ||
    fail "$1 built in $2: no $3/base among: $(tr '\n' ' ' <"$work/names")"
  while read -r named; do
    case $named in
      "$3" | "$3/base" | "$3/base/unit.cc" | unit.cc | unit.h | version.h | generated.h) ;;
      "$3/$(later_folder "$@")" | "$3/$(later_folder "$@")/later.h" | later.h)
        [ -n "${4:-}" ] || fail "$1 built in $2: '$named' among: $(tr '\n' ' ' <"$work/names")" ;;
      *) fail "$1 built in $2: '$named' among: $(tr '\n' ' ' <"$work/names")" ;;
    esac
  done <"$work/names"
}

# A build folder (the source folder, and the name) that once took a source
# folder or file whose name it begins, or the source folder itself; and
# what a folder added later beside it is called after the build folder's
# name ("-" for none).
while read -r source build name later; do
  [ "$later" != - ] || later=""
  check "$source" "$build" "$name" $later
done <<CASES
src       src/build/default  .         -
src       src/b              .         its
src       src/ba             .         -
src       src/v              mimalloc  -
src       s                  .         -
top/src   t                  mimalloc  -
src       elsewhere/build    .         -
src       src/build/default  .         -other
CASES

# mimalloc's own build takes the maps as scripts/release/build-mimalloc-object
# gives them to it, from cmake/mimalloc-paths.cmake included into its
# configure, and names its files from mimalloc.
rm -rf "${work:?}/case"
write_project "$work/case/src" .
sed -i '/prefix-maps.cmake/d; /mvc_map_build_folders/d' "$work/case/src/CMakeLists.txt"
cmake -S "$work/case/src" -B "$work/case/src/b" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PROJECT_INCLUDE="$source_dir/cmake/mimalloc-paths.cmake" >"$work/log" 2>&1 ||
  fail "mimalloc's maps: configure failed: $(cat "$work/log")"
cmake --build "$work/case/src/b" >"$work/log" 2>&1 || fail "mimalloc's maps: build failed: $(cat "$work/log")"
names_are_whole src src/b mimalloc

# Every printable character that can follow the build folder's name in a
# file beside it (but = and /) is kept whole: the file b?x.h beside the
# build folder b is named ./b?x.h (b?x.h by later clangs) by the maps in
# the order the build gives them (the source folder's, the build folder's,
# then the response file's).
rm -rf "${work:?}/case"
write_project "$work/case/src" .
cmake -S "$work/case/src" -B "$work/case/src/b" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
  >"$work/log" 2>&1 || fail "b: configure failed: $(cat "$work/log")"
characters=0
code=32
while [ "$code" -le 126 ]; do
  character=$(printf "\\$(printf %o "$code")")
  code=$((code + 1))
  case $character in / | =) continue ;; esac
  header="$work/case/src/b${character}x.h"
  printf '__FILE__\n' >"$header"
  got=$("$cxx" "-ffile-prefix-map=$work/case/src=." "-ffile-prefix-map=$work/case/src/b=." \
    "@$work/case/src/b/prefix-maps.rsp" -E -P -x c++ "$header" | sed 's/\\\(.\)/\1/g')
  # clang from 19 on drops the ./ that a map's . leaves before a name.
  [ "$got" = "\"./b${character}x.h\"" ] || [ "$got" = "\"b${character}x.h\"" ] ||
    fail "b${character}x.h beside the build folder b is named $got"
  rm "$header"
  characters=$((characters + 1))
done
[ "$characters" -eq 93 ] || fail "$characters characters checked, not 93"
echo "prefix maps test: passed"
