#!/bin/sh
# make-dist leaves an archive and its checksum only when every step has
# succeeded: a tar that fails part way leaves neither, nor an older pair.
# The bill of materials inside is also beside it, and goes with them.
# It dates every file SOURCE_DATE_EPOCH and refuses to run without it, and
# refuses a build that is not the static one or names no project version.
# Given a secret key, it signs the checksum, a key's password read from
# standard input; it refuses a key inside its folders and leaves no
# signature of an older checksum, and with --signing-key it checks the key
# alone. The build folder is a stand-in that
# installs one file. Its archive step (make-dist --pack), given files made
# in an unsorted order under umask 077 and, as root, owned by other users,
# packs what tar -tv lists as the listing written here, with a gzip header
# that holds no name and no time, and the same bytes for the same files
# made otherwise.
#   make_dist_test.sh MAKE_DIST
set -eu
make_dist=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "make-dist test: $*" >&2; exit 1; }

build=$work/build
mkdir -p "$build" "$work/bin"
printf '%s\n' 'CMAKE_PROJECT_VERSION:STATIC=9.8.7' 'MVC_STATIC:BOOL=ON' \
  'MVC_TARGET_ARCH:INTERNAL=testarch' 'MVC_MIMALLOC_OBJECT:FILEPATH=' \
  'MVC_SOURCE_REPOSITORY:STRING=' >"$build/CMakeCache.txt"
printf '%s\n' 'file(WRITE "${CMAKE_INSTALL_PREFIX}/bin/moon-version-check" "x")' \
  >"$build/cmake_install.cmake"
archive=$work/dist/moon-version-check-9.8.7-testarch-linux.tar.gz
bom=$work/dist/moon-version-check-9.8.7-testarch-linux.cdx.json
# Its link, as the linker's map gives it, took nothing from other projects.
mkdir -p "$build/cmd/main"
printf x >"$build/cmd/main/moon-version-check"
echo 'LOAD cmd/main/CMakeFiles/moon-version-check.dir/main.cc.o' >"$build/cmd/main/moon-version-check.map"

SOURCE_DATE_EPOCH=1700000000 "$make_dist" "$build" "$work/dist" >/dev/null
[ -f "$archive" ] && [ -f "$archive.sha256" ] || fail "no archive from a good run"
(cd "$work/dist" && sha256sum -c --quiet "$archive.sha256") || fail "a bad checksum"
dates=$(TZ=UTC0 tar -tvzf "$archive" --full-time | awk '{ print $4 " " $5 }' | sort -u)
[ "$dates" = "2023-11-14 22:13:20" ] || fail "files dated $dates, not SOURCE_DATE_EPOCH"
tar -xzOf "$archive" moon-version-check-9.8.7-testarch-linux/bom.cdx.json | cmp -s - "$bom" ||
  fail "the bill beside the archive is not the one inside"
# What the stand-in installs, and what make-dist adds beside it: the README
# and the licence from the source tree, the notices, the bill and the folder
# of licence texts (none, for a link that took nothing of other projects).
tar -tzf "$archive" >"$work/names"
cat >"$work/expected-names" <<'NAMES'
moon-version-check-9.8.7-testarch-linux/
moon-version-check-9.8.7-testarch-linux/LICENSE
moon-version-check-9.8.7-testarch-linux/NOTICES
moon-version-check-9.8.7-testarch-linux/README.md
moon-version-check-9.8.7-testarch-linux/bin/
moon-version-check-9.8.7-testarch-linux/bin/moon-version-check
moon-version-check-9.8.7-testarch-linux/bom.cdx.json
moon-version-check-9.8.7-testarch-linux/licences/
NAMES
diff "$work/expected-names" "$work/names" >"$work/diff" ||
  fail "the archive holds otherwise than written here (- written, + packed): $(cat "$work/diff")"
top=$(cd "$(dirname "$make_dist")/../.." && pwd)
for file in README.md LICENSE; do
  tar -xzOf "$archive" "moon-version-check-9.8.7-testarch-linux/$file" | cmp -s - "$top/$file" ||
    fail "the archive's $file is not the source tree's"
done
rm -f "$archive" "$archive.sha256" "$bom"

# Refusals: each fails and packs nothing.
refuses() {
  status=0
  "$@" "$make_dist" "$build" "$work/dist" >/dev/null 2>&1 || status=$?
  [ "$status" -ne 0 ] && [ ! -e "$archive" ] && [ ! -e "$archive.sha256" ]
}
refuses env -u SOURCE_DATE_EPOCH || fail "packs without SOURCE_DATE_EPOCH"
refuses env SOURCE_DATE_EPOCH= || fail "packs with an empty SOURCE_DATE_EPOCH"
sed -i 's/^MVC_STATIC:BOOL=ON$/MVC_STATIC:BOOL=OFF/' "$build/CMakeCache.txt"
refuses env SOURCE_DATE_EPOCH=0 || fail "packs a build that is not static"
sed -i 's/^MVC_STATIC:BOOL=OFF$/MVC_STATIC:BOOL=ON/' "$build/CMakeCache.txt"
cp "$build/CMakeCache.txt" "$work/cache"
sed -i '/^CMAKE_PROJECT_VERSION:/d' "$build/CMakeCache.txt"
status=0
SOURCE_DATE_EPOCH=0 "$make_dist" "$build" "$work/dist" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] && grep -q 'no project version' "$work/err" ||
  fail "a build without a version: status $status, $(cat "$work/err")"
[ -z "$(ls "$work/dist")" ] || fail "a build without a version packs $(ls "$work/dist")"
cp "$work/cache" "$build/CMakeCache.txt"

# Signing, with throwaway keys: one without a password and one with.
keys=$work/keys
mkdir "$keys"
minisign -G -W -p "$keys/plain.pub" -s "$keys/plain.key" >/dev/null
printf 'pass words\npass words\n' |
  minisign -G -p "$keys/locked.pub" -s "$keys/locked.key" >/dev/null 2>&1
# Packs with the key NAME, PASSWORD on standard input, and fails unless the
# signature verifies with its public key and no line of the secret key is
# printed.
expect_signed() {
  printf '%s\n' "$2" | SOURCE_DATE_EPOCH=0 SIGNING_KEY="$keys/$1.key" \
    "$make_dist" "$build" "$work/dist" >"$work/out" 2>&1 || fail "no signed archive with $1.key: $(cat "$work/out")"
  minisign -V -q -p "$keys/$1.pub" -m "$archive.sha256" || fail "the signature of $1.key does not verify"
  ! grep -qF "$(sed -n 2p "$keys/$1.key")" "$work/out" || fail "make-dist prints the secret key"
}
expect_signed plain ""
expect_signed locked "pass words"
# Unsigned, it says so in one line and leaves no older signature behind.
SOURCE_DATE_EPOCH=0 "$make_dist" "$build" "$work/dist" >"$work/out"
[ ! -e "$archive.sha256.minisig" ] || fail "an unsigned run left the older signature"
[ "$(grep -c unsigned "$work/out")" -eq 1 ] || fail "not one line says the archive is unsigned: $(cat "$work/out")"
rm -f "$archive" "$archive.sha256"
refuses env SOURCE_DATE_EPOCH=0 SIGNING_KEY="$keys/plain.pub" || fail "packs when minisign cannot sign"
refuses env SOURCE_DATE_EPOCH=0 SIGNING_KEY="$keys/none.key" || fail "packs with a key that is not there"
for folder in "$build" "$work/dist"; do
  mkdir -p "$folder"
  cp "$keys/plain.key" "$folder/secret.key"
  refuses env SOURCE_DATE_EPOCH=0 SIGNING_KEY="$folder/secret.key" || fail "signs with a key in $folder"
  rm "$folder/secret.key"
done

# Asked only about the key, as make dist asks before it builds: a key that
# is there, outside the source tree, or none, passes; one that is not
# there, or that lies in the tree, fails in one line.
source_tree=$(cd "$(dirname "$make_dist")/../.." && pwd)
while read -r expected key; do
  status=0
  if [ "$key" = - ]; then
    env -u SIGNING_KEY "$make_dist" --signing-key >"$work/out" 2>"$work/err" || status=$?
  else
    SIGNING_KEY=$key "$make_dist" --signing-key >"$work/out" 2>"$work/err" || status=$?
  fi
  [ "$status" -eq "$expected" ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq "$expected" ] ||
    fail "make-dist --signing-key with SIGNING_KEY=$key: status $status: $(cat "$work/out" "$work/err")"
done <<KEYS
0 -
0 $keys/plain.key
1 $keys/none.key
1 $keys
1 $source_tree/LICENSE
1 $source_tree/cmake/../README.md
KEYS

# A tar that writes part of its archive, then fails.
real_tar=$(command -v tar)
cat >"$work/bin/tar" <<TAR
#!/bin/sh
"$real_tar" "\$@" || exit
for argument; do
  case \$argument in *.tar) head -c 100 "\$argument" >"\$argument.cut" && mv "\$argument.cut" "\$argument" ;; esac
done
exit 2
TAR
chmod +x "$work/bin/tar"
status=0
PATH="$work/bin:$PATH" SOURCE_DATE_EPOCH=0 "$make_dist" "$build" "$work/dist" \
  >/dev/null 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "exit status 0 with a failing tar"
[ ! -e "$archive" ] || fail "an archive was left behind"
[ ! -e "$archive.sha256" ] || fail "a checksum was left behind"
[ ! -e "$bom" ] || fail "a bill of materials was left behind"
# The archive step alone, on a folder whose files the file system lists
# unsorted, made under umask 077, and owned by another user where the test
# runs as root; then the same files made in another order under umask 022.
#   made_tree FOLDER UMASK NAME...
made_tree() {
  folder=$1
  mask=$2
  shift 2
  (
    umask "$mask"
    mkdir -p "$folder/pkg"
    for file; do
      case $file in
        */) mkdir "$folder/pkg/$file" ;;
        *run) printf 'run\n' >"$folder/pkg/$file" && chmod u+x "$folder/pkg/$file" ;;
        *) printf '%s\n' "$file" >"$folder/pkg/$file" ;;
      esac
    done
  )
  [ "$(id -u)" -ne 0 ] || chown -R 1234:5678 "$folder/pkg"
}
made_tree "$work/packed" 077 m a z/ b/ z/run b/c
# What the file system lists, which tar would take without --sort=name.
listed=$(find "$work/packed/pkg" -mindepth 1 -maxdepth 1 -printf '%f ')
[ "$listed" != "a b m z " ] || fail "the file system lists the fixture's files sorted, so tar's order is not seen"
SOURCE_DATE_EPOCH=1700000000 "$make_dist" --pack "$work/packed/pkg" "$work/packed.tar.gz" ||
  fail "make-dist --pack fails"
TZ=UTC0 tar --numeric-owner --full-time -tvzf "$work/packed.tar.gz" |
  awk '{ print $1, $2, $3, $4, $5, $6 }' >"$work/listing"
cat >"$work/expected" <<'LISTING'
drwxr-xr-x 0/0 0 2023-11-14 22:13:20 pkg/
-rw-r--r-- 0/0 2 2023-11-14 22:13:20 pkg/a
drwxr-xr-x 0/0 0 2023-11-14 22:13:20 pkg/b/
-rw-r--r-- 0/0 4 2023-11-14 22:13:20 pkg/b/c
-rw-r--r-- 0/0 2 2023-11-14 22:13:20 pkg/m
drwxr-xr-x 0/0 0 2023-11-14 22:13:20 pkg/z/
-rwxr-xr-x 0/0 4 2023-11-14 22:13:20 pkg/z/run
LISTING
diff "$work/expected" "$work/listing" >"$work/diff" ||
  fail "make-dist --pack lists otherwise than written here (- written, + packed): $(cat "$work/diff")"
# The header: gzip's magic, deflate, no flags (no name), no time, the
# most compression, Unix.
header=$(od -An -tx1 -N10 "$work/packed.tar.gz" | tr -s ' \n' '  ')
[ "$header" = " 1f 8b 08 00 00 00 00 00 02 03 " ] || fail "the gzip header is$header, not one without a name or a time"
made_tree "$work/again" 022 b/ z/ b/c z/run a m
[ "$(id -u)" -ne 0 ] || chown -R 0:0 "$work/again/pkg"
SOURCE_DATE_EPOCH=1700000000 "$make_dist" --pack "$work/again/pkg" "$work/again.tar.gz" ||
  fail "make-dist --pack fails on the files made otherwise"
cmp -s "$work/packed.tar.gz" "$work/again.tar.gz" ||
  fail "the same files made in another order, under another umask, by another user, pack otherwise"
echo "make-dist test: passed"
