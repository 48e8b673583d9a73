#!/bin/sh
# The compiler takes a string literal of ASCII, or a constant array of it,
# as a text's literal, and refuses bytes from 0x80 up, an array that is not
# one NUL-terminated string and a local array.
#   ascii_literal_test.sh CXX SOURCE_DIR
set -eu
cxx=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ascii literal test: $*" >&2; exit 1; }

# Whether the compiler takes BODY as the body of a function.
compiles() {
  printf '#include "base/text.h"\nvoid use() {\n%s\n}\n' "$1" >"$work/use.cc"
  "$cxx" -std=c++20 -fsyntax-only -I "$source_dir" "$work/use.cc" >"$work/log" 2>&1
}
compiles '(void)mvc::Text::of_literal("moon --version");' ||
  fail "refuses a literal: $(cat "$work/log")"
compiles 'static constexpr char kName[] = "MOONBIT_CHECK_MIN"; (void)mvc::Text::of_literal(kName);' ||
  fail "refuses a constant array: $(cat "$work/log")"
compiles 'mvc::TextBuilder builder; builder.push_literal("{\n");' ||
  fail "refuses a literal piece: $(cat "$work/log")"
# Whether the compiler refuses BODY for the reason that REFUSAL names.
refuses() {
  ! compiles "$1" && grep -q "$2" "$work/log"
}
for body in '(void)mvc::Text::of_literal("caf\xc3\xa9");' \
    '(void)mvc::Text::of_literal("\x80");' \
    'mvc::TextBuilder builder; builder.push_literal("\xff");'; do
  refuses "$body" literal_holds_a_byte_from_0x80_up ||
    fail "takes a byte from 0x80 up in $body: $(cat "$work/log")"
done
for body in "static constexpr char kAbc[] = {'a', 'b', 'c'}; (void)mvc::Text::of_literal(kAbc);" \
    '(void)mvc::Text::of_literal("ab\0c");'; do
  refuses "$body" literal_is_not_one_nul_terminated_string ||
    fail "takes an array that is not one string in $body: $(cat "$work/log")"
done
! compiles 'char local[] = "abc"; (void)mvc::Text::of_literal(local);' || fail "takes a local array"
! compiles 'const char local[] = "abc"; (void)mvc::Text::of_literal(local);' || fail "takes a local constant array"
echo "ascii literal test: passed"
