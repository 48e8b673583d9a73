#!/bin/sh
# The static build: no program interpreter and no shared library, address
# randomisation kept, debug information kept, mimalloc's allocator in the
# place of libc's, and a run from another folder in an empty environment.
# MVC_TEST_EMULATOR, when set, is the emulator of a cross build.
#   static_test.sh EXECUTABLE FATAL_TRIGGER
set -eu
fail() { echo "static test: $*" >&2; exit 1; }
checks_top=$(cd "$(dirname "$0")/.." && pwd)
. "$checks_top/scripts/check/checks.sh"

for exe in "$1" "$2"; do
  name=$(basename "$exe")
  headers=$(readelf -lW "$exe")
  expect_no_loader "$exe"
  echo "$headers" | grep -q 'Elf file type is DYN' ||
    fail "$name is not position-independent"
  readelf -SW "$exe" | grep -q '\.debug_info' || fail "$name has no debug information"
  # malloc and its kin are mimalloc's own functions under a second name;
  # the aligned ones are mimalloc's wrappers; libc's allocator is not there.
  symbols=$(nm "$exe")
  address() { echo "$symbols" | awk -v f="$1" '$3 == f && $2 ~ /^[TtWw]$/ { print $1 }'; }
  for function in malloc calloc realloc free; do
    [ -n "$(address "$function")" ] && [ "$(address "$function")" = "$(address "mi_$function")" ] ||
      fail "$name: $function is at '$(address "$function")', mi_$function at '$(address "mi_$function")'"
  done
  for function in posix_memalign aligned_alloc memalign valloc; do
    [ -n "$(address "$function")" ] || fail "$name does not define $function"
  done
  ! echo "$symbols" | grep -qE ' (main_arena|_int_malloc)$' ||
    fail "$name holds libc's own allocator"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fake_moon "$work" "moon 1.2.3"
cp "$1" "$work/moon-version-check"
# shellcheck disable=SC2086
expect_report 0 "moon 1.2.3" env -i PATH="$work" MOONBIT_CHECK_MIN=1.0.0 \
  /bin/sh -c 'cd / && exec "$@"' sh ${MVC_TEST_EMULATOR:-} "$work/moon-version-check"
echo "static test: passed"
