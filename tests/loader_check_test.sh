#!/bin/sh
# expect_no_loader (scripts/check/checks.sh) passes an executable that needs
# nothing but itself and refuses one with a program interpreter, and a
# file that needs a shared library without one, each built here by the
# compiler and read by readelf.
#   loader_check_test.sh CXX_COMPILER SOURCE_DIR
set -eu
[ $# -eq 2 ] || { echo "usage: loader_check_test.sh CXX_COMPILER SOURCE_DIR" >&2; exit 2; }
cxx=$1
checks_top=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=scripts/check/checks.sh
. "$checks_top/scripts/check/checks.sh"

printf 'void _start(void) { for (;;) {} }\n' >"$work/start.c"
printf 'int main(void) { return 0; }\n' >"$work/main.c"
printf '#include <stdio.h>\nint shared(void) { return puts("x"); }\n' >"$work/shared.c"
"$cxx" -x c -static -nostdlib -o "$work/alone" "$work/start.c"
"$cxx" -x c -o "$work/dynamic" "$work/main.c"
"$cxx" -x c -shared -fPIC -o "$work/library.so" "$work/shared.c"

# Each case: the file, then what the check must say of it (- for a pass).
while read -r file said; do
  said=$(printf '%s' "$said" | tr + ' ')
  status=0
  out=$(fail() { echo "$*"; exit 1; } && expect_no_loader "$work/$file" 2>&1) || status=$?
  case $said in
    -) [ "$status" -eq 0 ] || { echo "loader check test: $file refused: $out" >&2; exit 1; } ;;
    *) [ "$status" -ne 0 ] && [ "$out" = "$work/$file $said" ] ||
      { echo "loader check test: $file: status $status, said '$out', not '$said'" >&2; exit 1; } ;;
  esac
done <<'CASES'
alone        -
dynamic      has+a+program+interpreter
library.so   needs+a+shared+library
CASES
echo "loader check test: passed"
