#!/bin/sh
# skip-reasons lists the tests that ctest counted as skipped, each with the
# whole reason it gave on one line, and no test that failed or passed, even
# one whose output has a line that ends in ": Skipped", each named as
# GoogleTest names it, without the parameter that ctest writes after the
# name. The log is a small one in ctest's format.
#   skip_reasons_test.sh SKIP_REASONS
set -eu
skip_reasons=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "skip-reasons test: $*" >&2; exit 1; }

# Appends to the log the record of test NAME, whose output is OUTPUT and
# whose verdict, as ctest writes it, is VERDICT.
#   record NAME OUTPUT VERDICT
number=0
record() {
  number=$((number + 1))
  printf '%s\n' "$number/5 Testing: $1" "$number/5 Test: $1" \
    "Command: \"/bin/true\"" "Output:" \
    "----------------------------------------------------------" "$2" \
    "<end of output>" "Test time =   0.01 sec" \
    "----------------------------------------------------------" "$3" \
    "\"$1\" end time: Dec 25 11:15 UTC" "" >>"$work/LastTest.log"
}
skip_verdict='Test Pass Reason:
Skip regular expression found in output. Regex=[\[  SKIPPED \]]'
record Mount.Private '[ RUN      ] Mount.Private
e2e_test.cc:321: Skipped
no private mount namespace here: unshare: unshare failed: Operation not permitted

[  SKIPPED ] Mount.Private (3 ms)' "$skip_verdict"
record Failed.AfterASkipLine '[ RUN      ] Failed.AfterASkipLine
fake.cc:1: Skipped
but it failed
[  FAILED  ] Failed.AfterASkipLine (1 ms)' 'Test Failed.'
record Passed.WithASkipLine 'the word at the end: Skipped
and then it passed' 'Test Passed.'
record Two.Lines '[ RUN      ] Two.Lines
fatal_test.cc:9: Skipped
first line

second line
[  SKIPPED ] Two.Lines (0 ms)' "$skip_verdict"
record 'Every/Param.Case/first  # GetParam() = first' '[ RUN      ] Every/Param.Case/first
param_test.cc:4: Skipped
not for this one
[  SKIPPED ] Every/Param.Case/first (0 ms)' "$skip_verdict"
record No.Reason '[ RUN      ] No.Reason
fatal_test.cc:9: Skipped

[  SKIPPED ] No.Reason (0 ms)' "$skip_verdict"

listed=$("$skip_reasons" "$work/LastTest.log") || fail "exit status $? on a good log"
expected='skipped: Mount.Private: no private mount namespace here: unshare: unshare failed: Operation not permitted
skipped: Two.Lines: first line second line
skipped: Every/Param.Case/first: not for this one
skipped: No.Reason: (no reason given)'
[ "$listed" = "$expected" ] || fail "listed:
$listed
not:
$expected"

# A log that is not there: no test ran, none skipped.
[ -z "$("$skip_reasons" "$work/none.log")" ] || fail "a missing log lists something"
echo "skip-reasons test: passed"
