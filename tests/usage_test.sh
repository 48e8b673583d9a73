#!/bin/sh
# Every script, run without the arguments it needs or with one it does not
# know, prints its usage line, one line on standard error that names it,
# and exits 2 before it does anything else.
#   usage_test.sh SOURCE_DIR
set -eu
scripts=$1/scripts
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "usage test: $*" >&2; exit 1; }

# One call a line: the script, then its arguments ("-" for none).
while read -r script arguments; do
  [ "$arguments" != - ] || arguments=""
  status=0
  # shellcheck disable=SC2086
  "$scripts/$script" $arguments </dev/null >"$work/out" 2>"$work/err" || status=$?
  called="$script $arguments"
  [ "$status" -eq 2 ] || fail "$called: exit status $status, not 2: $(cat "$work/out" "$work/err")"
  [ ! -s "$work/out" ] || fail "$called: standard output: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^usage: .*$script" "$work/err" ||
    fail "$called: not its usage line: $(cat "$work/err")"
done <<CALLS
apt-sources            -
apt-sources            deb-src
apt-sources            archive extra
apt-sources            bogus
arch                   -
arch                   bogus
bench                  -
bench                  many
build-mimalloc-object  --bogus
check-build            -
check-build            gcc
check-build            icc Debug
check-build            gcc Debug folder extra
check-debian           -
debian-release         extra
check-debian           12 --bogus
check-reproducible     --bogus
check-sbom             -
check-sbom             bom executable
check-sbom             bom executable folder map extra
check-sbom             bom executable --bogus
declare-embedded       -
declare-embedded       package
declare-embedded       package --bogus
check-reproducible     --arch
check-reproducible     --static extra
fetch-mimalloc-source  --bogus
install-deps           bogus
install-deps           test extra
install-deps           --help
linked-components      -
linked-components      --bogus
linked-components      folder map extra
linked-components      --built-using folder map
lint                   --bogus
lint                   folder extra
make-dist              -
make-dist              folder
make-dist              folder folder extra
readme-block           -
run-ctest              -
run-ctest              folder --bogus name
run-ctest              folder --preset
run-fuzzers            -
run-fuzzers            folder many
run-fuzzers            folder 1 extra
skip-reasons           -
skip-reasons           log log
test-dist              -
test-dist              folder
test-package           --bogus
validate-report        -
validate-report        schema extra
write-embedded-copyright -
write-embedded-copyright --bogus
write-notices          -
write-notices          --bogus
write-notices          list extra
write-sbom             folder
write-sbom             folder --bogus
CALLS
# .ci/run takes stage names, or --list alone, and refuses any other call
# before it runs a stage or asks for root. --list names every stage, in
# the order of a whole run.
ci=$1/.ci/run
for arguments in bogus --bogus "--list extra" "lint bogus" "lint --list"; do
  status=0
  # shellcheck disable=SC2086
  "$ci" $arguments </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail ".ci/run $arguments: exit status $status, not 2: $(cat "$work/out" "$work/err")"
  [ ! -s "$work/out" ] || fail ".ci/run $arguments: standard output: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^usage: \.ci/run' "$work/err" ||
    fail ".ci/run $arguments: not its usage line: $(cat "$work/err")"
done
"$ci" --list >"$work/out" 2>"$work/err" || fail ".ci/run --list failed: $(cat "$work/err")"
printf '%s\n' readme install lint builds reproducible sanitize memcheck package \
  static dist fuzz other-release | diff - "$work/out" >&2 ||
  fail ".ci/run --list: not every stage in order (< expected, > listed)"
echo "usage test: passed"
