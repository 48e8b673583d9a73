#!/bin/sh
# The package check's reading of lintian, against fake lintians: one that
# cannot run, one that finds an error, one that warns, one that informs,
# one that is pedantic, and a clean one: only the clean one passes.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }
checks_top=$(cd "$(dirname "$0")/.." && pwd)
. "$checks_top/scripts/check/checks.sh"

# Whether the check passes with a lintian that prints OUTPUT and exits with
# STATUS.
passes_with() {
  printf '#!/bin/sh\nprintf "%%s\\n" "%s"\nexit %s\n' "$1" "$2" >"$work/lintian"
  chmod +x "$work/lintian"
  (PATH="$work:$PATH" expect_lintian_clean "$work/package.deb") >/dev/null 2>&1
}
passes_with "" 0 || fail "lintian status test: a clean package fails"
passes_with "running with root privileges is not recommended!" 0 ||
  fail "lintian status test: its notice of running as root fails"
! passes_with "I: moon-version-check: some-information" 0 ||
  fail "lintian status test: passes an informational tag"
! passes_with "P: moon-version-check: copyright-refers-to-symlink-license usr/share/common-licenses/GPL" 0 ||
  fail "lintian status test: passes a pedantic tag"
! passes_with "lintian: cannot run" 2 || fail "lintian status test: passes when lintian cannot run"
! passes_with "E: moon-version-check: some-error" 1 || fail "lintian status test: passes an error"
! passes_with "W: moon-version-check: some-warning" 0 || fail "lintian status test: passes a warning"
# A lintian that could not check the package, however little it said, is
# named so.
printf '#!/bin/sh\nexit 2\n' >"$work/lintian"
said=$(PATH="$work:$PATH" && fail() { echo "$*"; exit 1; } && expect_lintian_clean "$work/package.deb" 2>&1) &&
  fail "lintian status test: passes when lintian exits 2"
[ "$said" = "lintian could not check $work/package.deb (status 2)" ] ||
  fail "lintian status test: with lintian's status 2, said: $said"
echo "lintian status test: passed"
