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
    all | deps | test-deps | dev-deps | dist-deps | signing-key | package-deps | package-test-deps | repository-deps | configure | mimalloc-object) continue ;;
  esac
  printf '%s\n' "$help" | grep -qE "^  make $target( |\$)" ||
    fail "make $target is not in CONTRIBUTING.md's table of commands"
done
# Each row's text starts in the same column as every other's, two spaces or
# more after its command, or on the next line when the command is longer;
# the commands are read from the table here, apart from the Makefile's awk.
commands=$(mktemp)
trap 'rm -f "$commands"' EXIT
sed -n '/^## Commands/,/^## What/s/^| `\([^`]*\)` | .*/\1/p' CONTRIBUTING.md |
  sed 's/\\|/|/g' >"$commands"
[ -s "$commands" ] || fail "CONTRIBUTING.md's table of commands names no command"
misplaced=$(printf '%s\n' "$help" | awk -v list="$commands" '
  BEGIN { while ((getline command < list) > 0) commands[command] = 1 }
  function place(at) { if (!column) column = at; if (at != column) print "text at column " at ", not " column ": " $0 }
  /^  [^ ]/ { found = ""
    for (command in commands) {
      next_char = substr($0, length(command) + 3, 1)
      if (index($0, "  " command) == 1 && (next_char == "" || next_char == " ") &&
          length(command) > length(found)) found = command }
    if (found == "") { print "no command of the table: " $0; next }
    named[found] = 1
    rest = substr($0, length(found) + 3)
    if (rest == "") next
    if (rest !~ /^  +[^ ]/) { print "less than two spaces after the command: " $0; next }
    match(rest, /^ +/); place(length(found) + 3 + RLENGTH)
    next }
  { match($0, /^ +/); place(RLENGTH + 1) }
  END { for (command in commands) if (!(command in named)) print "not in make help: " command }')
[ -z "$misplaced" ] || fail "make help does not line its rows up:
$misplaced"
echo "help test: passed"
