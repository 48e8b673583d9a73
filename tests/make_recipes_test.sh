#!/bin/sh
# Each make target calls what it should, in its order, with the arguments
# and the environment it should, and nothing else; a target whose step
# fails fails, and runs nothing after that step. The commit's time that
# dates the package and the archive is read from git once the target's
# packages are installed (git is not there before, as on a fresh
# machine), as a commit's time, not its author's. The Makefile runs in a
# tree of its own, in which every script that it calls, and cmake, ctest,
# dpkg-buildpackage and git, are stand-ins that write down how they were
# called; scripts/release/arch and cmake/architectures.tsv are the real
# ones.
#   make_recipes_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: make_recipes_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "make recipes test: $*" >&2; exit 1; }

# Nothing of the make or the environment that runs this test reaches it.
unset PRESET SOURCE_DATE_EPOCH PREFIX DESTDIR SIGNING_KEY ARCH SOURCE_REPOSITORY \
  MAKEFLAGS MFLAGS MAKELEVEL CTEST_PARALLEL_LEVEL DEB_BUILD_OPTIONS FUZZ_SECONDS BENCH_ROUNDS
tree=$work/tree
bin=$work/bin
log=$work/log
mkdir -p "$tree/scripts/release" "$tree/scripts/package" "$tree/scripts/setup" "$tree/scripts/install" \
  "$tree/scripts/check" "$tree/cmake" "$bin"
cp "$top/Makefile" "$top/CONTRIBUTING.md" "$tree/"
cp "$top/cmake/architectures.tsv" "$tree/cmake/"
cp "$top/scripts/release/arch" "$tree/scripts/release/"
# The machine is an x86_64 one of Debian 13, whatever this one is.
printf '#!/bin/sh\necho 13\n' >"$tree/scripts/setup/debian-release"
printf '#!/bin/sh\necho x86_64\n' >"$bin/uname"
chmod +x "$tree/scripts/setup/debian-release" "$bin/uname"
machine=$(dpkg-architecture -qDEB_HOST_ARCH 2>/dev/null || echo amd64)
[ "$machine" = amd64 ] || fail "the cross-built cases are written for an amd64 machine, not $machine"

# A stand-in writes one line: its name, each argument in brackets, and the
# variables that reach it only through the environment, those of them
# that are set. install-deps installs git, which answers for the commit's
# time alone and is not there before. A stand-in whose line starts as a
# line of $work/failing does fails.
cat >"$work/stand-in" <<STUB
#!/bin/sh
name=\$(basename "\$0")
case \$name in
  git)
    [ -e "$work/installed" ] || { echo "git: not found" >&2; exit 127; }
    [ "\$*" = "log -1 --format=%ct" ] || { echo "git: not asked for the commit's time: \$*" >&2; exit 1; }
    echo 1700000123
    exit 0 ;;
  install-deps) : >"$work/installed" ;;
esac
line=\$name
for argument; do line="\$line [\$argument]"; done
# The executable reads none of the variables.
[ "\$name" = moon-version-check ] ||
  for variable in SOURCE_DATE_EPOCH PRESET ARCH PREFIX DESTDIR SIGNING_KEY SOURCE_REPOSITORY \
    DEB_BUILD_OPTIONS MVC_PACKAGE_DIR TMPDIR; do
    eval "set=\\\${\$variable+set} value=\\\${\$variable-}"
    # shellcheck disable=SC2154 # set by the eval
    [ -z "\$set" ] || line="\$line \$variable=[\$value]"
  done
printf '%s\n' "\$line" >>"$log"
# What each says on its standard output: make run's must be the report
# alone.
if [ "\$name" = moon-version-check ]; then echo 'the report'; else echo "\$name says"; fi
while IFS= read -r failing; do
  case \$line in "\$failing"*) exit 1 ;; esac
done <"$work/failing"
STUB
chmod +x "$work/stand-in"
for script in setup/install-deps setup/fetch-mimalloc-source release/build-mimalloc-object \
  release/make-dist release/test-dist release/check-reproducible install/install install/uninstall \
  check/run-ctest check/lint check/run-fuzzers check/bench package/test-package package/make-repository; do
  ln -s "$work/stand-in" "$tree/scripts/$script"
done
for program in cmake ctest dpkg-buildpackage git; do ln -s "$work/stand-in" "$bin/$program"; done
# Built executables of three presets, one of them configured already.
for preset in default memcheck configured; do
  mkdir -p "$tree/build/$preset/cmd/main"
  ln -s "$work/stand-in" "$tree/build/$preset/cmd/main/moon-version-check"
done
: >"$tree/build/configured/build.ninja"
mkdir -p "$tree/build/package" "$tree/build/package-arm64"
: >"$tree/build/package/moon-version-check_1_amd64.deb"
: >"$tree/build/package-arm64/moon-version-check_1_arm64.deb"

# Runs make with the words of ARGUMENTS (ENV=... words before the target
# go into the environment), with the stand-ins whose lines start as FAILING
# (+ for a space, - for none) failing; its status in $status, the lines in $log,
# the test's folder written WORK.
run_make() {
  failing=$1 arguments=$2
  printf '%s\n' "$failing" | tr + ' ' | sed '/^-$/d' >"$work/failing"
  rm -f "$work/installed"
  : >"$log"
  set -f
  # shellcheck disable=SC2086 # the arguments are words
  set -- $arguments
  set +f
  status=0
  (
    unset TMPDIR
    while [ $# -ne 0 ]; do
      case $1 in ENV=*) export "${1#ENV=}" && shift ;; *) break ;; esac
    done
    PATH="$bin:$PATH" exec make --no-print-directory -s -C "$tree" "$@"
  ) >"$work/out" 2>"$work/err" || status=$?
  sed "s|$work|WORK|g" "$log" >"$log.read"
}

# Each case: the stand-ins that fail, the status make must end with (0 or
# fails), then the words given to make on one line, then the lines that
# the stand-ins must write, up to an empty line.
while read -r failing expected; do
  read -r arguments
  : >"$work/expected"
  while IFS= read -r call && [ -n "$call" ]; do
    printf '%s\n' "$call" >>"$work/expected"
  done
  case " $arguments " in
    *" test-dist "*) [ "$(id -u)" -eq 0 ] || continue ;;
  esac
  run_make "$failing" "$arguments"
  case $expected in
    0) [ "$status" -eq 0 ] || fail "make $arguments: status $status: $(cat "$work/out" "$work/err")" ;;
    fails) [ "$status" -ne 0 ] || fail "make $arguments with $failing failing: status 0" ;;
  esac
  case " $arguments " in
    *" run "*)
      [ "$status" -ne 0 ] || [ "$(cat "$work/out")" = 'the report' ] ||
        fail "make $arguments: standard output is not the report alone: $(cat "$work/out")" ;;
  esac
  diff "$work/expected" "$log.read" >"$work/diff" ||
    fail "make $arguments, $failing failing: the calls differ (< expected, > made):
$(cat "$work/diff")"
done <<'CASES'
- 0

install-deps [test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
test
install-deps [test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/default] [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

run-ctest fails
ENV=TMPDIR=/t test
install-deps [test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] TMPDIR=[/t]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] TMPDIR=[/t]
cmake [--build] [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] TMPDIR=[/t]
run-ctest [build/default] [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] TMPDIR=[/t]

cmake fails
test
install-deps [test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

install-deps fails
test
install-deps [test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
run
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] [--target] [moon-version-check] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
moon-version-check

- 0
ENV=SOURCE_DATE_EPOCH=5 test-sanitize
install-deps [dev] SOURCE_DATE_EPOCH=[5] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [test] SOURCE_DATE_EPOCH=[5] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [sanitize] SOURCE_DATE_EPOCH=[5] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [sanitize] SOURCE_DATE_EPOCH=[5] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/sanitize] [--preset] [sanitize] SOURCE_DATE_EPOCH=[5] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
run SOURCE_DATE_EPOCH=6
install-deps [run] SOURCE_DATE_EPOCH=[6] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[6] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] [--target] [moon-version-check] SOURCE_DATE_EPOCH=[6] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
moon-version-check

- 0
run PRESET=memcheck
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[memcheck] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[memcheck] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [memcheck] [--target] [moon-version-check] SOURCE_DATE_EPOCH=[1700000123] PRESET=[memcheck] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
moon-version-check

- 0
run PRESET=configured
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[configured] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [configured] [--target] [moon-version-check] SOURCE_DATE_EPOCH=[1700000123] PRESET=[configured] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
moon-version-check

cmake+[--preset] fails
run
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

cmake+[--build] fails
run
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] [--target] [moon-version-check] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
install PREFIX=/p DESTDIR=/d
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/p] DESTDIR=[/d] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/p] DESTDIR=[/d] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] [--target] [moon-version-check] [manpage] [changelog] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/p] DESTDIR=[/d] SOURCE_REPOSITORY=[]
install [build/default] [/p] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/p] DESTDIR=[/d] SOURCE_REPOSITORY=[]

cmake fails
install
install-deps [run] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
uninstall PREFIX=/p DESTDIR=/d
uninstall [/p] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/p] DESTDIR=[/d] SOURCE_REPOSITORY=[]

- 0
test-memcheck
install-deps [dev] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/memcheck] [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

run-ctest fails
test-memcheck
install-deps [dev] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/memcheck] [--preset] [memcheck] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

run-ctest fails
test-static
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
fetch-mimalloc-source SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
build-mimalloc-object SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [static] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/static] [--preset] [static] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
test-sanitize
install-deps [dev] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [test] SOURCE_DATE_EPOCH=[1700000123] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [sanitize] SOURCE_DATE_EPOCH=[1700000123] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [sanitize] SOURCE_DATE_EPOCH=[1700000123] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/sanitize] [--preset] [sanitize] SOURCE_DATE_EPOCH=[1700000123] PRESET=[sanitize] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
dist ARCH=aarch64 SOURCE_REPOSITORY=https://example.org/r
make-dist [--signing-key] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
fetch-mimalloc-source SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
build-mimalloc-object SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
cmake [--preset] [static-aarch64] [-DMVC_SOURCE_REPOSITORY=https://example.org/r] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
cmake [--build] [--preset] [static-aarch64] [--target] [moon-version-check] [manpage] [changelog] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
make-dist [build/static-aarch64] [build/dist] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]

build-mimalloc-object fails
dist SIGNING_KEY=/k
make-dist [--signing-key] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]
fetch-mimalloc-source SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]
build-mimalloc-object SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]

- 0
ENV=CTEST_PARALLEL_LEVEL=3 test-dist
make-dist [--signing-key] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
fetch-mimalloc-source SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
build-mimalloc-object SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [static] [-DMVC_SOURCE_REPOSITORY=] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static] [--target] [moon-version-check] [manpage] [changelog] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
make-dist [build/static] [build/dist] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
ctest [--preset] [static] [-j] [3] [-R] [^baseline-cpu\.] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
test-dist [build/dist] [build/static] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

ctest fails
ENV=CTEST_PARALLEL_LEVEL=3 test-dist
make-dist [--signing-key] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
fetch-mimalloc-source SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
build-mimalloc-object SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [static] [-DMVC_SOURCE_REPOSITORY=] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static] [--target] [moon-version-check] [manpage] [changelog] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
make-dist [build/static] [build/dist] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
ctest [--preset] [static] [-j] [3] [-R] [^baseline-cpu\.] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
ENV=CTEST_PARALLEL_LEVEL=3 test-dist ARCH=aarch64
make-dist [--signing-key] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
fetch-mimalloc-source SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [dist] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
build-mimalloc-object SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [static-aarch64] [-DMVC_SOURCE_REPOSITORY=] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static-aarch64] [--target] [moon-version-check] [manpage] [changelog] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
make-dist [build/static-aarch64] [build/dist] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [static-aarch64] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-ctest [build/static-aarch64] [--preset] [static-aarch64] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
check-reproducible [--arch] [aarch64] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
test-dist [build/dist] [build/static-aarch64] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
package SOURCE_REPOSITORY=https://example.org/r
install-deps [package] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r]
dpkg-buildpackage [--build=binary] [--no-sign] [--build-profiles=nocheck] [--buildinfo-option=-ubuild/package] [--buildinfo-file=build/package/moon-version-check.buildinfo] [--changes-option=-ubuild/package] [--changes-file=build/package/moon-version-check.changes] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[https://example.org/r] DEB_BUILD_OPTIONS=[nocheck ] MVC_PACKAGE_DIR=[build/package]

- 0
ENV=DEB_BUILD_OPTIONS=parallel=2 package ARCH=aarch64
install-deps [package] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] DEB_BUILD_OPTIONS=[parallel=2]
dpkg-buildpackage [--build=binary] [--no-sign] [--build-profiles=nocheck] [--host-arch=arm64] [--buildinfo-option=-ubuild/package-arm64] [--buildinfo-file=build/package-arm64/moon-version-check.buildinfo] [--changes-option=-ubuild/package-arm64] [--changes-file=build/package-arm64/moon-version-check.changes] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] DEB_BUILD_OPTIONS=[nocheck parallel=2] MVC_PACKAGE_DIR=[build/package-arm64]

- 0
test-package ARCH=aarch64
install-deps [package-test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [package] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
dpkg-buildpackage [--build=binary] [--no-sign] [--build-profiles=nocheck] [--host-arch=arm64] [--buildinfo-option=-ubuild/package-arm64] [--buildinfo-file=build/package-arm64/moon-version-check.buildinfo] [--changes-option=-ubuild/package-arm64] [--changes-file=build/package-arm64/moon-version-check.changes] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] DEB_BUILD_OPTIONS=[nocheck ] MVC_PACKAGE_DIR=[build/package-arm64]
test-package [build/package-arm64] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[aarch64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

dpkg-buildpackage fails
test-package
install-deps [package-test] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [package] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
dpkg-buildpackage [--build=binary] [--no-sign] [--build-profiles=nocheck] [--buildinfo-option=-ubuild/package] [--buildinfo-file=build/package/moon-version-check.buildinfo] [--changes-option=-ubuild/package] [--changes-file=build/package/moon-version-check.changes] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[] DEB_BUILD_OPTIONS=[nocheck ] MVC_PACKAGE_DIR=[build/package]

- 0
repository SIGNING_KEY=/k
install-deps [repository] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]
install-deps [package] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]
dpkg-buildpackage [--build=binary] [--no-sign] [--build-profiles=nocheck] [--buildinfo-option=-ubuild/package] [--buildinfo-file=build/package/moon-version-check.buildinfo] [--changes-option=-ubuild/package] [--changes-file=build/package/moon-version-check.changes] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[] DEB_BUILD_OPTIONS=[nocheck ] MVC_PACKAGE_DIR=[build/package]
make-repository [build/repository] [build/package/moon-version-check_1_amd64.deb] [build/package-arm64/moon-version-check_1_arm64.deb] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SIGNING_KEY=[/k] SOURCE_REPOSITORY=[]

- 0
fuzz FUZZ_SECONDS=7
install-deps [dev] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [fuzz] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [fuzz] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
run-fuzzers [build/fuzz] [7] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
bench BENCH_ROUNDS=4
install-deps [dev] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [bench] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [bench] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
bench [4] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
lint
install-deps [dev] SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
install-deps [test] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--build] [--preset] [default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [fuzz] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
cmake [--preset] [bench] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
lint [build/default] SOURCE_DATE_EPOCH=[1700000123] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]

- 0
mimalloc-object ARCH=aarch64
build-mimalloc-object SOURCE_DATE_EPOCH=[0] PRESET=[default] ARCH=[x86_64] PREFIX=[/usr/local] SOURCE_REPOSITORY=[]
CASES

# make repository writes the repository anew: nothing of an older one
# stays.
mkdir -p "$tree/build/repository/pool"
: >"$tree/build/repository/pool/old.deb"
run_make - "repository SIGNING_KEY=/k"
[ "$status" -eq 0 ] && [ ! -e "$tree/build/repository" ] ||
  fail "make repository: status $status, and the older repository stays: $(ls -R "$tree/build/repository" 2>&1)"

# make clean removes build/ and nothing else.
run_make - clean
[ "$status" -eq 0 ] && [ ! -e "$tree/build" ] && [ -e "$tree/Makefile" ] && [ ! -s "$log" ] ||
  fail "make clean: status $status, $(ls -A "$tree"): $(cat "$work/err" "$log")"
echo "make recipes test: passed"
