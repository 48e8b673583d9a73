#!/bin/sh
# A build folder is configured whatever its name holds, but for a %, which
# GNU ld reads in the name of the linker's map as the executable's name: a
# folder whose path holds one, anywhere, is refused at configure time in
# one message that names it, before the link could fail or write the map
# elsewhere.
#   build_folder_test.sh CXX SOURCE_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: build_folder_test.sh CXX SOURCE_DIR" >&2; exit 2; }
cxx=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "build folder test: $*" >&2; exit 1; }

# Each case: whether the folder is configured, then its path under $work.
while read -r taken folder; do
  status=0
  cmake -S "$source_dir" -B "$work/$folder" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" \
    -DBUILD_TESTING=OFF >"$work/log" 2>&1 || status=$?
  case $taken in
    yes) [ "$status" -eq 0 ] || fail "'$folder' is not configured: $(cat "$work/log")" ;;
    no)
      [ "$status" -ne 0 ] || fail "'$folder' is configured"
      tr -s ' \n' '  ' <"$work/log" | grep -qF "The build folder $work/$folder holds a %" ||
        fail "'$folder' is refused in other words: $(cat "$work/log")"
      ;;
  esac
done <<'FOLDERS'
no  100%
no  %
no  a%b/build
no  %s%n
yes spaces and $dollars `and` 'quotes'
yes per cent
FOLDERS
echo "build folder test: passed"
