#!/bin/sh
# Holds the checks that the install, static, package and release tests share.
#
# Checks that the install, static, package and release-archive tests share;
# sourced, from tests/ or scripts/, with fail() and checks_top (the source
# root) defined by the script that sources it.
: "${checks_top:?the script that sources checks.sh sets checks_top to the source root}"

# What an install holds under its prefix, whichever way it is made; for the
# scripts that source this.
# shellcheck disable=SC2034
installed_files="bin/moon-version-check share/man/man1/moon-version-check.1.gz
share/moon-version-check/report.schema.json
share/doc/moon-version-check/copyright share/doc/moon-version-check/changelog.gz"

# The value that the CMake cache of BUILD_DIR holds for NAME.
#   cmake_cached BUILD_DIR NAME
cmake_cached() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

# Writes DIR/moon, a fake moon that prints BANNER on standard output and
# some noise on standard error, which the check must drop.
fake_moon() {
  mkdir -p "$1"
  printf '#!/bin/sh\necho "%s"\necho noise >&2\n' "$2" >"$1/moon"
  chmod 755 "$1/moon"
}

# Runs COMMAND (an executable of the check, however it is started) and fails
# unless it exits with STATUS, writes nothing on standard error and reports
# BANNER as the version, in a report that conforms to the schema
# ($report_schema, or the source tree's).
#   expect_report STATUS BANNER COMMAND...
expect_report() {
  expected_status=$1
  banner=$2
  shift 2
  err=$(mktemp)
  status=0
  report=$("$@" 2>"$err") || status=$?
  errors=$(cat "$err")
  rm -f "$err"
  [ "$status" -eq "$expected_status" ] ||
    fail "exit status $status, not $expected_status: $report"
  [ -z "$errors" ] || fail "standard error: $errors"
  printf '%s\n' "$report" | grep -qF "\"moon_version\": \"$banner\"" ||
    fail "unexpected report: $report"
  printf '%s\n' "$report" | python3 "$checks_top/scripts/check/validate-report" \
    "${report_schema:-$checks_top/schema/report.schema.json}" ||
    fail "the report does not conform to the schema: $report"
}

# Fails unless lintian checks the package DEB and has nothing to say of it,
# at every level down to pedantic: a tag that is right for this package is
# overridden, with the reason beside it. lintian's status is 1 when it
# finds an error, and 2 or more when it could not check the package at all;
# its notice that it runs as root is not about the package.
expect_lintian_clean() {
  lintian_status=0
  lintian_log=$(lintian --pedantic -I "$1" 2>&1) || lintian_status=$?
  lintian_log=$(printf '%s\n' "$lintian_log" | grep -v 'running with root privileges' || true)
  [ -z "$lintian_log" ] || printf '%s\n' "$lintian_log"
  [ "$lintian_status" -le 1 ] || fail "lintian could not check $1 (status $lintian_status)"
  if [ "$lintian_status" -ne 0 ] || [ -n "$lintian_log" ]; then
    fail "lintian --pedantic -I is not silent on $1"
  fi
}

# Fails unless EXECUTABLE needs nothing but itself: no program interpreter
# and no shared library.
expect_no_loader() {
  ! readelf -lW "$1" | grep -q INTERP || fail "$1 has a program interpreter"
  ! readelf -dW "$1" | grep -q '(NEEDED)' || fail "$1 needs a shared library"
}

# Fails unless the Debian copyright file COPYRIGHT (machine-readable form)
# gives every licence that a Files paragraph names a text: its own lines
# after the name, or a stand-alone License paragraph of that name that has
# them. A name joined to others by "and" or "or" is one licence each.
#   expect_licences_given COPYRIGHT
expect_licences_given() {
  ungiven=$(awk '
    function end_paragraph() {
      if (licence != "" && files && !text) {
        count = split(licence, names, /[ \t]*,?[ \t]+([Aa][Nn][Dd]|[Oo][Rr])[ \t]+/)
        for (i = 1; i <= count; i++) { name = names[i]; gsub(/[()]/, "", name); wanted[name] = 1 }
      }
      if (licence != "" && !files && !header && text) given[licence] = 1
      files = 0; header = 0; licence = ""; text = 0; field = ""
    }
    /^[ \t]*$/ { end_paragraph(); next }
    /^[^ \t]/ {
      field = $0; sub(/:.*/, "", field)
      if (field == "Files") files = 1
      if (field == "Format") header = 1
      if (field == "License") { licence = substr($0, 9); gsub(/^[ \t]+|[ \t]+$/, "", licence) }
      next
    }
    field == "License" { text = 1 }
    END {
      end_paragraph()
      for (name in wanted) if (!(name in given)) print name
    }' "$1")
  [ -z "$ungiven" ] ||
    fail "$1 gives no text of $(printf '%s\n' "$ungiven" | sort | tr '\n' ';' | sed 's/;$//; s/;/, /g')"
}
