#!/bin/sh
# Installs the build in BUILD_DIR under a temporary prefix as make install
# does, runs the installed executable against a fake moon (under
# MVC_TEST_EMULATOR, the emulator of a cross build, when set), and
# uninstalls it.
set -eu
build_dir=$1
prefix=$(mktemp -d)
fake_bin=""
trap 'rm -rf "$prefix" ${fake_bin:+"$fake_bin"}' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
. "$(dirname "$0")/../scripts/checks.sh"

scripts=$(dirname "$0")/../scripts

# A prefix on PATH gets no PATH hint.
PATH="$prefix/bin:/usr/bin:/bin" cmake --install "$build_dir" --prefix "$prefix" >"$prefix.log"
! grep -q 'is not on PATH' "$prefix.log" || fail "a PATH hint with the prefix on PATH"
# A staged install is for a package, whose PATH is not this one.
staged=$(mktemp -d)
DESTDIR=$staged PATH="/usr/bin:/bin" cmake --install "$build_dir" --prefix /opt/mvc >"$prefix.log"
rm -rf "$staged"
! grep -q 'is not on PATH' "$prefix.log" || fail "a PATH hint for a staged install"
# The hint names the folder the executable goes to, whatever it is called.
hint_for() {
  PATH=$1 cmake -DCMAKE_INSTALL_PREFIX=/opt/mvc -DMVC_INSTALL_BINDIR=sbin \
    -P "$(dirname "$0")/../cmake/path-hint.cmake" >"$prefix.log" 2>&1
}
hint_for "/usr/bin:/bin"
grep -qF 'export PATH="/opt/mvc/sbin:$PATH"' "$prefix.log" ||
  fail "no PATH hint for another bin folder: $(cat "$prefix.log")"
hint_for "/usr/bin:/opt/mvc/sbin:/bin"
! grep -q 'is not on PATH' "$prefix.log" || fail "a PATH hint with another bin folder on PATH"
# A prefix off PATH gets a hint with the line that puts it there, last. This
# install is the one that the rest checks and then uninstalls.
rm -rf "${prefix:?}"/*
hint="export PATH=\"$prefix/bin:\$PATH\""
PATH="/usr/bin:/bin" "$scripts/install" "$build_dir" "$prefix" >"$prefix.log"
[ "$(tail -n 1 "$prefix.log")" = "  $hint" ] || fail "the PATH hint is not last: $(cat "$prefix.log")"
rm -f "$prefix.log"
# shellcheck disable=SC2154 # from checks.sh
for file in $installed_files; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
[ -x "$prefix/bin/moon-version-check" ] || fail "the executable is not executable"
# The unwinder is built in: no run loads libgcc_s.
! readelf -dW "$prefix/bin/moon-version-check" | grep -q 'NEEDED.*libgcc_s' ||
  fail "the executable needs libgcc_s"

fake_bin=$(mktemp -d)
fake_moon "$fake_bin" "moon 1.2.3"
# shellcheck disable=SC2086
expect_report 0 "moon 1.2.3" env -i PATH="$fake_bin" MOONBIT_CHECK_MIN=1.2.3 \
  ${MVC_TEST_EMULATOR:-} "$prefix/bin/moon-version-check"
MANPATH="$prefix/share/man" man -w moon-version-check >/dev/null ||
  fail "man does not find the installed page"

# Uninstalling leaves no file behind, nor a folder of the program's own.
"$scripts/uninstall" "$build_dir" >/dev/null
left=$(find "$prefix" -type f -o -name moon-version-check)
[ -z "$left" ] || fail "uninstall left $left"

# A prefix this user cannot write to is refused with the line that works.
refused_as() {
  status=0
  "$@" "$scripts/install" "$build_dir" /usr/lib/mvc-install-test/prefix >/dev/null 2>"$prefix.log" || status=$?
  [ "$status" -ne 0 ] && grep -qF 'make install PREFIX=$HOME/.local' "$prefix.log" &&
    [ ! -e /usr/lib/mvc-install-test ]
}
if [ "$(id -u)" -ne 0 ]; then
  refused_as env || fail "an unwritable prefix: $(cat "$prefix.log")"
elif command -v setpriv >/dev/null 2>&1; then
  refused_as setpriv --reuid=65534 --regid=65534 --clear-groups ||
    fail "an unwritable prefix: $(cat "$prefix.log")"
fi
rm -f "$prefix.log"
echo "install test: passed"
