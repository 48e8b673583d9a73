#!/bin/sh
# install-deps on a machine that lacks every package: run by a user without
# the right to install (no sudo, or a sudo that refuses), each mode names
# what its targets need, no more, and every command to run as root, in
# order; it exits non-zero and neither updates nor installs anything. Where
# it may install (root, or a sudo that lets the user), it updates apt's
# lists and installs the same names.
#   install_deps_test.sh INSTALL_DEPS
set -eu
install_deps=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-deps test: $*" >&2; exit 1; }
. "$(dirname "$0")/../scripts/setup/root-commands.sh"

# The real tools it uses, linked, and fakes of those that would look at or
# change the machine; only the fakes are the test's own files to change.
mkdir "$work/bin" "$work/sudo-refuses" "$work/sudo-lets"
for tool in grep sed tr head uname cat mktemp rm dirname sort awk; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\necho "${FAKE_UID:-1000}"\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/dpkg"
printf '#!/bin/sh\necho "apt-get $*" >>"%s/apt-calls"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$work/sudo-refuses/sudo"
printf '#!/bin/sh\n[ "$1" != -n ] || shift\n[ "$1" != true ] || exit 0\nexec "$@"\n' >"$work/sudo-lets/sudo"
chmod +x "$work/bin/id" "$work/bin/dpkg-query" \
  "$work/bin/dpkg" "$work/bin/apt-get" "$work/sudo-refuses/sudo" "$work/sudo-lets/sudo"

# Runs install-deps with ARGUMENTS (the environment set before it), standard
# input not a terminal; its status, output and apt's calls are left in $work.
run_install_deps() {
  rm -f "$work/apt-calls"
  status=0
  env PATH="${FAKE_PATH:-$work/bin}" "$install_deps" "$@" \
    </dev/null >"$work/out" 2>"$work/err" || status=$?
}

# Runs MODE without the right to install, checks what it says, and leaves the
# names of the packages it would install in $work/names.
refused_mode() {
  mode=$1
  run_install_deps $mode
  [ "$status" -eq 1 ] || fail "mode '$mode': exit status $status without the right to install"
  [ ! -s "$work/out" ] || fail "mode '$mode': standard output: $(cat "$work/out")"
  [ ! -e "$work/apt-calls" ] || fail "mode '$mode': apt-get was called: $(cat "$work/apt-calls")"
  ! grep -q 'installing' "$work/err" || fail "mode '$mode': it says it is installing: $(cat "$work/err")"
  root_commands_in <"$work/err" >"$work/lines"
  [ "$(tail -n 2 "$work/lines" | head -n 1)" = "apt-get update" ] ||
    fail "mode '$mode': apt's lists are not updated before the install: $(cat "$work/err")"
  install=$(tail -n 1 "$work/lines")
  case $install in
    "apt-get install --no-install-recommends "*) ;;
    *) fail "mode '$mode': the last line is not the install: $(cat "$work/err")" ;;
  esac
  printf '%s\n' "${install#apt-get install --no-install-recommends }" | tr ' ' '\n' >"$work/names"
  [ -z "$(sort "$work/names" | uniq -d)" ] || fail "mode '$mode': a package named twice: $install"
}

# What each mode must name, and what it must not: each target's own tools,
# not those of a target it does not serve.
while read -r mode needs needs_not; do
  [ "$mode" != - ] || mode=""
  refused_mode "$mode"
  for package in $(printf '%s' "$needs" | tr , ' '); do
    grep -qx "$package" "$work/names" || fail "mode '$mode' names no $package: $(tr "\n" " " <"$work/names")"
  done
  for package in $(printf '%s' "$needs_not" | tr , ' '); do
    ! grep -qx "$package" "$work/names" || fail "mode '$mode' names $package"
  done
done <<MODES
-            g++,cmake,ninja-build,libmimalloc-dev,libiberty-dev   libgtest-dev,lintian,strace,file
run          g++,cmake,ninja-build,libmimalloc-dev,libiberty-dev   libgtest-dev,lintian,strace,file
test         g++,libgtest-dev,libgmock-dev,nlohmann-json3-dev,python3-jsonschema,jq,strace,minisign,curl   lintian,dpkg-dev
package      g++,dpkg-dev,git,file,python3                         lintian,libgtest-dev
package-test g++,dpkg-dev,file,lintian,python3-jsonschema,man-db   libgtest-dev,valgrind
dist         g++,libgtest-dev,libgmock-dev,jq,strace,busybox-static,curl   lintian,valgrind
dev          g++,libgtest-dev,file,lintian,busybox-static,valgrind,libclang-rt-dev,clang-tidy,shellcheck   -
MODES

# Only a package that dpkg has fully installed counts: one half-installed,
# unpacked but not set up, or removed with its settings kept is missing;
# one held is there.
mkdir "$work/partly"
cat >"$work/partly/dpkg-query" <<'FAKE'
#!/bin/sh
for package; do :; done
case $package in
  cmake) printf 'install reinstreq half-installed' ;;
  ninja-build) printf 'install ok unpacked' ;;
  make) printf 'deinstall ok config-files' ;;
  g++) printf 'hold ok installed' ;;
  *) printf 'install ok installed' ;;
esac
FAKE
chmod +x "$work/partly/dpkg-query"
FAKE_PATH="$work/partly:$work/bin" refused_mode run
[ "$(sort "$work/names" | tr '\n' ' ')" = "cmake make ninja-build " ] ||
  fail "packages dpkg has not fully installed: missing $(tr '\n' ' ' <"$work/names")"

# A sudo that the user may not use changes nothing: the same lines.
FAKE_PATH="$work/sudo-refuses:$work/bin" refused_mode test
grep -qx strace "$work/names" || fail "a refusing sudo: no lines to run as root: $(cat "$work/err")"

# Another architecture is added to dpkg's list first.
ARCH=aarch64 refused_mode dist
[ "$(head -n 1 "$work/lines")" = "dpkg --add-architecture arm64" ] ||
  fail "the architecture is not added first: $(cat "$work/lines")"
grep -qx 'libiberty-dev:arm64' "$work/names" || fail "no target libraries: $(tr "\n" " " <"$work/names")"

# With the right to install, through sudo or as root: apt's lists, then the
# packages, and no lines for root.
for way in sudo root; do
  if [ "$way" = sudo ]; then
    FAKE_PATH="$work/sudo-lets:$work/bin" run_install_deps package
  else
    FAKE_UID=0 run_install_deps package
  fi
  [ "$status" -eq 0 ] || fail "as $way: exit status $status: $(cat "$work/err")"
  [ -z "$(root_commands_in <"$work/err")" ] || fail "as $way: lines for root: $(cat "$work/err")"
  [ "$(head -n 1 "$work/apt-calls")" = "apt-get update -qq" ] ||
    fail "as $way: apt's lists are not updated first: $(cat "$work/apt-calls" 2>/dev/null)"
  tail -n 1 "$work/apt-calls" | grep -q '^apt-get install .* dpkg-dev git file python3$' ||
    fail "as $way: not installed: $(cat "$work/apt-calls")"
done
echo "install-deps test: passed"
