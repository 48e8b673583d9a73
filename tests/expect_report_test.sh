#!/bin/sh
# The shared report check, against fake checks: one that is right, and one
# for each thing it must catch (the status, standard error, the version, the
# schema).
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
checks_top=$(cd "$(dirname "$0")/.." && pwd)
. "$checks_top/scripts/check/checks.sh"

report='{
  "moon_version": "moon 1.2.3",
  "semver": {
    "major": 1,
    "minor": 2,
    "patch": 3
  },
  "check_min": null,
  "check_max": null,
  "meets_min": true,
  "meets_max": true,
  "meets_all": true
}
'
printf '%s\n' "$report" >"$work/report"
printf '%s\n' "$report" | sed 's/"meets_all": true/"meets_all": "yes"/' >"$work/off-schema"

# Whether the check of status 0 and the banner "moon 1.2.3" passes a command
# that prints FILE, writes ERROR on standard error and exits with STATUS.
passes_with() {
  printf '#!/bin/sh\ncat "%s"\nprintf "%%s" "%s" >&2\nexit %s\n' "$1" "$2" "$3" >"$work/check"
  chmod +x "$work/check"
  (expect_report 0 "moon 1.2.3" "$work/check") >/dev/null 2>&1
}
passes_with "$work/report" "" 0 || fail "expect_report test: a right report fails"
! passes_with "$work/report" "" 1 || fail "expect_report test: passes the wrong status"
! passes_with "$work/report" "a warning" 0 || fail "expect_report test: passes a line on standard error"
! passes_with "$work/off-schema" "" 0 || fail "expect_report test: passes a report off the schema"
sed 's/moon 1.2.3/moon 1.2.4/' "$work/report" >"$work/other"
! passes_with "$work/other" "" 0 || fail "expect_report test: passes another version"
echo "expect_report test: passed"
