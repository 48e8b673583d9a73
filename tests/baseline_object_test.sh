#!/bin/sh
# check-baseline-object takes an object compiled for every CPU of its
# architecture and refuses one compiled for a particular CPU, with the
# options that mimalloc's own build has been seen to add, or with none
# recorded; for the machine's own architecture with gcc, and for each that
# is cross-built where its cross compiler is installed.
#   baseline_object_test.sh CHECK_BASELINE_OBJECT
set -eu
[ $# -eq 1 ] || { echo "usage: baseline_object_test.sh CHECK_BASELINE_OBJECT" >&2; exit 2; }
check=$1
fail() { echo "baseline object test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int answer(int x) { return x * 42; }\n' >"$work/unit.c"

# Compiles the unit with COMPILER and OPTIONS (one word, split at spaces)
# and expects the check to say VERDICT (pass or fail) on it for ARCH.
#   expect ARCH COMPILER VERDICT OPTIONS
expect() {
  # shellcheck disable=SC2086 # OPTIONS are words
  "$2" -O2 $4 -c "$work/unit.c" -o "$work/unit.o" ||
    fail "$2 cannot compile with '$4'"
  status=0
  ARCH=$1 "$check" "$work/unit.o" 2>"$work/said" || status=$?
  case $3:$status in
    pass:0) ;;
    fail:1) grep -q 'check-baseline-object: ' "$work/said" || fail "no reason for '$4': $(cat "$work/said")" ;;
    *) fail "$1, $2 '$4': status $status where it should $3: $(cat "$work/said")" ;;
  esac
}

native=$(uname -m)
tested=0
while read -r arch compiler verdict options; do
  case $compiler in
    native) [ "$arch" = "$native" ] || continue; compiler=gcc ;;
    cross) [ "$arch" != "$native" ] || continue
           compiler=$(ARCH=$arch "$(dirname "$check")/arch" triplet)-gcc
           command -v "$compiler" >/dev/null 2>&1 || continue ;;
  esac
  expect "$arch" "$compiler" "$verdict" "$options"
  tested=$((tested + 1))
done <<'CASES'
x86_64   native pass -g
x86_64   native fail -g -march=haswell -mavx2
x86_64   native fail -g -mtune=native
x86_64   native fail -g -march=x86-64-v2
x86_64   native fail -g -mavx2
x86_64   native fail -g0
aarch64  native pass -g
aarch64  native fail -g -march=armv8.1-a
aarch64  native fail -g -mtune=native
aarch64  cross  pass -g
aarch64  cross  fail -g -march=armv8.1-a
aarch64  cross  fail -g -mcpu=cortex-a72
aarch64  cross  fail -g0
CASES
[ "$tested" -gt 0 ] || fail "no case for this machine's architecture, $native"
echo "baseline object test: passed ($tested cases)"
