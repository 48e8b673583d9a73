#!/bin/sh
# install-deps run by a user who is not root and has no sudo, on a machine
# that lacks packages: it names them and the one line to run as root, exits
# non-zero, and neither updates nor installs anything.
#   install_deps_test.sh INSTALL_DEPS
set -eu
install_deps=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-deps test: $*" >&2; exit 1; }

mkdir "$work/bin"
for tool in grep sed tr head uname cat mktemp rm; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-calls"\n' "$work" >"$work/bin/apt-get"
chmod +x "$work/bin/id" "$work/bin/dpkg-query" "$work/bin/apt-get"

status=0
PATH="$work/bin" "$install_deps" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "exit status 0 without the right to install"
[ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
[ ! -e "$work/apt-calls" ] || fail "apt-get was called: $(cat "$work/apt-calls")"
grep -q '^  apt-get install --no-install-recommends .*g++' "$work/err" ||
  fail "no line to run as root: $(cat "$work/err")"
! grep -q 'installing' "$work/err" || fail "it says it is installing: $(cat "$work/err")"
echo "install-deps test: passed"
