#!/bin/sh
# run-ctest fails when ctest fails, whatever ctest's status, and passes only
# when it passes, and says why each skipped test skipped: the suite's own
# verdict (make test) is this one. ctest is a stand-in that leaves a log of
# one passing test and one skipped, and exits as told.
#   run_ctest_test.sh RUN_CTEST
set -eu
[ $# -eq 1 ] || { echo "usage: run_ctest_test.sh RUN_CTEST" >&2; exit 2; }
run_ctest=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "run-ctest test: $*" >&2; exit 1; }

mkdir "$work/bin"
cat >"$work/bin/ctest" <<FAKE
#!/bin/sh
printf '%s\n' "\$*" >"$work/ctest-arguments"
mkdir -p "$work/build/Testing/Temporary"
[ -z "\${CTEST_NO_LOG-}" ] || exit "\$CTEST_STATUS"
printf '%s\n' '1/2 Testing: passing' '1/2 Test: passing' 'Test Passed.' \
  '2/2 Testing: skipping' '2/2 Test: skipping' 'Output:' 'x.cc:1: Skipped' 'not here' \
  '[  SKIPPED ] skipping (0 ms)' '<end of output>' 'Test Pass Reason:' \
  'Skip regular expression found in output. Regex=[\[  SKIPPED \]]' \
  >"$work/build/Testing/Temporary/LastTest.log"
exit "\$CTEST_STATUS"
FAKE
chmod 755 "$work/bin/ctest"

# As many tests at once as CTEST_PARALLEL_LEVEL says, or as there are cores.
while read -r ctest_status expected parallel arguments; do
  status=0
  if [ "$parallel" = - ]; then
    jobs=$(nproc)
    # shellcheck disable=SC2086 # the arguments are words
    (unset CTEST_PARALLEL_LEVEL && CTEST_STATUS=$ctest_status PATH="$work/bin:$PATH" \
      "$run_ctest" "$work/build" $arguments) >"$work/out" 2>"$work/err" || status=$?
  else
    jobs=$parallel
    # shellcheck disable=SC2086 # the arguments are words
    CTEST_PARALLEL_LEVEL=$parallel CTEST_STATUS=$ctest_status PATH="$work/bin:$PATH" \
      "$run_ctest" "$work/build" $arguments >"$work/out" 2>"$work/err" || status=$?
  fi
  said="ctest's status $ctest_status, CTEST_PARALLEL_LEVEL $parallel, arguments '$arguments': status $status: $(cat "$work/out" "$work/err")"
  [ "$status" -eq "$expected" ] || fail "$said; not $expected"
  # Why the skipped test skipped, read from the run's log, whatever its
  # verdict.
  grep -qx 'skipped: skipping: not here' "$work/out" || fail "$said; the skip's reason is not said"
  if [ "$expected" -ne 0 ]; then
    grep -qF "the whole log is $work/build/Testing/Temporary/LastTest.log" "$work/err" ||
      fail "$said; the log is not named"
  fi
  case $arguments in
    --preset*) grep -qx -- "-j $jobs $arguments" "$work/ctest-arguments" ;;
    *) grep -qx -- "-j $jobs --test-dir $work/build --output-on-failure" "$work/ctest-arguments" ;;
  esac || fail "$said; ctest was given $(cat "$work/ctest-arguments")"
done <<'CASES'
0 0 -
8 1 -
1 1 3
0 0 3 --preset default
8 1 - --preset default
0 0 17 --preset default
CASES
# A run that leaves no log of its own is not read from the last run's.
CTEST_STATUS=0 PATH="$work/bin:$PATH" "$run_ctest" "$work/build" >/dev/null 2>&1
CTEST_NO_LOG=1 CTEST_STATUS=0 PATH="$work/bin:$PATH" "$run_ctest" "$work/build" >"$work/out" 2>&1 || :
! grep -q 'skipping' "$work/out" && [ ! -e "$work/build/Testing/Temporary/LastTest.log" ] ||
  fail "a run that left no log is read from the last run's: $(cat "$work/out")"
echo "run-ctest test: passed"
