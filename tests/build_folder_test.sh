#!/bin/sh
# An executable whose linker's map is asked for links in a build folder
# whatever its name holds, the map beside it, but for a % (which GNU ld
# reads in the map's name as the executable's name), a $ or a comma (which
# the link line does not pass on as themselves): a folder
# whose path holds one, anywhere, is refused at configure time in one
# message that names the map, before the link could fail or write the map
# elsewhere. The project is a small one that asks for its map as the
# program does.
#   build_folder_test.sh CXX SOURCE_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: build_folder_test.sh CXX SOURCE_DIR" >&2; exit 2; }
cxx=$1
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { printf 'build folder test: %s\n' "$*" >&2; exit 1; }

mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.20)
project(linker_map CXX)
include("$source_dir/cmake/linker-map.cmake")
add_executable(probe main.cc)
mvc_linker_map(probe "\${CMAKE_BINARY_DIR}/probe.map")
CMAKE
printf 'int main() { return 0; }\n' >"$work/project/main.cc"

# Each case: whether the folder links, then its path under $work.
while read -r links folder; do
  build=$work/$folder
  status=0
  cmake -S "$work/project" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    >"$work/log" 2>&1 || status=$?
  case $links in
    yes)
      [ "$status" -eq 0 ] || fail "'$folder' is not configured: $(cat "$work/log")"
      cmake --build "$build" >"$work/log" 2>&1 || fail "'$folder' does not link: $(cat "$work/log")"
      [ -s "$build/probe.map" ] || fail "'$folder' links without the map beside the executable: $(ls -A "$build")"
      ;;
    no)
      [ "$status" -ne 0 ] || fail "'$folder' is configured"
      said=$(tr -s ' \n' '  ' <"$work/log")
      case $said in
        *"The linker's map $build/probe.map would lie in a folder whose path holds a "*) ;;
        *) fail "'$folder' is refused in other words: $(cat "$work/log")" ;;
      esac
      ;;
  esac
done <<'FOLDERS'
no  100%
no  %
no  a%b/build
no  %s%n
no  a$b
no  $HOME
no  a,b
no  a b/c,d
yes spaces and `backticks` 'quotes' "double quotes"
yes & ( ) ! ~ { } = * ? [ ] ^ # @ + :
yes per cent
FOLDERS
echo "build folder test: passed"
