#!/bin/sh
# The package's copyright file gives every licence it names a text: the
# package check's reading of it, on copyright files written by hand, and the
# paragraphs that write-embedded-copyright adds to the project's own, for
# two components that share a copyright file and one whose copyright file
# refers to a licence text that is a link to another.
#   copyright_texts_test.sh SOURCE_DIR
set -eu
top=$1
fail() { echo "copyright texts test: $*" >&2; exit 1; }
checks_top=$top
. "$top/scripts/check/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Whether the check passes on the copyright file made of the paragraphs in
# TEXT, each line of which is a line of the file ("|" a blank line).
passes() {
  printf '%s\n' "$1" | tr '|' '\n' >"$work/copyright"
  (expect_licences_given "$work/copyright") >/dev/null 2>&1
}
header="Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/|"
while IFS=: read -r expected what text; do
  if passes "$header$text"; then verdict=passes; else verdict=fails; fi
  [ "$verdict" = "$expected" ] || fail "the check $verdict on a copyright file $what"
done <<TABLE
passes:with a stand-alone paragraph:Files: *|Copyright: x|License: Expat||License: Expat| text
passes:with the text in the Files paragraph:Files: *|Copyright: x|License: Expat| text
passes:with an exception's paragraph:Files: a|Copyright: x|License: GPL-3.0-or-later WITH GCC-exception-3.1||License: GPL-3.0-or-later WITH GCC-exception-3.1| text
passes:with each of two licences' paragraphs:Files: a|Copyright: x|License: GPL-2+ or Artistic||License: GPL-2+| text||License: Artistic| text
fails:with no text of a licence:Files: *|Copyright: x|License: Expat
fails:with a stand-alone paragraph that has no text:Files: *|Copyright: x|License: Expat||License: Expat
fails:with a paragraph of another licence only:Files: *|Copyright: x|License: Expat||License: MIT| text
fails:with one of two licences' paragraphs:Files: a|Copyright: x|License: GPL-2+ or Artistic||License: GPL-2+| text
fails:with the licence but not its exception:Files: a|Copyright: x|License: GPL-3.0-or-later WITH GCC-exception-3.1||License: GPL-3.0-or-later| text
fails:whose second Files paragraph has no text:Files: *|Copyright: x|License: Expat||Files: b|Copyright: y|License: BSD-3-Clause||License: Expat| text
TABLE

# Two components with one copyright file, which refers to GPL, a link to
# GPL-3 on Debian; a third with its own.
cat >"$work/shared" <<'EOF'
Copyright (C) the toolchain's authors.
On Debian systems, the GNU General Public License is in
`/usr/share/common-licenses/GPL', and version 2 in `/usr/share/common-licenses/GPL-2'.
EOF
printf 'Copyright (C) the C library authors.\n' >"$work/own"
cat >"$work/components.json" <<EOF
{"target": "x86_64", "commit": "", "modified": false, "repository": "", "components": [
 {"name": "libbacktrace", "files": ["libbacktrace.a"], "licence": "BSD-3-Clause",
  "package": "libgcc-dev", "package_version": "1", "package_arch": "amd64",
  "source": "gcc", "source_version": "1", "built_from": null, "copyright": "$work/shared"},
 {"name": "libgcc", "files": ["libgcc_eh.a"], "licence": "GPL-3.0-or-later WITH GCC-exception-3.1",
  "package": "libgcc-dev", "package_version": "1", "package_arch": "amd64",
  "source": "gcc", "source_version": "1", "built_from": null, "copyright": "$work/shared"},
 {"name": "glibc", "files": ["crti.o"], "licence": "LGPL-2.1-or-later",
  "package": "libc6-dev", "package_version": "1", "package_arch": "amd64",
  "source": "glibc", "source_version": "1", "built_from": null, "copyright": "$work/own"}]}
EOF
# Run as a fresh machine runs it, where Python writes compiled modules
# unless told not to: it leaves none in the source tree.
env -u PYTHONDONTWRITEBYTECODE "$top/scripts/notices/write-embedded-copyright" \
  "$work/components.json" >"$work/embedded" || fail "write-embedded-copyright fails"
[ ! -e "$top/scripts/notices/__pycache__" ] ||
  fail "write-embedded-copyright left compiled code in $top/scripts/notices/__pycache__"
{ cat "$top/packaging/debian/copyright"; echo; cat "$work/embedded"; } >"$work/copyright"
expect_licences_given "$work/copyright"
# A line of spaces alone would end a paragraph: an empty line within a
# field is a full stop.
! grep -n '^[[:space:]]\{1,\}$' "$work/copyright" >"$work/blank" ||
  fail "the copyright file has a line of spaces alone, which ends a paragraph: line $(head -n 1 "$work/blank")"
licences=$(sed -n '/^Files:/,/^$/d; s/^License: //p' "$work/copyright" | sort | tr '\n' ';')
[ "$licences" = "BSD-3-Clause;Expat;GPL-3.0-or-later WITH GCC-exception-3.1;LGPL-2.1-or-later;" ] ||
  fail "the stand-alone License paragraphs are of $licences"
# Every text it names on a Debian system is a file, not a link to another.
for text in $(grep -oE '/usr/share/common-licenses/[[:alnum:].+_-]*[[:alnum:]+]' "$work/copyright" | sort -u); do
  [ -f "$text" ] || fail "the copyright file names $text, which this system does not have"
  [ ! -L "$text" ] || fail "the copyright file names $text, a link to $(readlink "$text")"
done
grep -q "common-licenses/GPL-3'" "$work/copyright" ||
  fail "the copyright file does not name GPL-3 where the quoted one names GPL"
echo "copyright texts test: passed"
