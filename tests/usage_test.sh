#!/bin/sh
# Every script, run without the arguments it needs or with one it does not
# know, prints its usage line, one line on standard error that names it,
# and exits 2 before it does anything else.
#   usage_test.sh SOURCE_DIR
set -eu
scripts=$1/scripts
ci=$1/.ci/run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "usage test: $*" >&2; exit 1; }

# One call a line: the script, then its arguments ("-" for none, '' for
# an empty one).
set -f
while read -r script arguments; do
  [ "$arguments" != - ] || arguments=""
  set --
  for word in $arguments; do
    [ "$word" != "''" ] || word=""
    set -- "$@" "$word"
  done
  status=0
  "$scripts/$script" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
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
apt-sources            deb-src ''
apt-sources            deb-src -dir
arch                   native extra
arch                   ''
bench                  ''
bench                  3 4
check-build            gcc Relase
check-build            gcc ''
check-build            gcc Release ''
check-build            gcc Release -folder
check-reproducible     --arch ''
check-reproducible     --arch -x
check-sbom             '' executable folder
check-sbom             bom '' folder
declare-embedded       '' folder
declare-embedded       package ''
install                -
install                '' /usr/local
install                -build /usr/local
install                build ''
install                build -prefix
install                build relative
install                build /usr/local extra
install-deps           ''
linked-components      ''
linked-components      folder ''
linked-components      --built-using ''
lint                   ''
make-dist              '' dist
make-dist              folder ''
make-dist              -folder dist
readme-block           ''
readme-block           -name
run-ctest              ''
run-ctest              -folder
run-ctest              folder --preset ''
run-ctest              folder --preset -name
run-fuzzers            ''
run-fuzzers            -folder
run-fuzzers            folder ''
skip-reasons           ''
skip-reasons           -log
test-dist              '' folder
test-dist              folder -folder
test-package           ''
uninstall              -
uninstall              ''
uninstall              -prefix
uninstall              relative
uninstall              /usr/local extra
validate-report        ''
validate-report        -schema
write-embedded-copyright ''
write-notices          ''
write-notices          --licences '' list
write-notices          --licences -dir list
write-embedded-copyright --source
write-embedded-copyright --source list extra
check-baseline-object  -
check-baseline-object  ''
check-baseline-object  -object
check-baseline-object  object extra
check-licence-headers  -
check-licence-headers  ''
check-licence-headers  --bogus
check-licence-headers  list folder extra
check-licence-headers  list ''
write-sbom             '' list
write-sbom             folder ''
CALLS
# .ci/run takes stage names, or --list alone, and refuses any other call
# before it runs a stage or asks for root. --list names every stage, in
# the order of a whole run.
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
