#!/bin/sh
# make install and make uninstall run whole, without a build: on a stand-in
# for a build folder, and on installs made by hand, each case against the
# files left, the status, what is said and the record, written by hand
# (PREFIX=/ staged, a fresh prefix beside the sibling that shares its start,
# a record that is a link, files that are links now, what an uninstall
# keeps, and the line for root that another user is given).
#   install_stand_in_test.sh
set -eu
[ $# -eq 0 ] || { echo "usage: install_stand_in_test.sh" >&2; exit 2; }
# shellcheck source=tests/install_common.sh
. "$(dirname "$0")/install_common.sh"
. "$scripts/setup/root-commands.sh"
me=$(id -u)

# install and uninstall run whole, on a stand-in for a build folder whose
# cmake_install.cmake installs three files as CMake's does, in a folder D
# of each case's own, beside O, which they must not touch. Each case is
# checked against the files left, the status, a line said, and the record,
# written by hand; P is the prefix D/p.
stand_in=$work/stand-in
mkdir -p "$stand_in/source"
echo "#!/bin/sh" >"$stand_in/source/moon-version-check"
echo "a page" | gzip -n >"$stand_in/source/moon-version-check.1.gz"
echo "a copyright" >"$stand_in/source/copyright"
cat >"$stand_in/cmake_install.cmake" <<CMAKE
if(NOT DEFINED CMAKE_INSTALL_PREFIX)
  set(CMAKE_INSTALL_PREFIX "/usr/local")
endif()
string(REGEX REPLACE "/\$" "" CMAKE_INSTALL_PREFIX "\${CMAKE_INSTALL_PREFIX}")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/bin" TYPE EXECUTABLE FILES "$stand_in/source/moon-version-check")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/man/man1" TYPE FILE FILES "$stand_in/source/moon-version-check.1.gz")
file(INSTALL DESTINATION "\${CMAKE_INSTALL_PREFIX}/share/doc/moon-version-check" TYPE FILE FILES "$stand_in/source/copyright")
CMAKE
chmod -R a+rX "$stand_in"
whole_case() {
  d=$work/whole/$1
  o=$d/O
  p=$d/p
  mkdir -p "$o"
  echo "not the install's" >"$o/file"
}
# The paths under FOLDER, folders marked with a slash, sorted.
paths_under() { (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort | tr '\n' ' '); }
# Fails unless RECORD holds the lines given, P standing for PREFIX.
#   record_is RECORD PREFIX LINE...
record_is() {
  record=$1 record_prefix=$2
  shift 2
  expected_record=$(printf '%s\n' "$@" | sed "s|P|$record_prefix|")
  [ "$(cat "$record")" = "$expected_record" ] || fail "the record $record: $(cat "$record"), not $expected_record"
}
install_files="bin/ bin/moon-version-check share/ share/doc/ share/doc/moon-version-check/ share/doc/moon-version-check/copyright share/man/ share/man/man1/ share/man/man1/moon-version-check.1.gz share/moon-version-check/ share/moon-version-check/install-record"
file_lines="file P/bin/moon-version-check|file P/share/doc/moon-version-check/copyright|file P/share/man/man1/moon-version-check.1.gz|file P/share/moon-version-check/install-record"
folder_lines="folder P/bin|folder P/share|folder P/share/doc|folder P/share/doc/moon-version-check|folder P/share/man|folder P/share/man/man1|folder P/share/moon-version-check"

# PREFIX=/, staged: the install goes in the stage, the record names the
# paths from the root, and the stage, there before, is not the install's.
whole_case root-prefix
mkdir "$d/stage"
for given in / //; do
  run env DESTDIR="$d/stage" "$scripts/install/install" "$stand_in" "$given"
  [ "$status" -eq 0 ] && [ "$(paths_under "$d/stage")" = "$install_files " ] ||
    fail "an install with PREFIX=$given, staged: status $status, $(paths_under "$d/stage"): $(cat "$work/err")"
  IFS='|'
  # shellcheck disable=SC2086 # the lines, split at |
  record_is "$d/stage/share/moon-version-check/install-record" "" $file_lines $folder_lines "end 11"
  unset IFS
  run env DESTDIR="$d/stage" "$scripts/install/uninstall" "$given"
  [ "$status" -eq 0 ] && [ -d "$d/stage" ] && [ -z "$(paths_under "$d/stage")" ] ||
    fail "an uninstall with PREFIX=$given, staged: status $status, left $(paths_under "$d")"
done
[ "$(paths_under "$d")" = "O/ O/file stage/ " ] || fail "PREFIX=/, staged, left $(paths_under "$d")"
# With nothing installed there, it says where it looked, stage and all.
run env DESTDIR="$d/stage" "$scripts/install/uninstall" /
[ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "uninstall: nothing installed under $d/stage/ (no $d/stage/share/moon-version-check/install-record); give make uninstall the PREFIX and DESTDIR that make install had" ] ||
  fail "an uninstall of nothing with PREFIX=/, staged: status $status: $(cat "$work/err")"

# A fresh prefix is the install's own, and so stays in its record when it
# is installed over; the sibling that shares its start is another's.
whole_case fresh
"$scripts/install/install" "$stand_in" "$d/px" >/dev/null
before=$(snapshot "$d/px")
for round in 1 2; do
  run "$scripts/install/install" "$stand_in" "$p"
  [ "$status" -eq 0 ] && [ "$(paths_under "$p")" = "$install_files " ] ||
    fail "an install into a fresh prefix (run $round): status $status, $(paths_under "$p"): $(cat "$work/err")"
  IFS='|'
  # shellcheck disable=SC2086 # the lines, split at |
  record_is "$p/share/moon-version-check/install-record" "$p" $file_lines "folder P" $folder_lines "end 12"
  unset IFS
done
run "$scripts/install/uninstall" "$p"
[ "$status" -eq 0 ] && [ "$(paths_under "$d")" = "O/ O/file px/ $(printf '%s\n' $install_files | sed 's|^|px/|' | tr '\n' ' ')" ] ||
  fail "an uninstall beside a sibling: status $status, left $(paths_under "$d"): $(cat "$work/err")"
[ -z "$(cat "$work/err")" ] && [ "$(cat "$work/out")" = "$(printf 'uninstall: removed %s\n' "$p/bin/moon-version-check" \
  "$p/share/doc/moon-version-check/copyright" "$p/share/man/man1/moon-version-check.1.gz" \
  "$p/share/moon-version-check" "$p/share/man/man1" "$p/share/man" "$p/share/doc/moon-version-check" \
  "$p/share/doc" "$p/share" "$p/bin" "$p")" ] || fail "an uninstall says $(cat "$work/out" "$work/err")"
[ "$(snapshot "$d/px")" = "$before" ] || fail "an uninstall changed the sibling that shares its prefix's start"

# A record that is a link, dangling or not, is refused before anything is
# made, and left as it is.
for target in ../../../O/gone ../../../O/file; do
  whole_case "record-a-link-${target##*/}"
  mkdir -p "$p/share/moon-version-check"
  ln -s "$target" "$p/share/moon-version-check/install-record"
  run "$scripts/install/install" "$stand_in" "$p"
  [ "$status" -eq 1 ] && grep -qxF "install: the record $p/share/moon-version-check/install-record is refused: it is not a regular file; nothing installed" "$work/err" ||
    fail "an install over a record that links to $target: status $status: $(cat "$work/err")"
  [ "$(paths_under "$d")" = "O/ O/file p/ p/share/ p/share/moon-version-check/ p/share/moon-version-check/install-record " ] &&
    [ -L "$p/share/moon-version-check/install-record" ] && [ "$(cat "$o/file")" = "not the install's" ] ||
    fail "an install over a record that links to $target left $(paths_under "$d")"
done

# A dangling link where a folder of the install goes stops the install,
# and is not its own: the record names what the install made and what it
# was to put, not the link, which is left, leading nowhere.
whole_case a-dangling-link-for-a-folder
mkdir -p "$p/share"
ln -s ../../O/gone "$p/share/man"
run "$scripts/install/install" "$stand_in" "$p"
[ "$status" -ne 0 ] && [ -L "$p/share/man" ] && [ ! -e "$o/gone" ] ||
  fail "an install with a dangling link where a folder goes: status $status: $(cat "$work/err")"
record_is "$p/share/moon-version-check/install-record" "$p" "file P/bin/moon-version-check" \
  "file P/share/doc/moon-version-check/copyright" "file P/share/man/man1/moon-version-check.1.gz" \
  "file P/share/moon-version-check/install-record" "folder P/bin" "folder P/share/doc" \
  "folder P/share/doc/moon-version-check" "folder P/share/man/man1" "folder P/share/moon-version-check" "end 9"

# A file of the install, or one in its way, that is a link now is
# replaced, not written through.
whole_case file-a-link
mkdir -p "$p/bin"
ln -s ../../O/file "$p/bin/moon-version-check"
"$scripts/install/install" "$stand_in" "$p" >/dev/null
rm "$p/share/doc/moon-version-check/copyright"
ln -s ../../../../O/file "$p/share/doc/moon-version-check/copyright"
"$scripts/install/install" "$stand_in" "$p" >/dev/null
[ ! -L "$p/bin/moon-version-check" ] && [ ! -L "$p/share/doc/moon-version-check/copyright" ] &&
  [ "$(cat "$p/share/doc/moon-version-check/copyright")" = "a copyright" ] ||
  fail "an install over links left $(ls -l "$p/bin" "$p/share/doc/moon-version-check")"
[ "$(cat "$o/file")" = "not the install's" ] || fail "an install wrote through a link"

# Uninstall: a file that is a link to a folder now is removed as the link,
# and the folder it leads to is not touched.
whole_case file-a-link-to-a-folder
"$scripts/install/install" "$stand_in" "$p" >/dev/null
rm "$p/bin/moon-version-check"
ln -s ../../O "$p/bin/moon-version-check"
run "$scripts/install/uninstall" "$p"
[ "$status" -eq 0 ] && [ "$(paths_under "$d")" = "O/ O/file " ] && grep -qxF "uninstall: removed $p/bin/moon-version-check" "$work/out" ||
  fail "an uninstall with a link to a folder in a file's place: status $status, left $(paths_under "$d"): $(cat "$work/err")"

# Uninstall: a file that is a folder now is left, and so is each folder
# that holds it or what the install did not put there; the record keeps
# them, for the next run, which says the same.
whole_case left
"$scripts/install/install" "$stand_in" "$p" >/dev/null
rm "$p/share/doc/moon-version-check/copyright"
mkdir "$p/share/doc/moon-version-check/copyright"
: >"$p/share/man/other"
for round in 1 2; do
  run "$scripts/install/uninstall" "$p"
  [ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "uninstall: $p/share/doc/moon-version-check/copyright is left as it is: it is a folder now, not the file that was installed" ] ||
    fail "an uninstall with a folder in a file's place (run $round): status $status: $(cat "$work/err")"
  [ "$(paths_under "$p")" = "share/ share/doc/ share/doc/moon-version-check/ share/doc/moon-version-check/copyright/ share/man/ share/man/other share/moon-version-check/ share/moon-version-check/install-record " ] ||
    fail "an uninstall with a folder in a file's place (run $round) left $(paths_under "$p")"
  record_is "$p/share/moon-version-check/install-record" "$p" "file P/share/doc/moon-version-check/copyright" \
    "file P/share/moon-version-check/install-record" "folder P" "folder P/share" "folder P/share/doc" \
    "folder P/share/doc/moon-version-check" "folder P/share/man" "folder P/share/moon-version-check" "end 8"
done

# What uninstall does with what became of an install: each row changes a
# copy of one install (its record moved to the copy's prefix P, in D,
# beside O) and gives the status, a line said (on either output), the
# paths left in D (ALL for the whole install) and the record's lines then
# (";" between them, P for the prefix; "same" for the record as it was),
# written by hand.
whole_case template
"$scripts/install/install" "$stand_in" "$p" >/dev/null
template=$p
while IFS='|' read -r name change expected said left record; do
  whole_case "uninstall-$name"
  cp -a "$template" "$p"
  sed -i "s|$template|$p|" "$p/share/moon-version-check/install-record"
  eval "$change"
  cp "$p/share/moon-version-check/install-record" "$work/record-before"
  run "$scripts/install/uninstall" "$p"
  eval "said=\"$said\""
  left=$(printf '%s' "$left" | sed "s|ALL|p/ $(printf '%s\n' $install_files | sed 's|^|p/|' | tr '\n' ' ')|")
  got=$(paths_under "$d")
  [ "$status" -eq "$expected" ] && grep -qxF "$said" "$work/out" "$work/err" && [ "$got" = "O/ O/file $left" ] ||
    fail "uninstall, $name: status $status (not $expected), left $got (not $left): $(cat "$work/out" "$work/err")"
  case $record in
    "") ;;
    same) cmp -s "$work/record-before" "$p/share/moon-version-check/install-record" || fail "uninstall, $name: the record changed" ;;
    *)
      IFS=';'
      # shellcheck disable=SC2086 # the lines, split at ;
      record_is "$p/share/moon-version-check/install-record" "$p" $record
      unset IFS ;;
  esac
done <<'CASES'
whole|:|0|uninstall: removed $p/bin/moon-version-check|
a-file-gone|rm "$p/bin/moon-version-check"|0|uninstall: $p/bin/moon-version-check was already gone|
its-folder-gone|rm -r "$p/share/man"|0|uninstall: $p/share/man/man1/moon-version-check.1.gz was already gone|
the-prefix-holding-another-file|: >"$p/other"|0|uninstall: kept $p: it holds what the install did not put there|p/ p/other 
a-folder-a-link-now|mv "$p/share/man" "$d/man"; ln -s ../man "$p/share/man"|1|uninstall: $p/share/man/man1/moon-version-check.1.gz is left as it is: it, or a folder on its way, is a link or leads outside $p|man/ man/man1/ man/man1/moon-version-check.1.gz p/ p/share/ p/share/man p/share/moon-version-check/ p/share/moon-version-check/install-record |file P/share/man/man1/moon-version-check.1.gz;file P/share/moon-version-check/install-record;folder P;folder P/share;folder P/share/man;folder P/share/man/man1;folder P/share/moon-version-check;end 7
a-folder-a-file-now|rm -r "$p/share/doc/moon-version-check"; : >"$p/share/doc/moon-version-check"|1|uninstall: $p/share/doc/moon-version-check is left as it is: it is not a folder now|p/ p/share/ p/share/doc/ p/share/doc/moon-version-check p/share/moon-version-check/ p/share/moon-version-check/install-record |file P/share/moon-version-check/install-record;folder P;folder P/share;folder P/share/doc;folder P/share/doc/moon-version-check;folder P/share/moon-version-check;end 6
a-sibling-in-the-record|sed -i "1s#^file $p/#file ${p}x/#" "$p/share/moon-version-check/install-record"; mkdir -p "${p}x/bin"; : >"${p}x/bin/moon-version-check"|1|uninstall: the record $p/share/moon-version-check/install-record is refused: it names ${p}x/bin/moon-version-check, which is not a path within $p; nothing removed|ALLpx/ px/bin/ px/bin/moon-version-check |same
the-prefix-as-a-file-in-the-record|sed -i "1s#^file $p/bin/moon-version-check\$#file $p#" "$p/share/moon-version-check/install-record"|1|uninstall: the record $p/share/moon-version-check/install-record is refused: it names $p, which is not a path within $p; nothing removed|ALL|same
CASES

# A run stopped by a signal (HUP, INT or TERM, here from a stand-in for the
# command it runs) removes its own folder in the temp folder as it ends.
whole_case stopped
mkdir "$d/tmp" "$d/stubs"
while read -r script command pattern; do
  printf '#!/bin/sh\ncase "$*" in *"%s"*) kill -TERM 0 ;; esac\nexec "%s" "$@"\n' "$pattern" "$(command -v "$command")" >"$d/stubs/$command"
  chmod 755 "$d/stubs/$command"
  if [ "$script" = install ]; then set -- "$stand_in" "$p"; else set -- "$p"; fi
  status=0
  setsid -w env PATH="$d/stubs:$PATH" TMPDIR="$d/tmp" "$scripts/install/$script" "$@" >"$work/out" 2>&1 || status=$?
  rm "$d/stubs/$command"
  [ "$status" -ne 0 ] && [ -z "$(ls -A "$d/tmp")" ] ||
    fail "$script stopped by TERM: status $status, left $(ls -A "$d/tmp") in the temp folder: $(cat "$work/out")"
  [ "$script" = uninstall ] || "$scripts/install/install" "$stand_in" "$p" >/dev/null
done <<'CASES'
install cmake --install
uninstall ls -A
CASES

# Root's uninstall acts as the user who owns a folder that a recorded path
# is in, though the prefix is root's: that user removes what is in it, and
# nothing of root's, and root is told how to hand the rest to them.
if [ "$me" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
  whole_case a-users-folder
  "$scripts/install/install" "$stand_in" "$p" >/dev/null
  chmod 755 "$work" "$work/whole" "$d"
  chown -R 65534:65534 "$p/bin"
  mkdir "$d/tmp"
  chown 65534:65534 "$d/tmp"
  run env TMPDIR="$d/tmp" "$scripts/install/uninstall" "$p"
  [ "$status" -eq 1 ] && grep -qF "uninstall: root acted as nobody, who owns $p, and what is named above nobody may not remove" "$work/err" &&
    [ "$(paths_under "$p")" = "bin/ share/ share/doc/ share/doc/moon-version-check/ share/doc/moon-version-check/copyright share/man/ share/man/man1/ share/man/man1/moon-version-check.1.gz share/moon-version-check/ share/moon-version-check/install-record " ] ||
    fail "root's uninstall with a folder of a user's: status $status, left $(paths_under "$p"): $(cat "$work/err")"
fi

# Root's install for the user who owns the prefix gives the PATH hint for
# that user's home, as the user database (here a stand-in for getent) has
# it, where that user's Debian ~/.profile puts ~/.local/bin on PATH.
if [ "$me" -eq 0 ] && command -v setpriv >/dev/null 2>&1; then
  whole_case a-users-home
  mkdir -p "$d/h" "$d/tmp" "$d/stubs"
  chmod 755 "$work" "$work/whole" "$d"
  # shellcheck disable=SC2016 # Debian's ~/.profile, as it is written
  printf 'if [ -d "$HOME/.local/bin" ] ; then\n    PATH="$HOME/.local/bin:$PATH"\nfi\n' >"$d/h/.profile"
  chown -R 65534:65534 "$d/h" "$d/tmp"
  printf '#!/bin/sh\n[ "$1 $2" != "passwd 65534" ] || { echo "nobody:x:65534:65534:nobody:%s:/usr/sbin/nologin"; exit 0; }\nexec "%s" "$@"\n' \
    "$d/h" "$(command -v getent)" >"$d/stubs/getent"
  chmod 755 "$d/stubs/getent"
  run env PATH="$d/stubs:/usr/bin:/bin" TMPDIR="$d/tmp" "$scripts/install/install" "$stand_in" "$d/h/.local"
  [ "$status" -eq 0 ] && [ "$(tail -n 1 "$work/out")" = "-- $d/h/.local/bin is not on PATH yet; ~/.profile puts it there at the next login. Until then, in this shell: export PATH=\"$d/h/.local/bin:\$PATH\"" ] ||
    fail "root's install in a user's home: status $status: $(cat "$work/out" "$work/err")"
fi

# Another user's uninstall of root's install names the line for root to
# run, PREFIX and DESTDIR quoted as the shell reads them back, quotes in
# them and all.
play_another_user
user_temp=${TMPDIR:-/tmp}
if [ "$me" -eq 0 ] && [ -n "$as_user" ]; then
  user_temp=$others/tmp
  mkdir "$user_temp"
  chown 65534:65534 "$user_temp"
fi
if [ -n "$as_user" ]; then
  stage="$others/st'age \$x"
  prefix="$others/it's \"p\""
  DESTDIR=$stage "$scripts/install/install" "$stand_in" "$prefix" >/dev/null
  [ "$as_user" != env ] || find "$stage" -type d -exec chmod a-w {} +
  run $as_user env TMPDIR="$user_temp" DESTDIR="$stage" "$others/scripts/install/uninstall" "$prefix"
  line=$(root_commands_in <"$work/err")
  words=$(sh -c "set -- $line; printf '%s\n' \"\$@\"")
  [ "$status" -eq 1 ] && [ "$words" = "$(printf '%s\n' make uninstall "PREFIX=$prefix" "DESTDIR=$stage")" ] ||
    fail "another user's uninstall of root's install: status $status, the line for root is read as $words: $(cat "$work/err")"
  chmod -R u+w "$stage"
  DESTDIR=$stage "$scripts/install/uninstall" "$prefix" >/dev/null
fi

echo "install stand-in test: passed"
