#!/bin/sh
# install-deps on a machine that lacks every package: run by a user without
# the right to install (no sudo, or a sudo that refuses), each mode names
# the build profiles of its targets and every command to run as root, in
# order, the source tree quoted as the shell reads it; it exits non-zero
# and neither updates nor installs anything. The packages that a mode's
# profiles bring, as dpkg reads debian/control, are what its targets need,
# no more. Where it may install (root, or a sudo that lets the user), it
# updates apt's lists and installs the same.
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
mkdir "$work/bin" "$work/sudo-refuses" "$work/sudo-lets" "$work/checks" "$work/admin"
: >"$work/admin/status"
for tool in grep sed tr head uname cat mktemp rm dirname sort awk cut; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/sh\necho "${FAKE_UID:-1000}"\n' >"$work/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/dpkg"
printf '#!/bin/sh\nfor a; do printf "[%%s]" "$a"; done >>"%s/apt-calls"\necho >>"%s/apt-calls"\n' \
  "$work" "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$work/sudo-refuses/sudo"
printf '#!/bin/sh\n[ "$1" != -n ] || shift\n[ "$1" != true ] || exit 0\nexec "$@"\n' >"$work/sudo-lets/sudo"
# dpkg-checkbuilddeps as dpkg-dev's: FAKE_UNMET is what it finds missing.
printf '#!/bin/sh\n[ -z "$FAKE_UNMET" ] && exit 0\necho "dpkg-checkbuilddeps: error: Unmet build dependencies: $FAKE_UNMET" >&2\nexit 1\n' \
  >"$work/checks/dpkg-checkbuilddeps"
chmod +x "$work/bin/id" "$work/bin/dpkg-query" "$work/bin/dpkg" "$work/bin/apt-get" \
  "$work/sudo-refuses/sudo" "$work/sudo-lets/sudo" "$work/checks/dpkg-checkbuilddeps"

# Runs install-deps with ARGUMENTS (the environment set before it), standard
# input not a terminal; its status, output and apt's calls are left in $work.
run_install_deps() {
  rm -f "$work/apt-calls"
  status=0
  env PATH="${FAKE_PATH:-$work/bin}" "$install_deps" "$@" \
    </dev/null >"$work/out" 2>"$work/err" || status=$?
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
  env PATH="$work/bin" "$shell" -c "$build_dep" || fail "mode '$mode': its line does not run: $build_dep"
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
while read -r mode needs needs_not; do
  [ "$mode" != - ] || mode=""
  refused_mode "$mode"
  for package in $(printf '%s' "$needs" | tr , ' '); do
    grep -qx "$package" "$work/names" || fail "mode '$mode' brings no $package: $(tr "\n" " " <"$work/names")"
  done
  for package in $(printf '%s' "$needs_not" | tr , ' '); do
    ! grep -qx "$package" "$work/names" || fail "mode '$mode' brings $package"
  done
done <<MODES
-            build-essential,cmake,ninja-build,libmimalloc-dev,libiberty-dev   libgtest-dev,lintian,strace
run          build-essential,cmake,ninja-build,libmimalloc-dev,libiberty-dev   libgtest-dev,lintian,strace
test         build-essential,libgtest-dev,libgmock-dev,nlohmann-json3-dev,python3-jsonschema,jq,strace,minisign,curl,licensecheck   lintian,busybox-static
package      build-essential,debhelper-compat,dpkg-dev,git,python3             lintian,libgtest-dev
package-test build-essential,debhelper-compat,lintian,python3-debian,python3-jsonschema,man-db   libgtest-dev,valgrind
repository   build-essential,debhelper-compat,reprepro,gnupg,debootstrap   lintian,libgtest-dev
dist         build-essential,libgtest-dev,libgmock-dev,jq,strace,busybox-static,curl,qemu-user-static,diffoscope-minimal   lintian,valgrind
dev          build-essential,libgtest-dev,lintian,reprepro,busybox-static,valgrind,libclang-rt-dev,clang-tidy,shellcheck   -
MODES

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
cat >"$work/partly/dpkg-query" <<'FAKE'
#!/bin/sh
for package; do :; done
case $package in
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

# The package of another architecture: its build dependencies are the
# target's, through multiarch, and the cross compiler is named for it.
ARCH=aarch64 refused_mode package
[ "$(head -n 1 "$work/lines")" = "dpkg --add-architecture arm64" ] ||
  fail "the package's architecture is not added first: $(cat "$work/lines")"
grep -q '^apt-get build-dep .* -a arm64 ' "$work/lines" ||
  fail "the build dependencies are not the target's: $(cat "$work/lines")"
[ "$(tail -n 1 "$work/lines")" = "apt-get install --no-install-recommends g++-aarch64-linux-gnu" ] ||
  fail "not the cross compiler alone: $(cat "$work/lines")"

# With the right to install, through sudo or as root: apt's lists, then the
# build dependencies, and no lines for root.
for way in sudo root; do
  if [ "$way" = sudo ]; then
    FAKE_PATH="$work/sudo-lets:$work/bin" run_install_deps package
  else
    FAKE_UID=0 run_install_deps package
  fi
  [ "$status" -eq 0 ] || fail "as $way: exit status $status: $(cat "$work/err")"
  [ -z "$(root_commands_in <"$work/err")" ] || fail "as $way: lines for root: $(cat "$work/err")"
  [ "$(head -n 1 "$work/apt-calls")" = "[update][-qq]" ] ||
    fail "as $way: apt's lists are not updated first: $(cat "$work/apt-calls" 2>/dev/null)"
  [ "$(tail -n 1 "$work/apt-calls")" = \
    "$(printf '[%s]' build-dep -y -q --no-install-recommends -P nocheck "$tree")" ] ||
    fail "as $way: not installed: $(cat "$work/apt-calls")"
done
echo "install-deps test: passed"
