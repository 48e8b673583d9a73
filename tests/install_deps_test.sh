#!/bin/sh
# install-deps on a machine that lacks every package: run by a user without
# the right to install (no sudo, or a sudo that refuses), each mode names
# the build profiles of its targets and every command to run as root, in
# order, the source tree quoted as the shell reads it; it exits non-zero
# and neither updates nor installs anything. The packages that a mode's
# profiles bring, as dpkg reads debian/control, are what its targets need,
# no more. Where it may install (root, or a sudo that lets the user), it
# updates apt's lists and installs the same, and fails, in one line naming
# the step and its status, when a step fails or leaves something missing;
# without a terminal, sudo is only ever run as `sudo -n`; at one, it asks
# for the password once; root runs no sudo. dpkg-checkbuilddeps is asked
# for the profiles written here.
#   install_deps_test.sh SOURCE_DIR
set -eu
source_dir=$1
# The architecture is the machine's own but where a case names another: a
# run of the suite for a cross build has ARCH in its environment.
unset ARCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-deps test: $*" >&2; exit 1; }
. "$source_dir/scripts/setup/root-commands.sh"

# A copy of the tree's parts that install-deps reads, at a path that a
# shell must be given quoted.
tree="$work/a tree's \$HOME"
mkdir -p "$tree/scripts/setup" "$tree/scripts/release" "$tree/cmake" "$tree/debian"
for file in scripts/setup/install-deps scripts/setup/root-commands.sh scripts/release/arch \
            cmake/architectures.tsv debian/control; do
  cp "$source_dir/$file" "$tree/$file"
done
install_deps=$tree/scripts/setup/install-deps

# The real tools it uses, linked, and fakes of those that would look at or
# change the machine; only the fakes are the test's own files to change.
# No dpkg-checkbuilddeps: dpkg-dev is missing too.
mkdir "$work/bin" "$work/sudo-refuses" "$work/sudo-lets" "$work/sudo-watch" "$work/checks" \
  "$work/real-checks" "$work/late" "$work/admin"
: >"$work/admin/status"
for tool in grep sed tr head uname cat mktemp rm dirname sort awk cut env ln; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\necho "${FAKE_UID:-1000}"\n' >"$work/bin/id"
# Nothing is installed until apt-get install has run.
printf '#!/bin/sh\n[ -e "%s/installed-install" ] || exit 1\nprintf "install ok installed"\n' \
  "$work" >"$work/bin/dpkg-query"
# dpkg knows no other architecture; adding one is a call written down.
cat >"$work/bin/dpkg" <<FAKE
#!/bin/sh
[ "\$1" != --add-architecture ] || { printf 'dpkg[%s][%s]\n' "\$1" "\$2" >>"$work/apt-calls"; }
exit 0
FAKE
# apt-get writes down each call and the frontend it was given, fails at
# the step named in apt-fails with status 100, and otherwise brings what
# it was asked for, dpkg-dev with the build dependencies, unless apt-lies
# is there. Files, not the environment, which sudo does not pass on.
cat >"$work/bin/apt-get" <<FAKE
#!/bin/sh
{ for a; do printf '[%s]' "\$a"; done; echo "\${DEBIAN_FRONTEND:+ with \$DEBIAN_FRONTEND}"; } >>"$work/apt-calls"
[ "\$1" != "\$(cat "$work/apt-fails" 2>/dev/null)" ] || exit 100
[ ! -e "$work/apt-lies" ] || exit 0
: >"$work/installed-\$1"
[ "\$1" != build-dep ] || ln -sf "$work/checks/dpkg-checkbuilddeps" "$work/late/"
FAKE
# sudo as it is for a user who needs a password: -n refuses, and any other
# call would wait for one.
cat >"$work/sudo-refuses/sudo" <<FAKE
#!/bin/sh
printf '%s\n' "\$*" >>"$work/sudo-calls"
[ "\$1" = -n ] || echo "sudo: it asks for a password" >&2
echo "sudo: a password is required" >&2
exit 1
FAKE
# sudo as it is for a user who may use it without a password: it resets
# the environment, and without -n and without a terminal it would ask.
cat >"$work/sudo-lets/sudo" <<FAKE
#!/bin/sh
printf '%s\n' "\$*" >>"$work/sudo-calls"
if [ "\$1" = -n ]; then
  shift
elif [ ! -t 0 ]; then
  echo "sudo: it asks for a password, and no terminal is there to read it" >&2
  exit 1
fi
[ "\$1" != true ] || exit 0
exec env -i PATH="\$PATH" "\$@"
FAKE
# sudo that root must not call.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/sudo-calls"\nexit 1\n' "$work" >"$work/sudo-watch/sudo"
# dpkg-checkbuilddeps as dpkg-dev's: FAKE_UNMET is what it finds missing
# until apt-get build-dep has run; FAKE_CHECKS_FAIL, a failure that is not
# a list; each call written down.
cat >"$work/checks/dpkg-checkbuilddeps" <<FAKE
#!/bin/sh
printf '%s\n' "\$*" >>"$work/checks-calls"
if [ -n "\${FAKE_CHECKS_FAIL:-}" ]; then
  echo "dpkg-checkbuilddeps: error: cannot read debian/control" >&2
  exit 25
fi
[ -e "$work/installed-build-dep" ] || [ -z "\${FAKE_UNMET:-}" ] && exit 0
echo "dpkg-checkbuilddeps: error: Unmet build dependencies: \$FAKE_UNMET" >&2
exit 1
FAKE
# dpkg-dev's own, on a machine that has nothing installed.
real_checks=$(command -v dpkg-checkbuilddeps)
cat >"$work/real-checks/dpkg-checkbuilddeps" <<FAKE
#!/bin/sh
printf '%s\n' "\$*" >>"$work/checks-calls"
PATH=/usr/bin:/bin exec "$real_checks" --admindir="$work/admin" "\$@"
FAKE
chmod +x "$work/bin/id" "$work/bin/dpkg-query" "$work/bin/dpkg" "$work/bin/apt-get" \
  "$work/sudo-refuses/sudo" "$work/sudo-lets/sudo" "$work/sudo-watch/sudo" \
  "$work/checks/dpkg-checkbuilddeps" "$work/real-checks/dpkg-checkbuilddeps"

# Runs install-deps with ARGUMENTS (the environment set before it), standard
# input not a terminal; its status, output and the calls of apt, sudo and
# dpkg-checkbuilddeps are left in $work.
run_install_deps() {
  rm -f "$work/apt-calls" "$work/sudo-calls" "$work/checks-calls" "$work"/installed-* "$work/late"/*
  status=0
  env -u DEBIAN_FRONTEND PATH="${FAKE_PATH:-$work/bin}:$work/late" "$install_deps" "$@" \
    </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ ! -e "$work/sudo-calls" ] || ! grep -v '^-n ' "$work/sudo-calls" >/dev/null ||
    fail "'$*': sudo run without -n and without a terminal: $(cat "$work/sudo-calls")"
}

# The names of the packages that apt-get build-dep LINE (as root is told
# it) installs, as dpkg itself reads debian/control on a machine that has
# none: one a line, in $work/names.
names_of() {
  profiles=$(printf '%s\n' "$1" | sed -n 's/.* -P \([^ ]*\) .*/\1/p')
  said=$(LC_ALL=C dpkg-checkbuilddeps --admindir="$work/admin" ${profiles:+-P "$profiles"} \
    "$source_dir/debian/control" 2>&1) && fail "dpkg finds every build dependency met"
  printf '%s\n' "$said" | sed -n 's/.*[Uu]nmet build dependencies: //p' | sed 's/ *([^)]*)//g; s/:native//g; s/:any//g' |
    tr ' ' '\n' | sed '/^$/d' >"$work/names"
}

# Runs MODE without the right to install, checks what it says, and leaves
# the lines for root in $work/lines and the names of the packages that
# its build-dep line installs in $work/names.
refused_mode() {
  mode=$1
  run_install_deps $mode
  [ "$status" -eq 1 ] || fail "mode '$mode': exit status $status without the right to install"
  [ ! -s "$work/out" ] || fail "mode '$mode': standard output: $(cat "$work/out")"
  [ ! -e "$work/apt-calls" ] || fail "mode '$mode': apt-get was called: $(cat "$work/apt-calls")"
  ! grep -q 'installing' "$work/err" || fail "mode '$mode': it says it is installing: $(cat "$work/err")"
  root_commands_in <"$work/err" >"$work/lines"
  [ "$(grep -n . "$work/lines" | grep ':apt-get update$' | cut -d: -f1)" -lt \
    "$(grep -n . "$work/lines" | grep ':apt-get build-dep ' | cut -d: -f1)" ] ||
    fail "mode '$mode': apt's lists are not updated before build-dep: $(cat "$work/err")"
  build_dep=$(grep '^apt-get build-dep ' "$work/lines")
  # The line, run by a shell, gives apt the tree's path whole.
  shell=$(command -v sh)
  env -u DEBIAN_FRONTEND PATH="$work/bin" "$shell" -c "$build_dep" || fail "mode '$mode': its line does not run: $build_dep"
  profiles=$(printf '%s\n' "$build_dep" | sed -n 's/.* -P \([^ ]*\) .*/\1/p')
  host=$(printf '%s\n' "$build_dep" | sed -n 's/.* -a \([^ ]*\) .*/\1/p')
  [ "$(tail -n 1 "$work/apt-calls")" = "$(printf '[%s]' build-dep --no-install-recommends \
      ${host:+-a "$host"} ${profiles:+-P "$profiles"} "$tree")" ] ||
    fail "mode '$mode': apt is given $(cat "$work/apt-calls") by $build_dep"
  rm -f "$work/apt-calls"
  names_of "$build_dep"
}

# What each mode must bring, and what it must not: each target's own tools,
# not those of a target it does not serve.
while read -r mode profiles needs needs_not; do
  [ "$mode" != - ] || mode=""
  [ "$profiles" != - ] || profiles=""
  want_profiles=$profiles
  FAKE_PATH="$work/real-checks:$work/bin" refused_mode "$mode"
  [ "$profiles" = "$want_profiles" ] ||
    fail "mode '$mode': build-dep is given the profiles '$profiles', not '$want_profiles'"
  [ "$(cat "$work/checks-calls")" = "${want_profiles:+-P $want_profiles }$tree/debian/control" ] ||
    fail "mode '$mode': dpkg-checkbuilddeps is asked $(cat "$work/checks-calls")"
  for package in $(printf '%s' "$needs" | tr , ' '); do
    grep -qx "$package" "$work/names" || fail "mode '$mode' brings no $package: $(tr "\n" " " <"$work/names")"
  done
  for package in $(printf '%s' "$needs_not" | tr , ' '); do
    ! grep -qx "$package" "$work/names" || fail "mode '$mode' brings $package"
  done
done <<MODES
-            nocheck   build-essential,cmake,ninja-build,libmimalloc-dev,libiberty-dev   libgtest-dev,lintian,strace
run          nocheck   build-essential,cmake,ninja-build,libmimalloc-dev,libiberty-dev   libgtest-dev,lintian,strace
test         -         build-essential,libgtest-dev,libgmock-dev,nlohmann-json3-dev,python3-jsonschema,jq,strace,minisign,curl,licensecheck   lintian,busybox-static
package      nocheck   build-essential,debhelper-compat,dpkg-dev,git,python3             lintian,libgtest-dev
package-test nocheck,pkg.moon-version-check.package-test   build-essential,debhelper-compat,lintian,python3-debian,python3-jsonschema,man-db   libgtest-dev,valgrind
repository   nocheck,pkg.moon-version-check.repository   build-essential,debhelper-compat,reprepro,gnupg,debootstrap   lintian,libgtest-dev
dist         pkg.moon-version-check.dist   build-essential,libgtest-dev,libgmock-dev,jq,strace,busybox-static,curl,qemu-user-static,diffoscope-minimal   lintian,valgrind
dev          pkg.moon-version-check.package-test,pkg.moon-version-check.repository,pkg.moon-version-check.dist,pkg.moon-version-check.dev   build-essential,libgtest-dev,lintian,reprepro,busybox-static,valgrind,libclang-rt-dev,clang-tidy,shellcheck   -
MODES

# Without dpkg-dev, all of them are taken as missing, dpkg-dev among them.
refused_mode test
grep -q "missing: debian/control's Build-Depends, dpkg-dev among them$" "$work/err" ||
  fail "without dpkg-dev: $(cat "$work/err")"

# Once dpkg-dev is there, only what it finds missing is named, and a
# machine that has everything is left alone.
FAKE_PATH="$work/checks:$work/bin" FAKE_UNMET="jq strace" refused_mode test
grep -q 'missing: jq strace$' "$work/err" || fail "the missing packages are not named: $(cat "$work/err")"
sed -i 's/Unmet/unmet/' "$work/checks/dpkg-checkbuilddeps"
FAKE_PATH="$work/checks:$work/bin" FAKE_UNMET="jq" refused_mode test
grep -q 'missing: jq$' "$work/err" || fail "dpkg 1.22's wording is not read: $(cat "$work/err")"
FAKE_PATH="$work/checks:$work/bin" FAKE_UNMET="" run_install_deps dev
[ "$status" -eq 0 ] && [ ! -s "$work/err" ] && [ ! -e "$work/apt-calls" ] ||
  fail "with everything there: status $status, $(cat "$work/err" "$work/apt-calls" 2>/dev/null)"

# A sudo that the user may not use changes nothing: the same lines.
FAKE_PATH="$work/sudo-refuses:$work/bin" refused_mode test
grep -qx strace "$work/names" || fail "a refusing sudo: no lines to run as root: $(cat "$work/err")"

# Another architecture is added to dpkg's list first, and its own packages
# installed after the build's; only a package that dpkg has fully installed
# counts: one half-installed, unpacked but not set up, or removed with its
# settings kept is missing; one held is there.
mkdir "$work/partly"
cat >"$work/partly/dpkg-query" <<FAKE
#!/bin/sh
for package; do :; done
[ ! -e "$work/installed-install" ] || { printf 'install ok installed'; exit 0; }
case \$package in
  libiberty-dev:arm64) printf 'install reinstreq half-installed' ;;
  libgtest-dev:arm64) printf 'install ok unpacked' ;;
  libgmock-dev:arm64) printf 'deinstall ok config-files' ;;
  g++-*) printf 'hold ok installed' ;;
  *) printf 'install ok installed' ;;
esac
FAKE
chmod +x "$work/partly/dpkg-query"
ARCH=aarch64 FAKE_PATH="$work/partly:$work/bin" refused_mode dist
[ "$(head -n 1 "$work/lines")" = "dpkg --add-architecture arm64" ] ||
  fail "the architecture is not added first: $(cat "$work/lines")"
[ "$(tail -n 1 "$work/lines")" = \
  "apt-get install --no-install-recommends libiberty-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64" ] ||
  fail "not the target's libraries that dpkg has not fully installed: $(cat "$work/lines")"

# The build dependencies there, the target's libraries are still missing.
ARCH=aarch64 FAKE_PATH="$work/checks:$work/partly:$work/bin" FAKE_UNMET="" run_install_deps dist
root_commands_in <"$work/err" >"$work/lines"
printf '%s\n' "dpkg --add-architecture arm64" "apt-get update" \
  "apt-get install --no-install-recommends libiberty-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64" |
  diff - "$work/lines" >"$work/diff" && [ "$status" -eq 1 ] ||
  fail "the build dependencies there: status $status, $(cat "$work/diff" "$work/err")"

# The package of another architecture: its build dependencies are the
# target's, through multiarch, and the cross compiler is named for it.
ARCH=aarch64 refused_mode package
[ "$(head -n 1 "$work/lines")" = "dpkg --add-architecture arm64" ] ||
  fail "the package's architecture is not added first: $(cat "$work/lines")"
grep -q '^apt-get build-dep .* -a arm64 ' "$work/lines" ||
  fail "the build dependencies are not the target's: $(cat "$work/lines")"
[ "$(tail -n 1 "$work/lines")" = "apt-get install --no-install-recommends g++-aarch64-linux-gnu" ] ||
  fail "not the cross compiler alone: $(cat "$work/lines")"

# With the right to install, through sudo or as root: each case's calls of
# dpkg and apt, in order, as written here, and no lines for root; a step
# that fails, or apt that says it installed what dpkg then finds missing,
# fails in one line naming it.
calls_of() {
  frontend=" with noninteractive"
  case $1 in
    package | lies) printf '[update][-qq]\n[build-dep][-y][-q][--no-install-recommends][-P][nocheck][%s]%s\n' \
        "$tree" "$frontend" ;;
    update) printf '[update][-qq]\n' ;;
    build-dep) printf '[update][-qq]\n[build-dep][-y][-q][--no-install-recommends][%s]%s\n' "$tree" "$frontend" ;;
    cross | install)
      printf 'dpkg[--add-architecture][arm64]\n[update][-qq]\n'
      printf '[build-dep][-y][-q][--no-install-recommends][-P][pkg.moon-version-check.dist][%s]%s\n' "$tree" "$frontend"
      printf '[install][-y][-q][--no-install-recommends][libiberty-dev:arm64][libgtest-dev:arm64][libgmock-dev:arm64]%s\n' \
        "$frontend" ;;
    cross-package)
      printf 'dpkg[--add-architecture][arm64]\n[update][-qq]\n'
      printf '[build-dep][-y][-q][--no-install-recommends][-a][arm64][-P][nocheck][%s]%s\n' "$tree" "$frontend"
      printf '[install][-y][-q][--no-install-recommends][g++-aarch64-linux-gnu]%s\n' "$frontend" ;;
    checks) ;;
  esac
}
while read -r name way mode arch apt_fails want said; do
  [ "$arch" != - ] || arch=""
  [ "$apt_fails" != - ] || apt_fails=""
  case $way in
    sudo) uid=1000 path="$work/sudo-lets:$work/bin" ;;
    root) uid=0 path="$work/sudo-watch:$work/bin" ;;
  esac
  rm -f "$work/apt-lies"
  printf '%s\n' "$apt_fails" >"$work/apt-fails"
  checks_fail=""
  [ "$name" != lies ] || : >"$work/apt-lies"
  if [ "$name" = checks ]; then
    checks_fail=yes
    path="$work/checks:$path"
  fi
  [ "$mode" != dist ] || path="$work/partly:$path"
  FAKE_UID=$uid ARCH=$arch FAKE_CHECKS_FAIL=$checks_fail \
    FAKE_PATH=$path run_install_deps "$mode"
  case=" '$name' ($way, $mode)"
  [ "$status" -eq "$want" ] || fail "$case: exit status $status, not $want: $(cat "$work/err")"
  [ -z "$(root_commands_in <"$work/err")" ] || fail "$case: lines for root: $(cat "$work/err")"
  [ -e "$work/apt-calls" ] || : >"$work/apt-calls"
  calls_of "$name" | diff - "$work/apt-calls" >"$work/diff" 2>&1 ||
    fail "$case: not the calls written here: $(cat "$work/diff")"
  [ "$way" = sudo ] || [ ! -e "$work/sudo-calls" ] || fail "$case: root runs sudo: $(cat "$work/sudo-calls")"
  [ "$way" = root ] || [ -s "$work/sudo-calls" ] || fail "$case: not through sudo"
  if [ "$said" = - ]; then
    [ ! -s "$work/err" ] || fail "$case: it says $(cat "$work/err")"
  else
    [ "$(wc -l <"$work/err")" -eq 1 ] && grep -qF -- "$(printf '%s' "$said" | tr '~' ' ')" "$work/err" ||
      fail "$case: not one line saying '$said': $(cat "$work/err")"
  fi
done <<CASES
package    sudo  package  -        -          0  -
package    root  package  -        -          0  -
cross      root  dist     aarch64  -          0  -
cross-package  sudo  package  aarch64  -      0  -
update     sudo  test     -        update     1  install-deps:~apt-get~update~failed~with~status~100;
build-dep  sudo  test     -        build-dep  1  install-deps:~apt-get~build-dep~failed~with~status~100;
install    root  dist     aarch64  install    1  install-deps:~apt-get~install~failed~with~status~100;
lies       sudo  package  -        -          1  install-deps:~apt-get~ended~well,~but~dpkg~finds~these~still~missing:
checks     root  package  -        -          1  install-deps:~dpkg-checkbuilddeps:~dpkg-checkbuilddeps:~error:~cannot~read
CASES
rm -f "$work/apt-fails"

# At a terminal, a sudo that needs a password is asked for it once, and
# then installs: script(1) gives install-deps a terminal.
mkdir "$work/sudo-asks"
cat >"$work/sudo-asks/sudo" <<FAKE
#!/bin/sh
printf '%s\n' "\$*" >>"$work/sudo-calls"
case \$1 in
  -n) echo "sudo: a password is required" >&2; exit 1 ;;
  -v) [ -t 0 ] && : >"$work/sudo-asked"; exit ;;
esac
[ -e "$work/sudo-asked" ] || exit 1
exec env -i PATH="\$PATH" "\$@"
FAKE
chmod +x "$work/sudo-asks/sudo"
rm -f "$work/apt-calls" "$work/sudo-calls" "$work/checks-calls" "$work"/installed-* "$work/late"/*
status=0
script=$(command -v script)
INSTALL_DEPS=$install_deps OUT=$work/out ERR=$work/err SHELL=$(command -v sh) \
  PATH="$work/sudo-asks:$work/bin:$work/late" "$script" -qec 'exec "$INSTALL_DEPS" package >"$OUT" 2>"$ERR"' /dev/null \
  </dev/null >/dev/null || status=$?
[ "$status" -eq 0 ] || fail "at a terminal: exit status $status: $(cat "$work/err")"
printf '%s\n' "-n true" -v "apt-get update -qq" \
  "env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends -P nocheck $tree" |
  diff - "$work/sudo-calls" >"$work/diff" || fail "at a terminal: not the calls of sudo written here: $(cat "$work/diff")"
echo "install-deps test: passed"
