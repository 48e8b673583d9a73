#!/bin/sh
# make test-dist, which runs the archive in a root of its own, refuses a user
# other than root in one line before it builds anything. The user is told
# by an id that names another one, so that the case runs as root too; with
# -n nothing would run even if it did not refuse.
#   test_dist_root_test.sh SOURCE_DIR
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-dist root test: $*" >&2; exit 1; }

mkdir "$work/bin"
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/bin/id"
status=0
PATH="$work/bin:$PATH" MAKEFLAGS='' make -n --no-print-directory -C "$1" test-dist >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "it went on as another user: $(cat "$work/out")"
[ ! -s "$work/out" ] || fail "it went on to: $(cat "$work/out")"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q 'test-dist needs root' "$work/err" ||
  fail "not one line that says it needs root: $(cat "$work/err")"
echo "test-dist root test: passed"
