#!/bin/sh
# apt-sources and debian-release read hand-made /etc folders, and what they
# answer is the answer written here for each: the deb-src entries that
# apt-sources writes, file by file, from one-line and deb822 sources; the
# archive it names, not the security archive's; the release number that
# debian-release reads from a debian_version, and nothing from a suite's
# name or without the file.
#   sources_and_release_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: sources_and_release_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "sources and release test: $*" >&2; exit 1; }
apt_sources=$top/scripts/setup/apt-sources

# A machine with every kind of entry: options, an indented entry, comments,
# deb-src entries of its own (not doubled), a file apt does not read, and a
# deb822 file whose last stanza has no blank line after it.
etc=$work/full
mkdir -p "$etc/sources.list.d"
cat >"$etc/sources.list" <<'SOURCES'
# the main archive
deb [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://mirror.example/debian bookworm main
#deb http://commented.example/debian bookworm main
  deb http://indented.example/debian bookworm-updates main
debian-like http://not-an-entry.example/ bookworm main
SOURCES
cat >"$etc/sources.list.d/extra.list" <<'SOURCES'
deb http://extra.example/debian bookworm main
SOURCES
cat >"$etc/sources.list.d/old.list.disabled" <<'SOURCES'
deb http://disabled.example/debian bookworm main
SOURCES
cat >"$etc/sources.list.d/debian.sources" <<'SOURCES'
Types: deb
URIs: http://deb822.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://only-source.example/debian
Suites: bookworm
Components: main

Types: deb deb-src
URIs: http://both.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://deb822.example/debian-security
Suites: bookworm-security
Components: main
SOURCES
printf 'Types: deb\nURIs: http://last.example/debian\nSuites: bookworm\nComponents: main' \
  >"$etc/sources.list.d/last.sources"

# What apt-sources deb-src must write for it, file by file.
expected=$work/expected
mkdir "$expected"
cat >"$expected/system.list" <<'SOURCES'
deb-src [arch=amd64 signed-by=/usr/share/keyrings/a.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://indented.example/debian bookworm-updates main
SOURCES
cat >"$expected/extra.list" <<'SOURCES'
deb-src http://extra.example/debian bookworm main
SOURCES
cat >"$expected/debian.sources" <<'SOURCES'
Types: deb-src
URIs: http://deb822.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://both.example/debian
Suites: bookworm
Components: main

Types: deb-src
URIs: http://deb822.example/debian-security
Suites: bookworm-security
Components: main
SOURCES
cat >"$expected/last.sources" <<'SOURCES'
Types: deb-src
URIs: http://last.example/debian
Suites: bookworm
Components: main
SOURCES
APT_SOURCES_ETC=$etc "$apt_sources" deb-src "$work/written" ||
  fail "deb-src: status $?"
diff -r "$expected" "$work/written" >"$work/diff" ||
  fail "deb-src: not the entries written here: $(cat "$work/diff")"

# The archive each machine names: the first entry's, options skipped; a
# security archive, even first, is not it; nothing where there is none.
mkdir -p "$work/security-first/sources.list.d" "$work/deb822-only/sources.list.d" \
  "$work/none/sources.list.d"
printf 'deb http://security.example/debian-security bookworm-security main\ndeb [trusted=no] http://second.example/debian bookworm main\n' \
  >"$work/security-first/sources.list"
printf 'Types: deb\nURIs: http://security.example/debian-security\nSuites: bookworm-security\n\nTypes: deb\nURIs: http://only.example/debian\nSuites: bookworm\n' \
  >"$work/deb822-only/sources.list.d/debian.sources"
printf 'deb-src http://source-only.example/debian bookworm main\n' >"$work/none/sources.list"
while read -r machine archive; do
  [ "$archive" != - ] || archive=""
  said=$(APT_SOURCES_ETC=$work/$machine "$apt_sources" archive) || fail "archive of $machine: status $?"
  [ "$said" = "$archive" ] || fail "archive of $machine: '$said', not '$archive'"
done <<MACHINES
full             http://mirror.example/debian
security-first   http://second.example/debian
deb822-only      http://only.example/debian
none             -
MACHINES

# debian-release: what each debian_version gives, with status 0; only its
# first line counts (\n for a line feed).
while read -r name content release; do
  [ "$release" != - ] || release=""
  mkdir "$work/etc-$name"
  [ "$content" = absent ] || printf '%b\n' "$content" >"$work/etc-$name/debian_version"
  said=$(DEBIAN_RELEASE_ETC=$work/etc-$name "$top/scripts/setup/debian-release") ||
    fail "debian-release, $name: status $?"
  [ "$said" = "$release" ] || fail "debian-release, $name ('$content'): '$said', not '$release'"
done <<RELEASES
point     12.11        12
major     13.0         13
bare      13           13
old       9.13         9
testing   trixie/sid   -
two-lines trixie/sid\n13   -
sid       forky/sid    -
absent    absent       -
RELEASES
# debian-release --codename: what each os-release gives, read, not run
# (a command in it is its text).
while read -r name content codename; do
  [ "$codename" != - ] || codename=""
  mkdir "$work/os-$name"
  printf '12.11\n' >"$work/os-$name/debian_version"
  [ "$content" = absent ] || printf '%b\n' "$content" >"$work/os-$name/os-release"
  said=$(DEBIAN_RELEASE_ETC=$work/os-$name "$top/scripts/setup/debian-release" --codename) ||
    fail "debian-release --codename, $name: status $?"
  [ "$said" = "$codename" ] || fail "debian-release --codename, $name: '$said', not '$codename'"
done <<'RELEASES'
plain     ID=debian\nVERSION_ID="12"\nVERSION_CODENAME=bookworm      bookworm
quoted    VERSION_CODENAME="trixie"\nID=debian                       trixie
single    VERSION_CODENAME='forky'                                   forky
run       VERSION_CODENAME=$(echo~ran)                               $(echo~ran)
first     VERSION_CODENAME=bookworm\nVERSION_CODENAME=trixie     bookworm
prefixed  OLD_VERSION_CODENAME=buster\nVERSION_CODENAME=trixie  trixie
none      PRETTY_NAME="Debian~GNU/Linux~trixie/sid"\nID=debian        -
absent    absent                                                    -
RELEASES
echo "sources and release test: passed"
