#!/bin/sh
# validate-report passes a report that the schema allows and refuses each
# that it does not, with one problem or several, or that is not JSON or not
# UTF-8: each report here is written by hand, with the status and the
# words of the line that the check must give.
#   validate_report_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: validate_report_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
fail() { echo "validate-report test: $*" >&2; exit 1; }
good='"moon_version": "moon 1.2.3", "semver": {"major": 1, "minor": 2, "patch": 3}, "check_min": null, "check_max": null, "meets_min": true, "meets_max": true, "meets_all": true'
unknown='"moon_version": "unknown", "semver": null, "check_min": null, "check_max": null, "meets_min": true, "meets_max": true, "meets_all": true'

# Each case: the status, the words that it must print (- for none), then
# the report on the next line, GOOD and UNKNOWN standing for two that
# conform, \NNN (octal) for a byte.
while read -r expected words; do
  IFS= read -r report
  report=$(printf '%s' "$report" | sed "s/GOOD/$good/; s/UNKNOWN/$unknown/")
  status=0
  said=$(printf "$report\n" | python3 "$top/scripts/check/validate-report" "$top/schema/report.schema.json" 2>&1) ||
    status=$?
  [ "$status" -eq "$expected" ] || fail "status $status, not $expected, for $report: $said"
  case $words in
    -) [ -z "$said" ] || fail "said '$said' of $report" ;;
    *) case $said in *"$words"*) ;; *) fail "said '$said', not '$words', of $report" ;; esac ;;
  esac
done <<'CASES'
0 -
{GOOD}
0 -
{UNKNOWN}
1 does not conform: Additional properties are not allowed ('extra' was unexpected)
{GOOD, "extra": 1}
1 does not conform: 'meets_all' is a required property
{"moon_version": "x", "semver": null, "check_min": null, "check_max": null, "meets_min": true, "meets_max": true}
1 does not conform:
{"moon_version": 1, "semver": null, "check_min": null, "check_max": null, "meets_min": true, "meets_max": true, "meets_all": "yes"}
1 not a JSON document
{GOOD
1 not a JSON document
{"moon_version": "\377", "semver": null, "check_min": null, "check_max": null, "meets_min": true, "meets_max": true, "meets_all": true}
CASES
echo "validate-report test: passed"
