#!/bin/sh
# install-deps run by a user who is not root and has no sudo, on a machine
# that lacks packages: for every mode it names them and every command to run
# as root, in order, exits non-zero, and neither updates nor installs
# anything.
#   install_deps_test.sh INSTALL_DEPS
set -eu
install_deps=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-deps test: $*" >&2; exit 1; }

mkdir "$work/bin"
for tool in grep sed tr head uname cat mktemp rm dirname sort; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho arm64\n' >"$work/bin/dpkg-architecture"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/dpkg"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-calls"\n' "$work" >"$work/bin/apt-get"
chmod +x "$work/bin/"*

# Runs install-deps with MODE (and the environment before it), and checks
# what it says; its lines to run as root are left in $work/lines.
run_mode() {
  mode=$1
  shift
  status=0
  env PATH="$work/bin" "$@" "$install_deps" $mode >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -ne 0 ] || fail "mode '$mode': exit status 0 without the right to install"
  [ ! -s "$work/out" ] || fail "mode '$mode': standard output: $(cat "$work/out")"
  [ ! -e "$work/apt-calls" ] || fail "mode '$mode': apt-get was called: $(cat "$work/apt-calls")"
  ! grep -q 'installing' "$work/err" || fail "mode '$mode': it says it is installing: $(cat "$work/err")"
  sed -n 's/^  //p' "$work/err" >"$work/lines"
  [ "$(tail -n 2 "$work/lines" | head -n 1)" = "apt-get update" ] ||
    fail "mode '$mode': apt's lists are not updated before the install: $(cat "$work/err")"
  install=$(tail -n 1 "$work/lines")
  case $install in
    "apt-get install --no-install-recommends "*) ;;
    *) fail "mode '$mode': the last line is not the install: $(cat "$work/err")" ;;
  esac
  names=$(printf '%s\n' "${install#apt-get install --no-install-recommends }" | tr ' ' '\n')
  [ -z "$(printf '%s\n' "$names" | sort | uniq -d)" ] ||
    fail "mode '$mode': a package named twice: $install"
}
for mode in "" test package package-test dist dev; do
  run_mode "$mode"
done
# Each mode asks for what its targets need, no more.
run_mode ""
! grep -qE 'libgtest-dev|lintian|strace' "$work/lines" || fail "make run's mode asks for the tests' packages"
run_mode package
! grep -q lintian "$work/lines" || fail "make package's mode asks for lintian"
run_mode dev
grep -q ' libclang-rt-dev' "$work/lines" || fail "dev asks for no clang runtime: $(cat "$work/lines")"
# Another architecture is added to dpkg's list first.
run_mode dist ARCH=aarch64
[ "$(head -n 1 "$work/lines")" = "dpkg --add-architecture arm64" ] ||
  fail "the architecture is not added first: $(cat "$work/lines")"
grep -q ' libiberty-dev:arm64' "$work/lines" || fail "no target libraries: $(cat "$work/lines")"
echo "install-deps test: passed"
