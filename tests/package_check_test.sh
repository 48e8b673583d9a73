#!/bin/sh
# The package check (deb-checks.sh's expect_good_deb) passes a good package
# made by hand with dpkg-deb, and refuses each bad one, made from it with one
# thing wrong, with its own message; the answers it is given are written
# here. Its executable is a small one of the test's own, linked as the
# package's must be, which starts the build's.
# With PART/PARTS, it checks the good package and every PARTS-th bad one
# from the PART-th, so that the parts run side by side; with "rules", the
# package that debian/rules builds of a fixture.
#   package_check_test.sh SOURCE_DIR EXECUTABLE [PART/PARTS | rules PROJECT_VERSION]
set -eu
top=$1
real=$2
part=${3:-1/1}
project_version=${4:-}
umask 022
# dpkg-deb would date by it whatever is newer, as in dpkg-buildpackage's
# run of the suite, which sets it to the changelog's time.
unset SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package check test: $*" >&2; exit 1; }
checks_top=$top
. "$top/scripts/check/checks.sh"
. "$top/scripts/package/deb-checks.sh"

architecture=$(dpkg --print-architecture)
version=0.1.0-1~fixture1
built_using="gcc-12 (= 12.2.0-14), libiberty (= 20230104-1)"
commit=4f1e2d3c4b5a69788796a5b4c3d2e1f001122334
epoch=1798200000

# The executables: as the package's must be linked, and each one way wrong;
# each starts TARGET with its own arguments.
#   executable NAME TARGET OPTION...
executable() {
  name=$1 target=$2
  shift 2
  printf '%s\n' '#include <unistd.h>' '#ifdef MIMALLOC' '#include <mimalloc.h>' '#endif' \
    'int main(int argc, char **argv) {' '  (void)argc;' '#ifdef MIMALLOC' '  mi_free(mi_malloc(8));' '#endif' \
    "  execv(\"$(printf '%s' "$target" | sed 's/[\\"]/\\&/g')\", argv);" '  return 127;' '}' >"$work/exe-$name.c"
  cc -o "$work/exe-$name" "$work/exe-$name.c" "$@" || fail "cannot build the executable '$name'"
}
executable good "$real" -g -Wl,-z,now -DMIMALLOC -lmimalloc
executable lazy "$real" -g -Wl,-z,lazy -DMIMALLOC -lmimalloc
executable plain "$real" -g -Wl,-z,now
executable silent /bin/true -g -Wl,-z,now -DMIMALLOC -lmimalloc
cp "$work/exe-good" "$work/exe-stripped"
strip --strip-debug "$work/exe-stripped"
# As dh_strip leaves it: its debugging information split off, a link to it
# kept.
objcopy --only-keep-debug "$work/exe-good" "$work/exe-good.debug"
cp "$work/exe-stripped" "$work/exe-split"
objcopy --add-gnu-debuglink="$work/exe-good.debug" "$work/exe-split"

# The good package's tree, by hand.
good=$work/good-tree
doc=$good/usr/share/doc/moon-version-check
mkdir -p "$good/DEBIAN" "$good/usr/bin" "$good/usr/share/man/man1" "$good/usr/share/moon-version-check" \
  "$doc" "$good/usr/share/lintian/overrides"
cp "$work/exe-good" "$good/usr/bin/moon-version-check"
gzip -9n <"$top/man/moon-version-check.1" >"$good/usr/share/man/man1/moon-version-check.1.gz"
cp "$top/schema/report.schema.json" "$good/usr/share/moon-version-check/"
cp "$top/packaging/debian/lintian-overrides" "$good/usr/share/lintian/overrides/moon-version-check"
printf 'moon-version-check 0.1.0\n' | gzip -9n >"$doc/changelog.gz"
printf '%s\n' "moon-version-check ($version) unstable; urgency=medium" '' '  * First release.' '' \
  ' -- moon-version-check developers <dev@moon-version-check.invalid>  Tue, 22 Dec 2026 12:00:00 +0000' |
  gzip -9n >"$doc/changelog.Debian.gz"
cat >"$work/notices" <<'NOTICES'
Files: libiberty/*
Copyright: 1990-2023 Free Software Foundation, Inc.
License: LGPL-2+
 This library is free software; you can redistribute it and/or modify it
 under the terms of the GNU Library General Public License; write to the
 Free Software Foundation, Inc., 51 Franklin Street, Fifth Floor, Boston,
 MA 02110-1301, USA.
NOTICES
{
  cat <<HEADER
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: moon-version-check
Source: https://example.invalid/moon-version-check commit $commit
Upstream-Contact: moon-version-check developers <dev@moon-version-check.invalid>

Files: *
Copyright: 2026 the moon-version-check authors
License: Expat

License: Expat
 Permission is hereby granted, free of charge.

HEADER
  cat "$work/notices"
} >"$doc/copyright"
depends=$(mkdir -p "$work/shlibs/debian" && cd "$work/shlibs" &&
  printf 'Source: x\n\nPackage: x\nArchitecture: any\n' >debian/control &&
  dpkg-shlibdeps -O "$good/usr/bin/moon-version-check" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
case $depends in *libc6*libmimalloc* | *libmimalloc*libc6*) ;; *) fail "dpkg-shlibdeps derives '$depends'" ;; esac
cat >"$good/DEBIAN/control" <<CONTROL
Package: moon-version-check
Version: $version
Architecture: $architecture
Maintainer: moon-version-check developers <dev@moon-version-check.invalid>
Installed-Size: 800
Depends: $depends
Static-Built-Using: $built_using
Section: devel
Priority: optional
Description: report the installed moon version as JSON and check it against bounds
 A package made by hand for the package check's test.
CONTROL

# lintian, standing in: it says what LINTIAN_SAYS holds of the package it is
# given, which it notes.
mkdir "$work/bin"
printf '%s\n' '#!/bin/sh' "printf '%s\\n' \"\$*\" >>\"$work/lintian-calls\"" \
  '[ -z "${LINTIAN_SAYS:-}" ] || printf "%s\\n" "$LINTIAN_SAYS"' >"$work/bin/lintian"
chmod 755 "$work/bin/lintian"
# The emulator of the machine's own architecture, which a package of that
# architecture does not need.
emulator=$("$top/scripts/release/arch" emulator)
for name in "$emulator" "$emulator-static"; do
  printf '#!/bin/sh\necho "%s: not needed for a package of this machine" >&2\nexit 1\n' "$name" >"$work/bin/$name"
  chmod 755 "$work/bin/$name"
done

# debian/rules, run by dpkg-buildpackage as make package runs it, on a copy
# of debian/ and of what it calls, the build's steps standing in: CMake's
# configuring (noted), build and tests, and an install of the good tree's
# files; and the notices' scripts, which answer with the notices above.
if [ "$part" = rules ]; then
  source=$work/source
  mkdir -p "$source/scripts/setup" "$source/scripts/notices" "$work/steps"
  cp -RL "$top/debian" "$source/debian"
  cp "$top/scripts/setup/debian-release" "$source/scripts/setup/"
  printf '%s\n' '#!/bin/sh' \
    "if [ \"\$1\" = --built-using ]; then echo '$built_using'; else echo '{}'; fi" \
    >"$source/scripts/notices/linked-components"
  printf '%s\n' '#!/bin/sh' \
    "if [ \"\$1\" = --source ]; then echo 'Source: https://example.invalid/moon-version-check commit $commit'; else cat '$work/notices'; fi" \
    >"$source/scripts/notices/write-embedded-copyright"
  for step in dh_auto_clean dh_auto_build dh_auto_test; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/steps/calls"\n' "$step" "$work" >"$work/steps/$step"
  done
  printf '#!/bin/sh\nmkdir -p build/package\necho "dh_auto_configure $*" >>"%s/steps/calls"\necho "$DH_INTERNAL_OPTIONS" >"%s/steps/options"\n' \
    "$work" "$work" >"$work/steps/dh_auto_configure"
  printf '#!/bin/sh\nmkdir -p debian/moon-version-check\ncp -Rp "%s/installed/usr" debian/moon-version-check/\n' \
    "$work" >"$work/steps/dh_auto_install"
  chmod 755 "$work/steps/"* "$source/scripts/notices/"*
  mkdir "$work/installed"
  cp -R "$good/usr" "$work/installed/"
  rm -r "$work/installed/usr/share/lintian" "$work/installed/usr/share/doc/moon-version-check/changelog.Debian.gz"
  chmod -R g+w "$work/installed"
  # As old as a checkout made before the commit: dpkg-deb would date only
  # files newer than SOURCE_DATE_EPOCH by it.
  find "$work/installed" -exec touch -h -d "@$((epoch - 86400))" {} +
  (cd "$source" && PATH="$work/steps:$work/bin:$PATH" SOURCE_DATE_EPOCH=$epoch DEB_BUILD_OPTIONS=nocheck \
    SOURCE_REPOSITORY=https://example.invalid/moon-version-check MVC_PACKAGE_DIR=build/package \
    dpkg-buildpackage --build=binary --no-sign -d --build-profiles=nocheck \
      --buildinfo-option=-ubuild/package --buildinfo-file=build/package/moon-version-check.buildinfo \
      --changes-option=-ubuild/package --changes-file=build/package/moon-version-check.changes) \
    >"$work/build.log" 2>&1 ||
    fail "dpkg-buildpackage failed: $(tail -n 30 "$work/build.log")"
  deb=$(find "$source/build/package" -name 'moon-version-check_*.deb')
  [ -n "$deb" ] || fail "debian/rules left no package in the build folder"
  release=$(. /etc/os-release && printf '%s' "${VERSION_ID:-}")
  [ -n "$project_version" ] || fail "give the project's version, as CMake has it"
  mkdir "$work/root"
  (root=$work/root PATH="$work/bin:$PATH" expect_good_deb "$deb" "$project_version-1${release:+~deb$release}" \
    "$architecture" "$built_using" "$commit" "$work/notices" "$epoch") ||
    fail "the package that debian/rules builds is refused"
  # What the check does not ask of every package: the executable as the
  # build installed it, unstripped; the project's copyright file under the
  # commit's Source; the release's overrides; CMake told to build no tests.
  cmp -s "$work/root/deb/usr/bin/moon-version-check" "$work/exe-good" ||
    fail "the package's executable is not the one the build installed"
  sed '/^Source: /d' "$work/root/deb/usr/share/doc/moon-version-check/copyright" |
    head -n "$(wc -l <"$top/packaging/debian/copyright")" | cmp -s - "$top/packaging/debian/copyright" ||
    fail "the package's copyright file does not start with the project's"
  sed -n 3p "$work/root/deb/usr/share/doc/moon-version-check/copyright" |
    grep -qx "Source: https://example.invalid/moon-version-check commit $commit" ||
    fail "the copyright file's third line is not its Source"
  overrides=$work/root/deb/usr/share/lintian/overrides/moon-version-check
  head -n "$(wc -l <"$top/packaging/debian/lintian-overrides")" "$overrides" |
    cmp -s - "$top/packaging/debian/lintian-overrides" ||
    fail "the package's lintian overrides do not start with the project's"
  # The notices above quote one of the FSF's old addresses, which only the
  # lintian of a later release than 12 flags.
  if [ "$release" = 12 ]; then
    grep -qx 'moon-version-check: unknown-field Static-Built-Using' "$overrides" ||
      fail "Debian 12's package does not override lintian's unknown-field"
    ! grep -q old-fsf-address "$overrides" || fail "Debian 12's package overrides old-fsf-address-in-copyright-file"
  else
    ! grep -q unknown-field "$overrides" || fail "the package overrides unknown-field beyond Debian 12"
    grep -qx 'moon-version-check: old-fsf-address-in-copyright-file' "$overrides" ||
      fail "the package does not override old-fsf-address-in-copyright-file beyond Debian 12"
  fi
  configured="dh_auto_configure -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMVC_WERROR=ON -DBUILD_TESTING=OFF"
  grep -qxF "$configured -DMVC_SOURCE_REPOSITORY=https://example.invalid/moon-version-check" "$work/steps/calls" ||
    fail "CMake is configured otherwise under nocheck: $(grep configure "$work/steps/calls")"
  ! grep -q '^dh_auto_test' "$work/steps/calls" || fail "the tests run under nocheck"
  # debhelper builds in the folder that the notices' scripts read.
  grep -q -- '-O--builddirectory=build/package\( \|$\)' "$work/steps/options" ||
    fail "debhelper builds elsewhere than build/package: $(cat "$work/steps/options")"
  # Without nocheck, CMake builds the tests.
  (cd "$source" && PATH="$work/steps:$PATH" DEB_BUILD_OPTIONS="" SOURCE_REPOSITORY="" \
    make -s -f debian/rules override_dh_auto_configure) >/dev/null
  tail -n 1 "$work/steps/calls" | grep -qxF "${configured%OFF}ON -DMVC_SOURCE_REPOSITORY=" ||
    fail "CMake is configured otherwise without nocheck: $(tail -n 1 "$work/steps/calls")"
  echo "package check test: debian/rules builds a good package"
  exit 0
fi

# Makes the package NAME.deb from a copy of the good tree changed one way
# (the variant NAME), its md5sums written by md5sum and every path dated by
# the epoch, unless the change is to those.
make_variant() {
  tree=$work/$1
  rm -rf "$tree"
  cp -a "$good" "$tree"
  owners=--root-owner-group
  case $1 in
    good) ;;
    package) sed -i 's/^Package: .*/Package: moon-version-checker/' "$tree/DEBIAN/control" ;;
    version) sed -i 's/^Version: .*/Version: 0.1.0-1/' "$tree/DEBIAN/control" ;;
    architecture) sed -i 's/^Architecture: .*/Architecture: all/' "$tree/DEBIAN/control" ;;
    built-using) sed -i 's/^Static-Built-Using: .*/Static-Built-Using: gcc-12 (= 12.2.0-14)/' "$tree/DEBIAN/control" ;;
    depends) sed -i 's/^Depends: .*/Depends: libc6/' "$tree/DEBIAN/control" ;;
    extra-file) echo extra >"$tree/usr/share/doc/moon-version-check/README" ;;
    missing-file) rm "$tree/usr/share/man/man1/moon-version-check.1.gz" ;;
    extra-folder) mkdir "$tree/usr/lib" ;;
    owner)
      owners=""
      [ "$(id -u)" -ne 0 ] || chown 65534:0 "$tree/usr/share/moon-version-check/report.schema.json" ;;
    group)
      # Only root can give a file a group alone; a user's files have their
      # owner as well.
      owners=""
      [ "$(id -u)" -ne 0 ] || chown 0:65534 "$tree/usr/share/moon-version-check/report.schema.json" ;;
    folder-mode) chmod 775 "$tree/usr/share" ;;
    file-mode) chmod 664 "$tree/usr/share/moon-version-check/report.schema.json" ;;
    file-mode-narrow) chmod 600 "$tree/usr/share/doc/moon-version-check/copyright" ;;
    folder-mode-narrow) chmod 700 "$tree/usr/share/doc" ;;
    executable-mode) chmod 644 "$tree/usr/bin/moon-version-check" ;;
    link) ln -sf ../../bin/moon-version-check "$tree/usr/share/moon-version-check/report.schema.json" ;;
    md5sums-unsummed | md5sums-sum | date) ;;
    lazy | plain | stripped | split | silent) cp "$work/exe-$1" "$tree/usr/bin/moon-version-check" ;;
    loose-copyright) sed -i 's/^Upstream-Name:/Upstream Name:/' "$tree/usr/share/doc/moon-version-check/copyright" ;;
    upstream-name) sed -i 's/^Upstream-Name: .*/Upstream-Name: moon-check/' "$tree/usr/share/doc/moon-version-check/copyright" ;;
    other-commit) sed -i "s/commit $commit/commit ${commit%?}5/" "$tree/usr/share/doc/moon-version-check/copyright" ;;
    no-commit) sed -i "s/ commit $commit//" "$tree/usr/share/doc/moon-version-check/copyright" ;;
    no-text) sed -i '/^License: Expat$/,$ { /^ Permission/d }' "$tree/usr/share/doc/moon-version-check/copyright" ;;
    no-notices) sed -i '/^Files: libiberty/,$ { /This library/d }' "$tree/usr/share/doc/moon-version-check/copyright" ;;
    manual-cut) gzip -9n <"$top/man/moon-version-check.1" | head -c 300 >"$tree/usr/share/man/man1/moon-version-check.1.gz" ;;
    manual-warning) printf '.TH MOON-VERSION-CHECK 1\n.SH NAME\n.BOGUS\n' | gzip -9n \
        >"$tree/usr/share/man/man1/moon-version-check.1.gz" ;;
    manual-other) printf '.TH OTHER 1\n.SH NAME\nother\n' | gzip -9n >"$tree/usr/share/man/man1/moon-version-check.1.gz" ;;
    changelog | changelog-longer)
      gzip -dc "$tree/usr/share/doc/moon-version-check/changelog.Debian.gz" |
        sed "1s/(.*)/($([ "$1" = changelog ] && echo 0.1.0 || echo "${version}2"))/" | gzip -9n \
        >"$tree/changelog" && mv "$tree/changelog" "$tree/usr/share/doc/moon-version-check/changelog.Debian.gz" ;;
    lintian) ;;
    unexplained-override) sed -i '/^#/d' "$tree/usr/share/lintian/overrides/moon-version-check" ;;
    *) fail "no variant '$1'" ;;
  esac
  (cd "$tree" && find usr -type f | sort | xargs md5sum) >"$tree/DEBIAN/md5sums"
  case $1 in
    md5sums-unsummed) sed -i '/report.schema.json/d' "$tree/DEBIAN/md5sums" ;;
    md5sums-sum) echo '{}' >"$tree/usr/share/moon-version-check/report.schema.json" ;;
  esac
  find "$tree" -exec touch -h -d "@$epoch" {} +
  case $1 in date) touch -h -d "@$((epoch + 1))" "$tree/usr/share/man/man1" ;; esac
  chmod 755 "$tree/DEBIAN"
  dpkg-deb $owners -Zgzip -z1 -b "$tree" "$work/$1.deb" >/dev/null
}

# Runs the check on the variant NAME; its status, and what it said in
# $work/NAME.err.
checked() {
  make_variant "$1"
  rm -rf "$work/root-$1"
  mkdir "$work/root-$1"
  (root=$work/root-$1 LINTIAN_SAYS=$2 PATH="$work/bin:$PATH" expect_good_deb "$work/$1.deb" \
    "$version" "$architecture" "$built_using" "$commit" "$work/notices" "$epoch") >"$work/$1.err" 2>&1
}

# Each bad package and what the check must say of it.
row=0
while read -r variant message; do
  row=$((row + 1))
  [ "$variant" = good ] || [ $(((row - 2) % ${part#*/})) -eq $((${part%/*} - 1)) ] || continue
  says=""
  [ "$variant" != lintian ] || says="W: moon-version-check: some-tag"
  if [ "$variant" = good ]; then
    checked good "" || fail "the good package is refused: $(cat "$work/good.err")"
    grep -qx -- "--pedantic -I $work/good.deb" "$work/lintian-calls" ||
      fail "lintian was not asked of the package at every level: $(cat "$work/lintian-calls")"
    continue
  fi
  ! checked "$variant" "$says" || fail "the package with '$variant' passes"
  grep -qF -- "$message" "$work/$variant.err" ||
    fail "the package with '$variant' is refused, but not for that: $(cat "$work/$variant.err")"
done <<VARIANTS
good
package           Package is 'moon-version-checker', not 'moon-version-check'
version           Version is '0.1.0-1', not '$version'
architecture      Architecture is 'all', not '$architecture'
built-using       Static-Built-Using is 'gcc-12 (= 12.2.0-14)', not
extra-file        (< missing, > more): > ./usr/share/doc/moon-version-check/README
missing-file      (< missing, > more): < ./usr/share/man/man1/moon-version-check.1.gz
extra-folder      (< missing, > more): > ./usr/lib/
owner             is owned by
group             is owned by
date              ./usr/share/man/man1 is dated $((epoch + 1))
folder-mode       ./usr/share is 775
file-mode         ./usr/share/moon-version-check/report.schema.json is 664
file-mode-narrow  ./usr/share/doc/moon-version-check/copyright is 600
folder-mode-narrow ./usr/share/doc is 700
executable-mode   ./usr/bin/moon-version-check is 644
link              ./usr/share/moon-version-check/report.schema.json is not a file
md5sums-unsummed  md5sums names
md5sums-sum       a file's bytes are not those of its md5sums
depends           Depends is 'libc6', but dpkg-shlibdeps derives
plain             the executable is not linked with mimalloc
lazy              the executable is not linked with -z now
stripped          the executable has no debugging information
split             the executable has no debugging information
unexplained-override lintian's overrides say no reason for: moon-version-check: unstripped-binary-or-object
lintian           lintian --pedantic -I is not silent
loose-copyright   cannot read the copyright file strictly
upstream-name     Upstream-Name is 'moon-check', not moon-version-check
other-commit      names no commit $commit
no-commit         names no commit $commit
no-text           gives no text of Expat
no-notices        does not end with the notices of the code the link took
manual-cut        the manual page is not whole
manual-warning    the manual page does not render without a warning
manual-other      the manual page is not moon-version-check(1)'s
changelog         the changelog starts 'moon-version-check (0.1.0) unstable; urgency=medium', not with version
changelog-longer  the changelog starts 'moon-version-check (${version}2) unstable; urgency=medium', not with version
silent            exit status 0, not 1
VARIANTS
echo "package check test: passed"
