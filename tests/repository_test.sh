#!/bin/sh
# make-repository writes, of two small packages of two architectures made by
# hand, a repository that gpgv and python3-debian read back as it must be:
# signed by the key it was given, whose public half lies beside it, for
# this machine's release and both architectures, each package in its index
# with the sums of its bytes; and it refuses what it must not sign.
#   repository_test.sh SOURCE_DIR
set -eu
top=$1
make_repository=$top/scripts/package/make-repository
umask 022
work=$(mktemp -d)
GNUPGHOME=$work/gnupg
export GNUPGHOME
cleanup() {
  for home in "$work/gnupg" "$work/two"; do
    [ ! -d "$home" ] || GNUPGHOME=$home gpgconf --kill all 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "repository test: $*" >&2; exit 1; }
codename=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
[ -n "$codename" ] || fail "/etc/os-release names no release codename"

# A key of the test's own, its secret in a file; and a file of two.
new_key() {
  GNUPGHOME=$1 gpg --batch --quiet --passphrase '' --quick-gen-key "moon-version-check $2 <test@moon-version-check.invalid>" \
    ed25519 sign never 2>/dev/null
}
mkdir -m 700 "$work/gnupg" "$work/two"
new_key "$work/gnupg" test
(umask 077 && gpg --batch --armor --export-secret-keys >"$work/test.key")
fingerprint=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
new_key "$work/two" first
new_key "$work/two" second
(umask 077 && GNUPGHOME=$work/two gpg --batch --armor --export-secret-keys >"$work/two.key")
gpg --batch --armor --export >"$work/public.key"
# The signing key's file may hold public keys beside its secret one: none
# of them may reach what apt is told to trust.
GNUPGHOME=$work/two gpg --batch --armor --export >"$work/others.key"
cat "$work/test.key" "$work/others.key" >"$work/with-others.key"

# The packages: the same version for two architectures.
for arch in amd64 arm64; do
  mkdir -p "$work/tree-$arch/DEBIAN" "$work/tree-$arch/usr/share/doc/moon-version-check"
  echo "$arch" >"$work/tree-$arch/usr/share/doc/moon-version-check/README"
  printf '%s\n' "Package: moon-version-check" "Version: 0.1.0-1~fixture1" "Architecture: $arch" \
    "Maintainer: moon-version-check developers <dev@moon-version-check.invalid>" "Section: devel" "Priority: optional" \
    "Description: a package made by hand" " for the repository's test." >"$work/tree-$arch/DEBIAN/control"
  dpkg-deb --root-owner-group -Zgzip -b "$work/tree-$arch" "$work/moon-version-check_0.1.0-1~fixture1_$arch.deb" >/dev/null
done
amd64=$work/moon-version-check_0.1.0-1~fixture1_amd64.deb
arm64=$work/moon-version-check_0.1.0-1~fixture1_arm64.deb

# What it must refuse, with status 1 and nothing written: no key, a key
# file of two secret keys or of none, a repository that is there already
# (a folder, a file, a link, one to nowhere), a package that is a link.
# Each says why, in one line.
refuses() {
  what=$1 key=$2 repository=$3 why=$4
  shift 4
  status=0
  SIGNING_KEY=$key "$make_repository" "$repository" "$@" >"$work/out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1: $(cat "$work/out")"
  [ "$(wc -l <"$work/out")" -eq 1 ] && grep -qF "$why" "$work/out" ||
    fail "$what: refused, but it says: $(cat "$work/out")"
  [ ! -e "$work/refused" ] || fail "$what: $work/refused was written"
}
refuses "no key" "" "$work/refused" "names no file" "$amd64"
refuses "two secret keys" "$work/two.key" "$work/refused" "more than one secret key" "$amd64"
refuses "a public key" "$work/public.key" "$work/refused" "holds no secret key" "$amd64"
mkdir "$work/there"
refuses "a repository there already" "$work/test.key" "$work/there" "is there already" "$amd64"
ln -s there "$work/link"
refuses "a link for the repository" "$work/test.key" "$work/link" "is there already" "$amd64"
echo file >"$work/file"
refuses "a file for the repository" "$work/test.key" "$work/file" "is there already" "$amd64"
ln -s nowhere "$work/dangling"
refuses "a dangling link for the repository" "$work/test.key" "$work/dangling" "is there already" "$amd64"
[ ! -e "$work/nowhere" ] || fail "make-repository followed a dangling link"
ln -s "$amd64" "$work/package-link.deb"
refuses "a package that is a link" "$work/test.key" "$work/refused" "is not a package file" "$work/package-link.deb"

SIGNING_KEY=$work/with-others.key "$make_repository" "$work/repository" "$amd64" "$arm64" >"$work/out" 2>&1 ||
  fail "make-repository failed: $(cat "$work/out")"
repository=$work/repository
dists=$repository/dists/$codename

# Signed by that key, and by no other: gpgv, with the public half that lies
# beside the repository as its only keyring.
gpg --batch --dearmor <"$repository/moon-version-check.asc" >"$work/keyring.gpg"
gpg --batch --with-colons --show-keys "$work/keyring.gpg" | awk -F: '$1 == "fpr" { print $10 }' >"$work/fingerprints"
[ "$(cat "$work/fingerprints")" = "$fingerprint" ] ||
  fail "moon-version-check.asc holds $(tr '\n' ' ' <"$work/fingerprints"), not the key $fingerprint alone"
gpgv --keyring "$work/keyring.gpg" --output "$work/InRelease.text" "$dists/InRelease" 2>"$work/gpgv.log" ||
  fail "gpgv does not take InRelease: $(cat "$work/gpgv.log")"
gpgv --keyring "$work/keyring.gpg" "$dists/Release.gpg" "$dists/Release" 2>"$work/gpgv.log" ||
  fail "gpgv does not take Release.gpg of Release: $(cat "$work/gpgv.log")"
cmp -s "$work/InRelease.text" "$dists/Release" || fail "InRelease signs another text than Release"

# What Release and the indexes say, read by python3-debian, against the
# answers here: the release, both architectures, the one component, each
# index's sums, and each package's version, file and sums.
/usr/bin/python3 - "$dists" "$repository" "$codename" "$amd64" "$arm64" <<'PYTHON' || fail "the repository's indexes are wrong"
import hashlib, os, sys
from debian.deb822 import Packages, Release
dists, repository, codename, debs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
def wrong(text):
    sys.exit(f"repository test: {text}")
def sha256(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()
with open(f"{dists}/Release", encoding="utf-8") as text:
    release = Release(text)
for field, value in (("Codename", codename), ("Origin", "moon-version-check"), ("Components", "main")):
    if release.get(field) != value:
        wrong(f"Release's {field} is {release.get(field)!r}, not {value!r}")
if sorted(release.get("Architectures", "").split()) != ["amd64", "arm64"]:
    wrong(f"Release's Architectures are {release.get('Architectures')!r}, not amd64 and arm64")
sums = {entry["name"]: entry for entry in release["SHA256"]}
for arch, deb in zip(("amd64", "arm64"), debs):
    index = f"main/binary-{arch}/Packages"
    if index not in sums:
        wrong(f"Release has no SHA256 of {index}")
    if sums[index]["sha256"] != sha256(f"{dists}/{index}") or int(sums[index]["size"]) != os.path.getsize(f"{dists}/{index}"):
        wrong(f"Release's SHA256 of {index} is not that of its bytes")
    with open(f"{dists}/{index}", encoding="utf-8") as text:
        stanzas = list(Packages.iter_paragraphs(text))
    if [(s["Package"], s["Version"], s["Architecture"]) for s in stanzas] != [("moon-version-check", "0.1.0-1~fixture1", arch)]:
        wrong(f"{index} lists {[(s['Package'], s['Version'], s['Architecture']) for s in stanzas]}")
    pool = f"{repository}/{stanzas[0]['Filename']}"
    if not os.path.isfile(pool) or sha256(pool) != sha256(deb):
        wrong(f"{index} names {stanzas[0]['Filename']}, which is not the package given")
    if stanzas[0]["SHA256"] != sha256(deb) or int(stanzas[0]["Size"]) != os.path.getsize(deb):
        wrong(f"{index} gives other sums than the package's")
PYTHON
echo "repository test: passed"
