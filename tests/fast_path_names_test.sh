#!/bin/sh
# Every test that a fast path's comment or CONTRIBUTING.md names as the one
# covering it is a test of tests/fast_paths_test.cc, so that a renamed or
# removed test cannot leave a reader looking for it; and every fast path's
# comment names one.
#   fast_path_names_test.sh SOURCE_DIR
set -eu
fail() { echo "fast path names test: $*" >&2; exit 1; }
[ $# -eq 1 ] || { echo "usage: fast_path_names_test.sh SOURCE_DIR" >&2; exit 2; }
cd "$1"
sources="base/byte_words.h probe/utf8.cc probe/probe.cc version_check.cc"
for file in $sources; do
  grep -q 'FastPaths\.' "$file" || fail "$file names no test of its fast path"
done
# shellcheck disable=SC2086
named=$(cat $sources CONTRIBUTING.md | tr -c 'A-Za-z0-9_.' '\n' |
  sed -n 's/^FastPaths\.\([A-Za-z0-9_]*[A-Za-z0-9]\).*/\1/p' | sort -u)
[ -n "$named" ] || fail "no test is named"
for test in $named; do
  grep -q "^TEST(FastPaths, $test)" tests/fast_paths_test.cc ||
    fail "FastPaths.$test is named but tests/fast_paths_test.cc has no such test"
done
echo "fast path names test: passed"
