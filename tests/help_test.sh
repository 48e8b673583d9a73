#!/bin/sh
# `make help` lists every target that the Makefile offers a user, read from
# CONTRIBUTING.md's table of commands, in lines that fit 80 columns; the
# targets that other targets run first (setting up, configuring) are left
# out of it.
#   help_test.sh SOURCE_DIR
set -eu
fail() { echo "help test: $*" >&2; exit 1; }
cd "$1"
help=$(make --no-print-directory help)
[ -n "$help" ] || fail "make help prints nothing"
wide=$(printf '%s\n' "$help" | awk 'length($0) > 80')
[ -z "$wide" ] || fail "make help has lines wider than 80 columns:
$wide"
targets=$(sed -n 's/^\.PHONY: *//p' Makefile)
for target in $targets; do
  case $target in
    all | deps | test-deps | dev-deps | dist-deps | package-deps | package-test-deps | repository-deps | configure | mimalloc-object) continue ;;
  esac
  printf '%s\n' "$help" | grep -qE "^  make $target( |\$)" ||
    fail "make $target is not in CONTRIBUTING.md's table of commands"
done
echo "help test: passed"
