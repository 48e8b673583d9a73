#!/bin/sh
# The release's notices keep the repository's address whole where they wrap
# a line: for each address of the table, which write-notices is given as the
# build's, every paragraph that names it names it on one line.
#   notices_wrap_test.sh SOURCE_DIR
set -eu
top=$1
fail() { echo "notices wrap test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Copyright (C) the C library authors.\n' >"$work/copyright"

while read -r address; do
  cat >"$work/components.json" <<EOF
{"target": "x86_64", "commit": "0123456789abcdef0123456789abcdef01234567", "modified": false,
 "repository": "$address", "components": [
 {"name": "glibc", "files": ["crti.o"], "licence": "LGPL-2.1-or-later",
  "package": "libc6-dev", "package_version": "2.36-9", "package_arch": "amd64",
  "source": "glibc", "source_version": "2.36-9", "built_from": null,
  "copyright": "$work/copyright"}]}
EOF
  "$top/scripts/notices/write-notices" "$work/components.json" >"$work/NOTICES" ||
    fail "write-notices fails for $address"
  # The paragraphs that name the commit, each joined into one line; then
  # each must hold the address as it is, and so must one of its lines.
  awk 'BEGIN { RS = "" } /0123456789abcdef/ { gsub(/\n/, " "); print }' "$work/NOTICES" >"$work/named"
  [ "$(wc -l <"$work/named")" -eq 2 ] ||
    fail "the notices name the commit in $(wc -l <"$work/named") paragraphs, not 2 (the source's and the relink's)"
  [ "$(grep -cF "$address" "$work/named")" -eq 2 ] || fail "a paragraph that names the commit does not name $address"
  [ "$(grep -cF "$address" "$work/NOTICES")" -eq 2 ] || fail "the notices break $address across lines:
$(grep -F 0123456789abcdef "$work/NOTICES")"
done <<ADDRESSES
https://example.org/moon-version-check
https://git.example.org/tools/moon-version-check-with-a-long-name.git
https://git.example.org/a-group/a-sub-group/another-one/moon-version-check-mirror-of-releases.git
https://example.org/~someone/x/y/z/moon-version-check
ADDRESSES
echo "notices wrap test: passed"
