#!/bin/sh
# ctest-verdict passes a build only when ctest's own log shows every test it
# registers run, none failed and one at least passed: each case is a small
# project whose tests do as their names say, run by the real ctest (or not
# run, or its log cut short), and the verdict's status and line are read.
#   ctest_verdict_test.sh CTEST_VERDICT
set -eu
[ $# -eq 1 ] || { echo "usage: ctest_verdict_test.sh CTEST_VERDICT" >&2; exit 2; }
verdict=$(cd "$(dirname "$1")" && pwd)/${1##*/}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ctest-verdict test: $*" >&2; exit 1; }

# A project with one test for each word: pass, fail, timeout, crash, skip
# (by its output) and skip77 (by its status).
project() {
  rm -rf "$work/project"
  mkdir "$work/project"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(verdict NONE)'
    echo 'enable_testing()'
    number=0
    for kind in "$@"; do
      number=$((number + 1))
      name=$kind$number
      case $kind in
        pass) echo "add_test(NAME $name COMMAND true)" ;;
        fail) echo "add_test(NAME $name COMMAND false)" ;;
        timeout)
          echo "add_test(NAME $name COMMAND sleep 30)"
          echo "set_tests_properties($name PROPERTIES TIMEOUT 0.2)" ;;
        crash) echo "add_test(NAME $name COMMAND sh -c \"kill -SEGV \$\$\")" ;;
        skip)
          echo "add_test(NAME $name COMMAND echo not here)"
          echo "set_tests_properties($name PROPERTIES SKIP_REGULAR_EXPRESSION \"not here\")" ;;
        skip77)
          echo "add_test(NAME $name COMMAND sh -c \"exit 77\")"
          echo "set_tests_properties($name PROPERTIES SKIP_RETURN_CODE 77)" ;;
      esac
    done
  } >"$work/project/CMakeLists.txt"
  cmake -S "$work/project" -B "$work/project/build" -G Ninja >/dev/null
}

# How ctest is run: all, one test alone (-R), not at all, or all with the
# log then cut after the last test's start.
run() {
  case $1 in
    all) ctest --test-dir "$work/project/build" -j 4 >/dev/null 2>&1 || true ;;
    first) ctest --test-dir "$work/project/build" -R 1\$ >/dev/null 2>&1 || true ;;
    none) ;;
    cut)
      ctest --test-dir "$work/project/build" >/dev/null 2>&1 || true
      log=$work/project/build/Testing/Temporary/LastTest.log
      last=$(grep -n ' Test: ' "$log" | tail -n 1 | cut -d: -f1)
      head -n "$last" "$log" >"$work/cut" && mv "$work/cut" "$log" ;;
  esac
}

# The expected status, how ctest ran, the tests; then the line it must say.
while read -r expected how tests; do
  read -r line
  # shellcheck disable=SC2086 # the tests are words
  project $tests
  run "$how"
  status=0
  "$verdict" "$work/project/build" >"$work/out" 2>"$work/err" || status=$?
  said="tests '$tests' run $how: status $status: $(cat "$work/out" "$work/err")"
  [ "$status" -eq "$expected" ] || fail "$said; not $expected"
  grep -qF -- "$line" "$work/out" "$work/err" || fail "$said; does not say '$line'"
done <<'CASES'
0 all pass pass skip77
3 of 3 tests ran: 3 passed, 0 skipped, 0 failed
0 all pass skip
2 of 2 tests ran: 1 passed, 1 skipped, 0 failed
1 all pass fail pass
3 of 3 tests ran: 2 passed, 0 skipped, 1 failed
1 all pass timeout
2 of 2 tests ran: 1 passed, 0 skipped, 1 failed
1 all crash pass
2 of 2 tests ran: 1 passed, 0 skipped, 1 failed
1 all skip skip
none passed
1 first pass pass pass
1 of 3 tests ran: 1 passed
1 none pass
no ctest log
1 cut pass pass
2 of 2 tests ran: 1 passed, 0 skipped, 0 failed, 1 without a verdict
1 all
the build registers no test
CASES

# The log that it read is the run's still, for whoever reads it next.
project pass fail
run all
log=$work/project/build/Testing/Temporary/LastTest.log
cp "$log" "$work/before"
"$verdict" "$work/project/build" >/dev/null 2>&1 || true
cmp -s "$work/before" "$log" || fail "the run's log was not put back"

# With a test preset, the tests registered are those it selects.
cat >"$work/project/CMakePresets.json" <<'PRESETS'
{
  "version": 6,
  "configurePresets": [{ "name": "p", "binaryDir": "${sourceDir}/build", "generator": "Ninja" }],
  "testPresets": [{ "name": "p", "configurePreset": "p", "filter": { "include": { "name": "^pass" } } }]
}
PRESETS
(cd "$work/project" && ctest --preset p >/dev/null 2>&1) || fail "ctest --preset p failed"
said=$(cd "$work/project" && "$verdict" build --preset p 2>&1) || fail "with its preset: $said"
case $said in *"1 of 1 tests ran: 1 passed"*) ;; *) fail "with its preset: $said" ;; esac
echo "ctest-verdict test: passed"
