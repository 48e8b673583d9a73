#!/bin/sh
# The README's download steps, as they stand, on a tiny signed release of
# this version made here (an executable that prints a report line, its
# checksum and a signature by a key made here): scripts/release/check-download
# passes them, and fails each README whose steps let a changed archive run
# or refuse the true one, as a reader who leaves out or moves a step has
# them, or that hold only when a shell runs them with -e.
#   download_steps_test.sh SOURCE_DIR VERSION
set -eu
fail() { echo "download steps test: $*" >&2; exit 1; }
top=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# check-download serves the release from a folder of its own in TMPDIR, by
# its file:// address: one with a blank and a %41 in its path must be
# written as an address that curl takes.
mkdir "$work/tmp %41"

name=moon-version-check-$version-$(uname -m)-linux
release=$work/release
mkdir -p "$work/tree/$name/bin" "$release"
printf '#!/bin/sh\nprintf '\''{"moon_version": "%%s"}\\n'\'' "$(moon --version)"\n' \
  >"$work/tree/$name/bin/moon-version-check"
chmod 755 "$work/tree/$name/bin/moon-version-check"
tar -C "$work/tree" -czf "$release/$name.tar.gz" "$name"
(cd "$release" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
minisign -G -W -p "$work/key.pub" -s "$work/secret.key" >/dev/null
minisign -S -s "$work/secret.key" -m "$release/$name.tar.gz.sha256" </dev/null >/dev/null

TMPDIR="$work/tmp %41" "$top/scripts/release/check-download" "$release" "$work/secret.key" "$work/key.pub" \
  >"$work/log" 2>&1 || fail "the README's download steps do not pass: $(cat "$work/log")"

# A release folder that holds two versions' archives for this machine
# leaves no one archive to check, and one that holds none, nothing.
two=$work/two
cp -R "$release" "$two"
for file in "$name.tar.gz" "$name.tar.gz.sha256" "$name.tar.gz.sha256.minisig"; do
  cp "$release/$file" "$two/$(printf '%s' "$file" | sed "s/-$version-/-9.9.9-/")"
done
! "$top/scripts/release/check-download" "$two" "$work/secret.key" "$work/key.pub" >"$work/log" 2>&1 &&
  grep -qx "check-download: more than one archive for $(uname -m) in $two" "$work/log" ||
  fail "two archives for one machine: $(cat "$work/log")"
mkdir "$work/none"
! "$top/scripts/release/check-download" "$work/none" "$work/secret.key" "$work/key.pub" >"$work/log" 2>&1 &&
  grep -qx "check-download: no archive for $(uname -m) in $work/none" "$work/log" ||
  fail "no archive: $(cat "$work/log")"

# A README whose download steps are changed by the sed script EDIT, and the
# scripts that read them beside it; check-download must fail on it, saying
# that the steps did what SAYS (an extended regular expression) says. Where
# a step no longer stops them, a changed byte of the compressed archive may
# or may not make its unpacking fail, so they succeed or only unpack.
#   broken WHAT EDIT SAYS
broken() {
  copy=$work/copy
  rm -rf "$copy"
  mkdir -p "$copy/scripts/check" "$copy/scripts/release"
  cp "$top/scripts/check/readme-block" "$copy/scripts/check/"
  cp "$top/scripts/release/check-download" "$copy/scripts/release/"
  sed "$2" "$top/README.md" >"$copy/README.md"
  ! cmp -s "$copy/README.md" "$top/README.md" || fail "the edit for $1 changes nothing in the README"
  ! "$copy/scripts/release/check-download" "$release" "$work/secret.key" "$work/key.pub" \
    >"$work/log" 2>&1 || fail "check-download passes steps $1"
  grep -qE "check-download: the README's download steps ($3)" "$work/log" ||
    fail "check-download refuses steps $1, but not as they $3: $(cat "$work/log")"
}
broken "without the signature's check" '/minisign -V/d' \
  "succeed on|unpacked an archive"
broken "that go on when the signature fails, as a block pasted in without its &&" \
  '/minisign -V/s/ &&$//' "succeed on|unpacked an archive"
broken "that check the checksum with sha256sum -c, which takes another archive's checksum" \
  's/sha256sum "\$name.tar.gz" | cmp - "\$name.tar.gz.sha256"/sha256sum -c "$name.tar.gz.sha256"/' \
  "succeed on a changed archive beside another archive's checksum and signature"
broken "that do not fetch the signature" '/\.minisig"/d' "fail on the signed release"
broken "that unpack before they check" '/^  tar -xzf/d; /minisign -V/i\
  tar -xzf "$name.tar.gz" \&\&' "unpacked a"
# Steps that each stand alone, which only a shell started with -e would
# stop at the first failure; a reader's shell is not.
broken "written as commands of their own, without the && between them" 's/ &&$//' \
  "succeed on|unpacked an archive"
# Steps that run what they fetched before they check it, without unpacking
# it: only the mark that the changed executable leaves shows it.
broken "that run the fetched executable before they check it" '/minisign -V/i\
  tar -xzOf "$name.tar.gz" "$name/bin/moon-version-check" | sh >/dev/null \&\&' \
  "ran the executable of a changed archive"
echo "download steps test: passed"
