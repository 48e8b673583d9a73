#!/bin/sh
# The scripts stand in folders by what they serve, and each folder and each
# script says in its opening line what it is for, so that a reader finds a
# part from the listing alone.
#   layout_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: layout_test.sh SOURCE_DIR" >&2; exit 2; }
cd "$1"
fail() { echo "layout test: $*" >&2; exit 1; }

for entry in scripts/*; do
  [ -d "$entry" ] || fail "$entry stands outside the folders of scripts/"
  [ -f "$entry/README.md" ] || fail "$entry has no README.md saying what it is for"
  [ "$(wc -l <"$entry/README.md")" -eq 1 ] ||
    fail "$entry/README.md is not one line"
done

# The first line after the interpreter and shellcheck's directives is one
# sentence: a comment (a docstring's first line in Python) that ends in a
# full stop, with nothing of the same sentence on the next line.
for script in scripts/*/*; do
  [ "${script##*/}" != README.md ] || continue
  awk -v script="$script" '
    NR == 1 && /^#!/ { next }
    /^# shellcheck / { next }
    !seen { seen = 1
      if (!(/^# [A-Z].*\.$/ || /^"""[A-Z].*\.$/)) { print script ": opening line is not one sentence: " $0; bad = 1; exit }
      next }
    { if (!(/^#$/ || /^$/ || /^[^#]/)) { print script ": the opening sentence goes on: " $0; bad = 1 }
      exit }
    END { exit bad }' "$script" >&2 || fail "$script does not open with one line of what it is for"
done
# CONTRIBUTING.md opens with a map that names every folder and every file
# of the program, so that a newcomer finds each without a search.
map=$(awk '/^## Map/ { on = 1; next } /^## / { on = 0 } on' CONTRIBUTING.md)
[ -n "$map" ] || fail "CONTRIBUTING.md has no map"
# The tracked files where git can tell, else every file but those of a
# build folder (one that holds a CMake cache).
tracked() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files
  else
    find . -name .git -prune -o -type d -exec test -e '{}/CMakeCache.txt' ';' -prune -o \
      -type f -print | sed 's|^\./||'
  fi
}
folders=$(tracked | sed -n 's|/[^/]*$||p' | sed 's|^\(fuzz/corpus\)/.*|\1|' | sort -u)
for folder in $folders; do
  printf '%s\n' "$map" | grep -qF "\`$folder/\`" || fail "the map in CONTRIBUTING.md does not name $folder/"
done
for file in $(tracked | grep -E '^(base/|probe/|cmd/|version_check\.)' | grep -v CMakeLists.txt); do
  printf '%s\n' "$map" | grep -qF "\`$file\`" || fail "the map in CONTRIBUTING.md does not name $file"
done
echo "layout test: passed"
