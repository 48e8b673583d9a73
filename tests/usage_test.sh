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
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^usage: .*${script##*/}" "$work/err" ||
    fail "$called: not its usage line: $(cat "$work/err")"
done <<CALLS
setup/apt-sources            -
setup/apt-sources            deb-src
setup/apt-sources            archive extra
setup/apt-sources            bogus
release/arch                   -
release/arch                   bogus
check/bench                  -
check/bench                  many
release/build-mimalloc-object  --bogus
check/check-build            -
check/check-build            gcc
check/check-build            icc Debug
check/check-build            gcc Debug folder extra
check/check-debian           -
check/ctest-verdict          -
check/ctest-verdict          build --preset
check/ctest-verdict          build --bogus default
check/ctest-verdict          ''
setup/debian-release         extra
setup/debian-release         --codename extra
setup/debian-release         ''
check/check-debian           12 --bogus
release/check-reproducible     --bogus
notices/check-sbom             -
notices/check-sbom             bom executable
notices/check-sbom             bom executable folder map extra
notices/check-sbom             bom executable --bogus
release/check-reproducible     --arch
release/check-reproducible     --static extra
setup/fetch-mimalloc-source  --bogus
setup/install-deps           bogus
setup/install-deps           test extra
setup/install-deps           --help
notices/linked-components      -
notices/linked-components      --bogus
notices/linked-components      folder map extra
notices/linked-components      --built-using folder map
check/lint                   --bogus
check/lint                   folder extra
package/make-repository        -
package/make-repository        folder
package/make-repository        folder --bogus
package/test-repository        extra
package/test-build-deps        extra
release/make-dist              -
release/make-dist              folder
release/make-dist              folder folder extra
check/readme-block           -
check/run-ctest              -
check/run-ctest              folder --bogus name
check/run-ctest              folder --preset
check/run-fuzzers            -
check/run-fuzzers            folder many
check/run-fuzzers            folder 1 extra
check/skip-reasons           -
check/skip-reasons           log log
release/test-dist              -
release/test-dist              folder
release/check-download         -
release/check-download         folder key
release/check-download         folder key key extra
release/check-download         '' key key
release/check-download         folder -key key
release/check-download         folder key ''
package/test-package           --bogus
check/validate-report        -
check/validate-report        schema extra
notices/write-embedded-copyright -
notices/write-embedded-copyright --bogus
notices/write-notices          -
notices/write-notices          --bogus
notices/write-notices          list extra
notices/write-sbom             folder
notices/write-sbom             folder --bogus
setup/apt-sources            deb-src ''
setup/apt-sources            deb-src -dir
release/arch                   native extra
release/arch                   ''
check/bench                  ''
check/bench                  3 4
check/check-build            gcc Relase
check/check-build            gcc ''
check/check-build            gcc Release ''
check/check-build            gcc Release -folder
release/check-reproducible     --arch ''
release/check-reproducible     --arch -x
notices/check-sbom             '' executable folder
notices/check-sbom             bom '' folder
install/install                -
install/install                '' /usr/local
install/install                -build /usr/local
install/install                build ''
install/install                build -prefix
install/install                build relative
install/install                build /usr/local extra
setup/install-deps           ''
notices/linked-components      ''
notices/linked-components      folder ''
notices/linked-components      --built-using ''
check/lint                   ''
package/make-repository        '' package.deb
package/make-repository        folder ''
package/make-repository        -folder package.deb
release/make-dist              '' dist
release/make-dist              folder ''
release/make-dist              -folder dist
release/make-dist              --signing-key extra
release/make-dist              --signing-key ''
release/make-dist              --bogus
release/make-dist              --pack folder
release/make-dist              --pack folder archive extra
release/make-dist              --pack '' archive
release/make-dist              --pack folder -archive
check/readme-block           ''
check/readme-block           -name
check/run-ctest              ''
check/run-ctest              -folder
check/run-ctest              folder --preset ''
check/run-ctest              folder --preset -name
check/run-fuzzers            ''
check/run-fuzzers            -folder
check/run-fuzzers            folder ''
check/skip-reasons           ''
check/skip-reasons           -log
release/test-dist              '' folder
release/test-dist              folder -folder
release/test-dist              --contents folder
release/test-dist              --contents folder arch extra
release/test-dist              --contents '' arch
release/test-dist              --contents folder -arch
release/test-dist              --bogus folder arch
release/test-dist              --baseline-cases
release/test-dist              --baseline-cases ''
release/test-dist              --baseline-cases -folder
release/test-dist              --baseline-cases folder extra
package/test-package           ''
install/uninstall              -
install/uninstall              ''
install/uninstall              -prefix
install/uninstall              relative
install/uninstall              /usr/local extra
check/validate-report        ''
check/validate-report        -schema
notices/write-embedded-copyright ''
notices/write-notices          ''
notices/write-notices          --licences '' list
notices/write-notices          --licences -dir list
notices/write-embedded-copyright --source
notices/write-embedded-copyright --source list extra
release/check-baseline-object  -
release/check-baseline-object  ''
release/check-baseline-object  -object
release/check-baseline-object  object extra
notices/check-licence-headers  -
notices/check-licence-headers  ''
notices/check-licence-headers  --bogus
notices/check-licence-headers  list folder extra
notices/check-licence-headers  list ''
notices/write-sbom             '' list
notices/write-sbom             folder ''
CALLS
# .ci/run takes stage names, or --list alone, and refuses any other call
# before it runs a stage or asks for root. --list names every stage, in
# the order of a whole run. A name holding a line feed is one name, which
# no stage has, not two.
# It is run as if by a user, so that a call it takes by mistake stops at
# its check for root instead of running a stage.
mkdir "$work/bin"
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
chmod +x "$work/bin/id"
refused_by_ci() {
  status=0
  PATH="$work/bin:$PATH" "$ci" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail ".ci/run $*: exit status $status, not 2: $(cat "$work/out" "$work/err")"
  [ ! -s "$work/out" ] || fail ".ci/run $*: standard output: $(cat "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^usage: \.ci/run' "$work/err" ||
    fail ".ci/run $*: not its usage line: $(cat "$work/err")"
}
for arguments in bogus --bogus "--list extra" "lint bogus" "lint --list"; do
  # shellcheck disable=SC2086
  refused_by_ci $arguments
done
line_feed=$(printf '\nx')
line_feed=${line_feed%x}
refused_by_ci "lint${line_feed}builds"
refused_by_ci "lint${line_feed}"
refused_by_ci "${line_feed}lint"
refused_by_ci lint "builds${line_feed}fuzz"
refused_by_ci ""
"$ci" --list >"$work/out" 2>"$work/err" || fail ".ci/run --list failed: $(cat "$work/err")"
printf '%s\n' readme install lint builds reproducible sanitize memcheck package \
  static dist fuzz other-release repository build-deps | diff - "$work/out" >&2 ||
  fail ".ci/run --list: not every stage in order (< expected, > listed)"
echo "usage test: passed"
