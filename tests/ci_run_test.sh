#!/bin/sh
# .ci/run calls what each stage exists to run, with the arguments it should:
# --list names every stage, a stage asked for runs alone, stages asked for
# run once each in the order of a whole run, a name that is not a stage's
# runs nothing, a failed stage is named and fails the run, and a whole run
# calls every command below, in its order. The other-release stage asks
# check-debian for the release that this machine is not, the dist stage
# builds every archive that arch list names, and each suite's verdict is
# read from a log of that run alone: one left from before is gone first.
# .ci/run runs in a tree of its own, in which everything that it calls
# (make, git, apt-get, the scripts, the executable it installs) is a
# stand-in that writes down how it was called; scripts/release/arch and
# scripts/check/readme-block are the real ones, on a table and a README of
# the test's own.
#   ci_run_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: ci_run_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "ci run test: $*" >&2; exit 1; }
unset MAKEFLAGS MFLAGS MAKELEVEL ARCH

tree=$work/tree
bin=$work/bin
log=$work/log
mkdir -p "$tree/.ci" "$tree/scripts/check" "$tree/scripts/release" "$tree/scripts/setup" \
  "$tree/scripts/package" "$tree/cmake" "$bin" "$work/tmp" "$work/home"
cp "$top/.ci/run" "$tree/.ci/"
cp "$top/scripts/release/arch" "$tree/scripts/release/"
cp "$top/scripts/check/readme-block" "$tree/scripts/check/"
printf '# name\ttriplet\tdebian\treadelf\temulator\tbaseline-cpu\tbaseline-isa\tsince\tcross-built\trecorded\n' \
  >"$tree/cmake/architectures.tsv"
printf '%s\n' 'x86_64|x86_64-linux-gnu|amd64|Advanced Micro Devices X86-64|qemu-x86_64|qemu64|x86-64|12|no|-' \
  'aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|13|yes|-' |
  tr '|' '\t' >>"$tree/cmake/architectures.tsv"
printf '%s\n' '# A README' '' '<!-- build -->' '```console' 'make run    # runs it' \
  'make test   # tests it' '```' '' '```console' 'make other' '```' >"$tree/README.md"

# A stand-in writes one line: its name, then each argument in brackets;
# make, git, runuser and a few more also do the little of their work that
# .ci/run reads back. A stand-in whose line starts as a line of
# $work/failing does begins fails instead.
cat >"$work/stand-in" <<STUB
#!/bin/sh
name=\$(basename "\$0")
line=\$name
for argument; do line="\$line [\$argument]"; done
[ "\$name" != check-debian ] || line="\$line TMPDIR=[\${TMPDIR-}]"
[ "\$name" != moon-version-check ] || line="\$line from [\$0]"
[ "\$name" != runuser ] || line="\$line in a home of mode [\$(stat -c %a "$work/home")]"
case \$name in ctest-verdict)
  if [ -e "\$1/Testing/Temporary/LastTest.log" ]; then line="\$line an old log"; else line="\$line no log"; fi ;;
esac
printf '%s\n' "\$line" >>"$log"
while IFS= read -r failing; do
  case \$line in "\$failing"*) exit 1 ;; esac
done <"$work/failing"
prefix="" stage="" dir=.
case \$name in
  make)
    for argument; do
      case \$argument in
        PREFIX=*) prefix=\${argument#PREFIX=} ;;
        DESTDIR=*) stage=\${argument#DESTDIR=} ;;
      esac
    done
    [ "\$1" != -s ] || shift
    [ "\$1" != -C ] || { dir=\$2; shift 2; }
    case \$1 in
      run) grep -qx no-report "$work/faults" || echo '{"moon_version": "0.1.0"}'
        ! grep -qx run-fails "$work/faults" || exit 1 ;;
      install)
        mkdir -p "\$stage\$prefix/bin"
        cp "$work/stand-in" "\$stage\$prefix/bin/moon-version-check"
        ! grep -qx install-builds-tests "$work/faults" ||
          { mkdir -p "\$dir/build/default/tests" && : >"\$dir/build/default/tests/e2e_test"; }
        [ -z "\$stage" ] || ! grep -qx staged-install-outside "$work/faults" || : >"\$prefix/outside"
        echo "\$dir" >"$work/installed-by" ;;
      uninstall)
        if grep -qx uninstall-leaves "$work/faults" ||
          { grep -qx another-clone-uninstall-leaves "$work/faults" && [ "\$dir" != "\$(cat "$work/installed-by")" ]; }; then
          :
        else
          rm -f "\$stage\$prefix/bin/moon-version-check"
        fi
        [ -z "\$stage" ] || ! grep -qx staged-uninstall-leaves "$work/faults" || : >"\$stage/left" ;;
      test-dist)
        mkdir -p "\$dir/build/dist"
        : >"\$dir/build/dist/moon-version-check-0.1.0-\${2#ARCH=}-linux.tar.gz" ;;
      package | test-package)
        mkdir -p "\$dir/build/package"
        bytes=package
        [ ! -e "$work/as-user" ] || ! grep -qx user-package-differs "$work/faults" || bytes=other
        echo "\$bytes" >"\$dir/build/package/moon-version-check_0.1.0_amd64.deb" ;;
    esac ;;
  git) [ "\$1 \$2" != "clone -q" ] || mkdir -p "\$4" ;;
  getent) echo "mvc-ci-packager:x:1000:1000::$work/home:/bin/sh" ;;
  id) [ "\$*" != -u ] || echo 0 ;;
  runuser) shift 3 && : >"$work/as-user" && "\$@"; status=\$? && rm -f "$work/as-user" && exit "\$status" ;;
  check-debian)
    ! grep -qx check-debian-leaves "$work/faults" || mkdir "\$TMPDIR/root"
    ! grep -qx check-debian-leaves-hidden "$work/faults" || : >"\$TMPDIR/.log" ;;
esac
exit 0
STUB
chmod +x "$work/stand-in"
for program in make git apt-get id useradd getent runuser chown man diffoscope moon-version-check; do
  ln -s "$work/stand-in" "$bin/$program"
done
# The machine is an x86_64 one, which arch asks uname.
printf '#!/bin/sh\necho x86_64\n' >"$bin/uname"
chmod +x "$bin/uname"
for script in check/check-build check/check-debian check/ctest-verdict release/check-reproducible \
  package/test-repository package/test-build-deps; do
  ln -s "$work/stand-in" "$tree/scripts/$script"
done
# The machine's release, which .ci/run and arch ask for, is only answered.
printf '#!/bin/sh\ncat "%s"\n' "$work/release" >"$tree/scripts/setup/debian-release"
chmod +x "$tree/scripts/setup/debian-release"

# Runs .ci/run with ARGUMENTS in the tree, on a machine of Debian RELEASE,
# with the stand-ins whose lines start as FAILING fail ('' for none); its
# status in $status, what it said in $work/out and $work/err, and the
# stand-ins' lines in $log, the test's folder written WORK and each
# folder that mktemp made TMP1, TMP2..., in the order they came.
run_ci() {
  release=$1 failing=$2
  shift 2
  echo "$release" >"$work/release"
  printf '%s\n' "$failing" | sed '/^$/d' >"$work/failing"
  printf '%s\n' "${faults-}" >"$work/faults"
  rm -rf "$tree/build" "$tree/b" "$work/tmp" "$work/home/clone"
  chmod 755 "$work/home"
  mkdir -p "$work/tmp"
  # A verdict left from before in each suite's log, which must be gone
  # before the suite runs.
  for suite in default sanitize memcheck static static-aarch64 check-clang-RelWithDebInfo check-gcc-Release; do
    mkdir -p "$tree/build/$suite/Testing/Temporary"
    echo 'an old run' >"$tree/build/$suite/Testing/Temporary/LastTest.log"
  done
  : >"$log"
  status=0
  (cd "$tree" && TMPDIR=$work/tmp PATH="$bin:$PATH" .ci/run "$@") >"$work/out" 2>"$work/err" || status=$?
  awk -v made="$work/tmp/tmp." -v work="$work" '
    { out = ""
      while ((at = index($0, made)) > 0) {
        name = substr($0, at, length(made) + 10)
        if (!(name in number)) number[name] = ++count
        out = out substr($0, 1, at - 1) "TMP" number[name]; $0 = substr($0, at + length(name)) }
      $0 = out $0
      while ((at = index($0, work)) > 0) $0 = substr($0, 1, at - 1) "WORK" substr($0, at + length(work))
      print }' "$log" >"$log.read"
}
said() { cat "$work/out" "$work/err"; }
# Fails unless the stand-ins' lines are those of the file EXPECTED, after
# the one that asks whether it runs as root.
expect_calls() {
  { echo 'id [-u]' && cat "$1"; } | diff - "$log.read" >"$work/diff" ||
    fail "$2: the calls differ (< expected, > made):
$(cat "$work/diff")"
}

# --list: every stage, in the order of a whole run, and nothing run.
run_ci 13 '' --list
[ "$status" -eq 0 ] || fail "--list: status $status: $(said)"
[ "$(cat "$work/out")" = "readme
install
lint
builds
reproducible
sanitize
memcheck
package
static
dist
fuzz
other-release
repository
build-deps" ] || fail "--list names: $(said)"
[ ! -s "$log" ] || fail "--list ran $(cat "$log")"

# A name that is not a stage's, alone or beside one that is, a name
# that holds a line feed, an empty one (EMPTY) and an option: the usage line, and
# nothing run.
newline='
'
for arguments in dis "lint${newline}fuzz" "fuzz dis" EMPTY --all "--list fuzz"; do
  set -f
  IFS=' '
  # shellcheck disable=SC2086 # the arguments are words
  set -- $arguments
  unset IFS
  set +f
  [ "$1" != EMPTY ] || set -- ""
  run_ci 13 '' "$@"
  [ "$status" -eq 2 ] && grep -q '^usage: .ci/run' "$work/err" ||
    fail ".ci/run $arguments: status $status, not 2 with its usage: $(said)"
  [ ! -s "$log" ] || fail ".ci/run $arguments ran $(cat "$log")"
done

# The stages asked for, each with the calls it makes, as one line of
# stage names (+ between them) and the calls it must make, one a line,
# after it, up to an empty line; RELEASE is the machine's Debian release.
# The arguments of an expected line are in brackets, as the stand-ins
# write them.
while read -r release stages; do
  : >"$work/expected"
  while IFS= read -r call && [ -n "$call" ]; do
    printf '%s\n' "$call" >>"$work/expected"
  done
  # shellcheck disable=SC2046 # the stage names are words
  run_ci "$release" '' $(printf '%s' "$stages" | tr + ' ')
  [ "$status" -eq 0 ] || fail "$stages on Debian $release: status $status: $(said)"
  expect_calls "$work/expected" "$stages on Debian $release"
  for stage in $(printf '%s' "$stages" | tr + ' '); do
    grep -q "^$stage  *[0-9]*s\$" "$work/out" || fail "$stages: no time of $stage: $(said)"
  done
done <<'STAGES'
12 fuzz
make [fuzz] [FUZZ_SECONDS=20]

12 fuzz+fuzz
make [fuzz] [FUZZ_SECONDS=20]

13 fuzz+lint
make [lint]
make [fuzz] [FUZZ_SECONDS=20]

12 other-release
check-debian [13] TMPDIR=[TMP1]

13 other-release
check-debian [12] TMPDIR=[TMP1]

12 dist
make [test-dist] [ARCH=x86_64]

13 dist
make [test-dist] [ARCH=x86_64]
make [test-dist] [ARCH=aarch64]
ctest-verdict [build/static-aarch64] [--preset] [static-aarch64] no log

12 repository
test-repository

13 repository
make [test-package] [ARCH=aarch64]
test-repository

13 builds
check-build [clang] [RelWithDebInfo]
ctest-verdict [build/check-clang-RelWithDebInfo] no log
check-build [gcc] [Release]
ctest-verdict [build/check-gcc-Release] no log
check-build [gcc] [Debug] [b]
ctest-verdict [./b] no log

13 readme+static+sanitize+memcheck
make [run]
make [test]
make [install] [PREFIX=TMP1]
moon-version-check from [TMP1/bin/moon-version-check]
man [-w] [moon-version-check]
ctest-verdict [build/default] [--preset] [default] no log
make [test-sanitize]
ctest-verdict [build/sanitize] [--preset] [sanitize] no log
make [test-memcheck]
ctest-verdict [build/memcheck] [--preset] [memcheck] no log
make [test-static]
ctest-verdict [build/static] [--preset] [static] no log

13 install
git [clone] [-q] [.] [TMP1]
make [-s] [-C] [TMP1] [run]
make [-C] [TMP1] [install] [PREFIX=TMP2]
moon-version-check from [TMP2/bin/moon-version-check]
make [-C] [TMP1] [uninstall] [PREFIX=TMP2]
git [clone] [-q] [.] [TMP3]
git [clone] [-q] [.] [TMP4]
make [-C] [TMP3] [install] [PREFIX=TMP5] [DESTDIR=TMP6]
moon-version-check from [TMP6TMP5/bin/moon-version-check]
make [-C] [TMP3] [uninstall] [PREFIX=TMP5] [DESTDIR=TMP6]
make [-C] [TMP3] [install] [PREFIX=TMP5]
moon-version-check from [TMP5/bin/moon-version-check]
make [-C] [TMP4] [uninstall] [PREFIX=TMP5]

13 package
make [test-package]
apt-get [install] [-y] [-qq] [./build/package/moon-version-check_0.1.0_amd64.deb]
moon-version-check from [WORK/bin/moon-version-check]
man [-w] [moon-version-check]
apt-get [remove] [-y] [-qq] [moon-version-check]
id [-u] [mvc-ci-packager]
getent [passwd] [mvc-ci-packager]
git [clone] [-q] [WORK/tree] [WORK/home/clone]
chown [-R] [mvc-ci-packager:] [WORK/home/clone]
runuser [-u] [mvc-ci-packager] [--] [sh] [-c] [umask 0002 && cd "$1" && make package >/dev/null] [sh] [WORK/home/clone] in a home of mode [700]
make [package]

13 reproducible+build-deps
check-reproducible [--static]
test-build-deps
STAGES

# A stage whose command fails ends the run there, with a line that names
# it; the stages after it do not run. The last step of a stage failing
# fails it too.
while read -r failing stages named; do
  failing=$(printf '%s' "$failing" | tr + ' ')
  # shellcheck disable=SC2046 # the stage names are words
  run_ci 13 "$failing" $(printf '%s' "$stages" | tr + ' ')
  [ "$status" -ne 0 ] && [ "$(tail -n 1 "$work/err")" = ".ci/run: the $named stage failed (status 1)" ] ||
    fail "$stages with $failing failing: status $status: $(said)"
  ! grep -q '^=== stage times' "$work/out" || fail "$stages with $failing failing went on: $(said)"
done <<'FAILING'
make+[lint]                                  lint+fuzz       lint
ctest-verdict+[build/default]                readme          readme
make+[run]                                   readme          readme
man                                          readme          readme
ctest-verdict+[build/check-gcc-Release]      builds          builds
ctest-verdict+[build/static-aarch64]         dist            dist
check-debian                                 other-release   other-release
make+[test-package]+[ARCH=aarch64]           repository      repository
test-build-deps                              build-deps      build-deps
FAILING
# A stage whose command passes and yet did less than it should, or more,
# fails: each fault (FAULT) of the stand-ins, and what the stage says of it.
while read -r fault stage why; do
  why=$(printf '%s' "$why" | tr + ' ')
  faults=$fault run_ci 12 '' "$stage"
  [ "$status" -ne 0 ] && grep -qF -- "$why" "$work/err" &&
    tail -n 1 "$work/err" | grep -qx "\.ci/run: the $stage stage failed (status [1-9][0-9]*)" ||
    fail "$stage with $fault: status $status, not failed with '$why': $(said)"
done <<'FAULTS'
install-builds-tests     install        .ci/run:+make+install+built+the+tests+too
uninstall-leaves         install        .ci/run:+make+uninstall+left
staged-install-outside   install        .ci/run:+make+install+DESTDIR=
staged-uninstall-leaves  install        .ci/run:+make+uninstall+DESTDIR=
another-clone-uninstall-leaves install  .ci/run:+a+fresh+clone's+make+uninstall+changed
no-report                install        jq:
run-fails                install        .ci/run:+the+install+stage+failed
user-package-differs     package        .ci/run:+a+user's+make+package+under+umask+0002+differs+from+root's
check-debian-leaves      other-release  .ci/run:+check-debian+left+its+root+or+a+mount+in
check-debian-leaves-hidden other-release .ci/run:+check-debian+left+its+root+or+a+mount+in
FAULTS

# A stage that passes is named by no such line.
run_ci 13 '' lint
! grep -q 'stage failed' "$work/err" || fail "lint passed, and yet: $(said)"

# A stage that ran and yet left no time, as one that returned before its
# command would, fails the run: a run of fewer stages than were asked for
# is no pass.
cp "$tree/.ci/run" "$work/run"
sed -i '/^  timings+=(/d' "$tree/.ci/run"
for stages in fuzz "lint fuzz" ""; do
  # shellcheck disable=SC2086 # the stage names are words
  run_ci 13 '' $stages
  asked=$(printf '%s\n' $stages | grep -c . || true)
  [ "$asked" -ne 0 ] || asked=14
  [ "$status" -ne 0 ] && grep -qx ".ci/run: 0 stages ran of the $asked asked for" "$work/err" ||
    fail "'$stages' without their times: status $status: $(said)"
done
cp "$work/run" "$tree/.ci/run"

# A whole run, on a Debian 13 machine: every stage, in order, each with
# every call it makes.
run_ci 13 ''
[ "$status" -eq 0 ] || fail "a whole run: status $status: $(said)"
[ "$(grep -c '^=== ' "$work/out")" -eq 15 ] || fail "a whole run: not 14 stages and their times: $(said)"
cat >"$work/expected" <<'CALLS'
make [run]
make [test]
make [install] [PREFIX=TMP1]
moon-version-check from [TMP1/bin/moon-version-check]
man [-w] [moon-version-check]
ctest-verdict [build/default] [--preset] [default] no log
git [clone] [-q] [.] [TMP2]
make [-s] [-C] [TMP2] [run]
make [-C] [TMP2] [install] [PREFIX=TMP3]
moon-version-check from [TMP3/bin/moon-version-check]
make [-C] [TMP2] [uninstall] [PREFIX=TMP3]
git [clone] [-q] [.] [TMP4]
git [clone] [-q] [.] [TMP5]
make [-C] [TMP4] [install] [PREFIX=TMP6] [DESTDIR=TMP7]
moon-version-check from [TMP7TMP6/bin/moon-version-check]
make [-C] [TMP4] [uninstall] [PREFIX=TMP6] [DESTDIR=TMP7]
make [-C] [TMP4] [install] [PREFIX=TMP6]
moon-version-check from [TMP6/bin/moon-version-check]
make [-C] [TMP5] [uninstall] [PREFIX=TMP6]
make [lint]
check-build [clang] [RelWithDebInfo]
ctest-verdict [build/check-clang-RelWithDebInfo] no log
check-build [gcc] [Release]
ctest-verdict [build/check-gcc-Release] no log
check-build [gcc] [Debug] [b]
ctest-verdict [./b] no log
check-reproducible [--static]
make [test-sanitize]
ctest-verdict [build/sanitize] [--preset] [sanitize] no log
make [test-memcheck]
ctest-verdict [build/memcheck] [--preset] [memcheck] no log
make [test-package]
apt-get [install] [-y] [-qq] [./build/package/moon-version-check_0.1.0_amd64.deb]
moon-version-check from [WORK/bin/moon-version-check]
man [-w] [moon-version-check]
apt-get [remove] [-y] [-qq] [moon-version-check]
id [-u] [mvc-ci-packager]
getent [passwd] [mvc-ci-packager]
git [clone] [-q] [WORK/tree] [WORK/home/clone]
chown [-R] [mvc-ci-packager:] [WORK/home/clone]
runuser [-u] [mvc-ci-packager] [--] [sh] [-c] [umask 0002 && cd "$1" && make package >/dev/null] [sh] [WORK/home/clone] in a home of mode [700]
make [package]
make [test-static]
ctest-verdict [build/static] [--preset] [static] no log
make [test-dist] [ARCH=x86_64]
make [test-dist] [ARCH=aarch64]
ctest-verdict [build/static-aarch64] [--preset] [static-aarch64] no log
make [fuzz] [FUZZ_SECONDS=20]
check-debian [12] TMPDIR=[TMP8]
make [test-package] [ARCH=aarch64]
test-repository
test-build-deps
CALLS
expect_calls "$work/expected" "a whole run"
echo "ci run test: passed"
