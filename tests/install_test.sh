#!/bin/sh
# make install and make uninstall, as scripts/install/install and
# scripts/install/uninstall do them: the PATH hint, what an install puts and
# runs, uninstall from the install's own record (staged or not, with folders
# that were there before, with a file since replaced by a folder, after an
# install that stopped part-way), and what each refuses and says. The
# installed executable runs against a fake moon (under MVC_TEST_EMULATOR, the
# emulator of a cross build, when set).
#   install_test.sh BUILD_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: install_test.sh BUILD_DIR" >&2; exit 2; }
build_dir=$1
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
checks_top=$(cd "$(dirname "$0")/.." && pwd)
. "$checks_top/scripts/check/checks.sh"
top=$(cd "$(dirname "$0")/.." && pwd)
scripts=$top/scripts

# The record's place within a prefix, from the scripts themselves.
. "$scripts/install/install-record.sh"
record_file=$(record_in "")
record_file=${record_file#/}
# shellcheck disable=SC2154 # from checks.sh
expected_files=$(printf '%s\n' $installed_files "$record_file" | sort)

# Runs COMMAND..., leaving its status in $status and what it wrote in
# $work/out and $work/err.
run() {
  status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
}
# The files (not the folders) under ROOT, one a line, sorted.
files_under() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }
# Every path under ROOT with its type, size and mode, and each file's checksum.
snapshot() { (cd "$1" && find . -printf '%p %y %s %m\n' -type f -exec cksum {} + | sort); }
# A line indented by two spaces is one to run as root.
no_root_lines() { ! grep -q '^  ' "$1" || fail "$2 has a line to run as root: $(cat "$1")"; }

# Each script answers a missing, extra or relative argument with its usage.
while IFS='|' read -r script args; do
  # shellcheck disable=SC2086
  run "$scripts/install/$script" $args
  [ "$status" -eq 2 ] && grep -q "^usage: $script " "$work/err" ||
    fail "$script $args: status $status, not 2 with the usage: $(cat "$work/err")"
done <<'CASES'
install|
install|build
install|build /usr/local extra
install|build relative/prefix
install|build /usr/../local
install|build /usr/./local
uninstall|
uninstall|/usr/local extra
uninstall|relative/prefix
uninstall|/usr/local/..
CASES
# A control character in PREFIX or DESTDIR would end its line in the record,
# and a relative DESTDIR is no root: each is refused with the usage, before
# anything is made.
newline='
'
tab=$(printf '\t')
for roots in "|$work/a${newline}b" "|$work/a${tab}b" "|$work/a\\b" "$work/st${newline}age|/usr/local" "relative|/usr/local"; do
  destdir=${roots%%|*}
  prefix=${roots#*|}
  for script in install uninstall; do
    if [ "$script" = install ]; then set -- "$build_dir" "$prefix"; else set -- "$prefix"; fi
    run env DESTDIR="$destdir" "$scripts/install/$script" "$@"
    [ "$status" -eq 2 ] && grep -q "^usage: $script " "$work/err" ||
      fail "$script with DESTDIR '$destdir', PREFIX '$prefix': status $status: $(cat "$work/err")"
    [ "$(ls -A "$work")" = "err${newline}out" ] ||
      fail "$script with DESTDIR '$destdir', PREFIX '$prefix' made $(ls -A "$work")"
  done
done

# The PATH hint, with the executable where the install's list of files puts
# it: none where that folder is on PATH or the install is staged; where
# Debian's ~/.profile puts ~/.local/bin on PATH at login, it says so; else
# the line that adds it. Each hint ends on that line, in CMake's "-- " shape.
mkdir -p "$work/debian/.local/bin" "$work/other"
# shellcheck disable=SC2016 # Debian's ~/.profile, as it is written
printf 'if [ -d "$HOME/.local/bin" ] ; then\n    PATH="$HOME/.local/bin:$PATH"\nfi\n' \
  >"$work/debian/.profile"
echo 'PATH=/usr/bin:/bin' >"$work/other/.profile"
while IFS='|' read -r bin path home destdir expected; do
  home=$work/$home
  bin=$(printf '%s' "$bin" | sed "s|HOME|$home|")
  run env PATH="$path" HOME="$home" DESTDIR="$destdir" cmake \
    "-DCMAKE_INSTALL_MANIFEST_FILES=/opt/mvc/share/doc/moon-version-check/copyright;$bin/moon-version-check;/opt/mvc/share/moon-version-check/report.schema.json" \
    -P "$top/cmake/path-hint.cmake"
  hint=$(cat "$work/out" "$work/err")
  case $expected in
    none) [ -z "$hint" ] || fail "a PATH hint for $bin with PATH $path, DESTDIR '$destdir': $hint" ;;
    *)
      ! printf '%s\n' "$hint" | grep -qv '^-- ' || fail "the hint is not in CMake's shape: $hint"
      # The line, run by the shell, puts the folder first on PATH, as it
      # is written.
      line=$(printf '%s\n' "$hint" | tail -n 1)
      case $line in
        "-- "*"shell: export PATH="*) ;;
        *) fail "the hint for $bin does not end on the line that adds it: $hint" ;;
      esac
      added=$(env PATH=/usr/bin:/bin sh -c "${line#*shell: }"' && printf "%s" "$PATH"')
      [ "$added" = "$bin:/usr/bin:/bin" ] || fail "the hint's line for $bin makes PATH $added"
      no_root_lines "$work/out" "the PATH hint"
      login=no
      case $hint in *"next login"*) login=yes ;; esac
      [ "$login" = "$expected" ] || fail "the hint for $bin, ~/.profile's part: $login, not $expected: $hint" ;;
  esac
done <<'CASES'
/opt/mvc/sbin|/usr/bin:/bin|other||no
/opt/mvc/sbin|/usr/bin:/opt/mvc/sbin:/bin|other||none
/opt/mvc/sbin|/usr/bin:/bin|other|/stage|none
HOME/.local/bin|/usr/bin:/bin|debian||yes
HOME/.local/bin|/usr/bin:/bin|other||no
/opt/mvc/bin|/usr/bin:/bin|debian||no
/opt/m $x `id` "q" 'r'/bin|/usr/bin:/bin|other||no
CASES

# The install itself, into a prefix that is not there yet and is off PATH,
# and then again over itself: exactly the files that an install holds, the
# executable runs and man finds its page, and the hint names the folder the
# executable went to, last.
prefix=$work/fresh/prefix
"$scripts/install/install" "$build_dir" "$prefix" >/dev/null
PATH="/usr/bin:/bin" "$scripts/install/install" "$build_dir" "$prefix" >"$work/out"
[ "$(files_under "$prefix")" = "$expected_files" ] ||
  fail "the install holds $(files_under "$prefix" | tr '\n' ' '), not $(echo $expected_files)"
executable=$(find "$prefix" -type f -name moon-version-check)
case $(tail -n 1 "$work/out") in
  *"export PATH=\"$(dirname "$executable"):\$PATH\"") ;;
  *) fail "the PATH hint does not name $(dirname "$executable") last: $(cat "$work/out")" ;;
esac
[ -x "$executable" ] || fail "the executable is not executable"
# The unwinder is built in: no run loads libgcc_s.
! readelf -dW "$executable" | grep -q 'NEEDED.*libgcc_s' || fail "the executable needs libgcc_s"
fake_moon "$work/fake-bin" "moon 1.2.3"
# shellcheck disable=SC2086
expect_report 0 "moon 1.2.3" env -i PATH="$work/fake-bin" MOONBIT_CHECK_MIN=1.2.3 \
  ${MVC_TEST_EMULATOR:-} "$executable"
MANPATH="$prefix/share/man" man -w moon-version-check >/dev/null ||
  fail "man does not find the installed page"
# Whatever the umask, folders are 0755 and files 0644, the executable 0755.
for mask in 077 0002; do
  modes=$work/modes-$mask/prefix
  (umask "$mask" && "$scripts/install/install" "$build_dir" "$modes" >/dev/null)
  wrong=$(find "$modes" \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -path '*/bin/*' \) \
    -o \( -type f -path '*/bin/*' ! -perm 755 \))
  [ -z "$wrong" ] || fail "an install under umask $mask: $(ls -ld $wrong)"
  "$scripts/install/uninstall" "$modes" >/dev/null
  rmdir "$work/modes-$mask"
done
# Uninstalling needs neither the build folder nor the source tree's
# builds: make uninstall with a preset that was never built removes every
# file and every folder that the first install created, the prefix too, and
# no folder above it, not even the one that the install made for it.
run make --no-print-directory -s -C "$top" uninstall PREFIX="$prefix" PRESET=never-built
[ "$status" -eq 0 ] || fail "make uninstall without a build folder: status $status: $(cat "$work/err")"
[ -d "$work/fresh" ] && [ -z "$(ls -A "$work/fresh")" ] || fail "uninstall left $(find "$work/fresh")"
rmdir "$work/fresh"
# With nothing installed there, it says what it needs.
run "$scripts/install/uninstall" "$prefix"
[ "$status" -eq 1 ] && grep -qF 'PREFIX and DESTDIR that make install had' "$work/err" ||
  fail "an uninstall of nothing: status $status: $(cat "$work/err")"

# PREFIX and DESTDIR reach the scripts from make as they were written,
# spaces, $, backticks and quotes in them, never pasted into a shell line;
# and so do SIGNING_KEY and ARCH.
odd="x \$HOME \$(echo y) \`echo z\` \"q\" 'r'"
shown=$(make --no-print-directory -s -C "$top" \
  --eval 'shown-environment: ; @printf "%s\n" "$$PREFIX" "$$DESTDIR" "$$SIGNING_KEY" "$$ARCH"' \
  shown-environment PREFIX="/p/$odd" DESTDIR="/d/$odd" SIGNING_KEY="/k/$odd" ARCH="a$odd")
[ "$shown" = "$(printf '%s\n' "/p/$odd" "/d/$odd" "/k/$odd" "a$odd")" ] ||
  fail "make hands the scripts other values than those given: $shown"
pasted=$(make --no-print-directory -n -C "$top" install uninstall dist test-dist \
  PREFIX=/mark-prefix DESTDIR=/mark-destdir SIGNING_KEY=/mark-key ARCH=mark-arch 2>&1 | grep mark-) &&
  fail "a recipe pastes a value into its shell line: $pasted"
prefix=$work/$odd
stage=$work/stage-$odd
make --no-print-directory -s -C "$top" uninstall PREFIX="$prefix" PRESET=never-built 2>/dev/null &&
  fail "make uninstall of nothing passed"
"$scripts/install/install" "$build_dir" "$prefix" >/dev/null
DESTDIR=$stage "$scripts/install/install" "$build_dir" "$prefix" >/dev/null
run make --no-print-directory -s -C "$top" uninstall PREFIX="$prefix" DESTDIR="$stage" PRESET=never-built
[ "$status" -eq 0 ] && [ -e "$prefix/bin/moon-version-check" ] && [ ! -e "$stage$prefix" ] ||
  fail "make uninstall of a staged install with odd paths: status $status: $(cat "$work/err")"
run make --no-print-directory -s -C "$top" uninstall PREFIX="$prefix" PRESET=never-built
[ "$status" -eq 0 ] && [ ! -e "$prefix" ] ||
  fail "make uninstall with odd paths: status $status: $(cat "$work/err")"
# Folders repeated or at the end of a path are one; the prefix is the same.
"$scripts/install/install" "$build_dir" "/$work//doubled/" >/dev/null
"$scripts/install/uninstall" "$work/doubled" >/dev/null
[ ! -e "$work/doubled" ] || fail "an install to //PREFIX/ is not uninstalled from PREFIX"
rm -rf "$stage"

# Folders that were there before the install are kept, empty as they were;
# the prefix is the same with a slash at its end, as people type it.
prefix=$work/kept
mkdir -p "$prefix/bin" "$prefix/share/man" "$prefix/share/doc"
"$scripts/install/install" "$build_dir" "$prefix" >/dev/null
"$scripts/install/uninstall" "$prefix/" >/dev/null
folders=$(cd "$prefix" && find . | sort | tr '\n' ' ')
[ "$folders" = ". ./bin ./share ./share/doc ./share/man " ] || fail "uninstall left $folders"

# A staged install and its uninstall never touch the prefix itself, here
# holding a live install of its own.
prefix=$work/live
stage=$work/stage
"$scripts/install/install" "$build_dir" "$prefix" >/dev/null
before=$(snapshot "$prefix")
PATH="/usr/bin:/bin" DESTDIR=$stage "$scripts/install/install" "$build_dir" "$prefix" >"$work/out"
[ "$(files_under "$stage$prefix")" = "$expected_files" ] || fail "the staged install holds $(files_under "$stage")"
! grep -q 'not on PATH' "$work/out" || fail "a PATH hint for a staged install"
[ "$(snapshot "$prefix")" = "$before" ] || fail "a staged install changed the live one"
DESTDIR=$stage "$scripts/install/uninstall" "$prefix" >/dev/null
[ -z "$(find "$stage" ! -type d)" ] || fail "the staged uninstall left $(find "$stage" ! -type d)"
# The folders it made in the stage are its own, whatever the live prefix
# holds.
[ ! -e "$stage$prefix" ] || fail "the staged uninstall left $(find "$stage$prefix")"
[ "$(snapshot "$prefix")" = "$before" ] || fail "a staged uninstall changed the live install"
"$scripts/install/uninstall" "$prefix" >/dev/null

# An install that stops part-way, here at a file where a folder of it goes,
# is uninstalled all the same: what it put is removed, the file in its way
# is not.
prefix=$work/stopped
mkdir -p "$prefix/share"
echo "not a folder" >"$prefix/share/doc"
run "$scripts/install/install" "$build_dir" "$prefix"
[ "$status" -ne 0 ] && [ -f "$prefix/bin/moon-version-check" ] ||
  fail "the install did not stop part-way: status $status"
run "$scripts/install/uninstall" "$prefix"
[ "$status" -eq 0 ] && [ "$(files_under "$prefix")" = share/doc ] &&
  [ "$(cat "$prefix/share/doc")" = "not a folder" ] ||
  fail "the uninstall of a stopped install: status $status, left $(files_under "$prefix"): $(cat "$work/err")"

# An installed file since replaced by a folder: uninstall names it, removes
# the rest and fails, on every run, until the folder is gone.
folder_file=share/doc/moon-version-check/changelog.gz
prefix=$work/in-the-way
"$scripts/install/install" "$build_dir" "$prefix" >/dev/null
rm "$prefix/$folder_file"
mkdir "$prefix/$folder_file"
for round in 1 2; do
  run "$scripts/install/uninstall" "$prefix"
  [ "$status" -eq 1 ] && grep -qF "$prefix/$folder_file is left as it is: it is a folder now" "$work/err" ||
    fail "uninstall with a folder in place (run $round): status $status: $(cat "$work/err")"
  [ "$(files_under "$prefix")" = "$record_file" ] ||
    fail "uninstall with a folder in place (run $round) left $(files_under "$prefix")"
done
rmdir "$prefix/$folder_file"
run "$scripts/install/uninstall" "$prefix"
[ "$status" -eq 0 ] && [ ! -e "$prefix" ] ||
  fail "uninstall once the folder is gone: status $status: $(cat "$work/err")"

# Refusals, as a user who may not write to a prefix: an install there is
# refused with the line that installs for this user alone, a staged install
# for it is not, and the uninstall of what root installed says that root
# must run it, with the line. Root plays that user as uid 65534, from a
# copy of the scripts in a folder that it may enter.
others=$work/others
mkdir -p "$others/scripts/install" "$others/scripts/setup" "$others/cmake"
chmod 755 "$work" "$others"
cp "$scripts/install/install" "$scripts/install/uninstall" "$scripts/install/install-record.sh" \
  "$others/scripts/install/"
cp "$scripts/setup/root-commands.sh" "$others/scripts/setup/"
cp "$top/cmake/path-hint.cmake" "$others/cmake/"
unwritable=/usr/lib/mvc-install-test/prefix
if [ "$(id -u)" -ne 0 ]; then
  as_user="env"
  user_stage=$work/user-stage
elif ! command -v setpriv >/dev/null 2>&1; then
  as_user=""
  echo "install test: skipped the refusals: setpriv (util-linux) is not installed to play another user"
else
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  user_stage=$others/user-stage
  mkdir "$user_stage"
  chown 65534:65534 "$user_stage"
  if ! $as_user test -x "$others/scripts/install/install"; then
    echo "install test: skipped the refusals: uid 65534 may not enter $others"
    as_user=""
  fi
fi
if [ -n "$as_user" ]; then
  run $as_user "$others/scripts/install/install" "$build_dir" "$unwritable"
  [ "$status" -eq 1 ] && grep -qF 'make install PREFIX=$HOME/.local' "$work/err" &&
    [ ! -e /usr/lib/mvc-install-test ] || fail "an unwritable prefix: status $status: $(cat "$work/err")"
  no_root_lines "$work/err" "the refusal"

  # cmake --install reads the build folder and writes its list of files there.
  if $as_user test -r "$build_dir/cmake_install.cmake" -a -w "$build_dir"; then
    run $as_user env DESTDIR="$user_stage" "$others/scripts/install/install" "$build_dir" "$unwritable"
    [ "$status" -eq 0 ] && [ "$(files_under "$user_stage$unwritable")" = "$expected_files" ] ||
      fail "a staged install for an unwritable prefix: status $status: $(cat "$work/err")"
    run $as_user env DESTDIR="$user_stage" "$others/scripts/install/uninstall" "$unwritable"
    [ "$status" -eq 0 ] && [ -z "$(find "$user_stage" ! -type d)" ] ||
      fail "a staged uninstall for an unwritable prefix: status $status: $(cat "$work/err")"
  else
    # Whether it is refused, then, with a cmake that only says it ran.
    mkdir "$others/bin"
    printf '#!/bin/sh\necho "cmake $*" >>"%s/cmake-calls"\n' "$user_stage" >"$others/bin/cmake"
    chmod 755 "$others/bin/cmake"
    run $as_user env PATH="$others/bin:$PATH" DESTDIR="$user_stage" "$others/scripts/install/install" \
      "$build_dir" "$unwritable"
    [ "$status" -eq 0 ] && grep -q "^cmake --install $build_dir --prefix $unwritable\$" "$user_stage/cmake-calls" ||
      fail "a staged install for an unwritable prefix: status $status: $(cat "$work/err")"
    echo "install test: a stand-in for cmake installed for another user: it may not read and write $build_dir"
  fi

  # The line for root names the stage of a staged install: without it, root
  # would remove the live install. A path that the shell would read is
  # quoted.
  while IFS='|' read -r stage prefix line; do
    stage=${stage:+$others/$stage}
    prefix=$others/$prefix
    DESTDIR=$stage "$scripts/install/install" "$build_dir" "$prefix" >/dev/null
    [ "$as_user" != env ] || find "$stage$prefix" -type d -exec chmod a-w {} +
    before=$(snapshot "$stage$prefix")
    run $as_user env DESTDIR="$stage" "$others/scripts/install/uninstall" "$prefix"
    line=$(printf '%s' "$line" | sed "s|OTHERS|$others|g")
    [ "$status" -eq 1 ] &&
      grep -qF "uninstall: $stage$prefix/bin/moon-version-check is left as it is: this user may not change" "$work/err" &&
      grep -q 'root must remove; run as root:$' "$work/err" &&
      [ "$(tail -n 1 "$work/err")" = "  $line" ] ||
      fail "another user's uninstall of root's install in '$stage': status $status: $(cat "$work/err")"
    [ "$(snapshot "$stage$prefix")" = "$before" ] || fail "a refused uninstall changed the install"
    chmod -R u+w "$stage$prefix"
    DESTDIR=$stage "$scripts/install/uninstall" "$prefix" >/dev/null
  done <<'CASES'
|installed-by-root|make uninstall PREFIX=OTHERS/installed-by-root
stage|installed-by-root|make uninstall PREFIX=OTHERS/installed-by-root DESTDIR=OTHERS/stage
|by root $x|make uninstall PREFIX='OTHERS/by root $x'
CASES
fi

# Hostile prefixes and records, as root and as a user: whatever is changed
# in the prefix, or put in its record, uninstall removes nothing outside it,
# and a record that is not whole, or not the prefix's own, has it refuse
# with one line and remove nothing. Each case is a fresh install in a
# folder of its own, beside the files that someone would have it remove:
# the prefix P, the outside folder O and P's record R.
# Adds LINE to the record R, its end line counting it.
add_line() {
  sed -i '$d' "$r"
  printf '%s\n' "$1" >>"$r"
  echo "end $(wc -l <"$r")" >>"$r"
}
# A name of LENGTH letters.
a_name() { head -c "$1" /dev/zero | tr '\0' a; }
# A stand-in for rm that first swaps FOLDER for a link to O, as someone who
# may write the prefix would during the run.
swap_during_run() {
  mkdir -p "$case_dir/swap"
  printf '#!/bin/sh\n[ -L "%s" ] || { mv "%s" "%s.real" && ln -s "%s" "%s"; }\nexec /bin/rm "$@"\n' \
    "$1" "$1" "$1" "$o" "$1" >"$case_dir/swap/rm"
  chmod 755 "$case_dir/swap/rm"
  path_first=$case_dir/swap
}
# Everything under the case's folder but the prefix, or the prefix alone.
outside_of() {
  (cd "$case_dir" && find . -path "./$(printf '%s' "$1" | sed 's/[][*?\\]/\\&/g')" -prune -o \
    -printf '%p %y %s %m %l\n' | sort)
}
inside_of() { (cd "$case_dir" && find "./$1" -printf '%p %y %s %m %l\n' | sort); }
# hostile_records USER RUNNER...
hostile_records() {
  who=$1
  shift
  while IFS='|' read -r name prefix_name setup expected message left; do
    # Root reads any file: a record that its user may not read is a user's
    # case.
    case $name in *-unreadable) [ "$who" = user ] || [ "$(id -u)" -ne 0 ] || continue ;; esac
    case_dir=$hostile/$who-$name
    mkdir -p "$case_dir/O/man1" "$case_dir/O/sub"
    for file in file man1/moon-version-check.1.gz moon-version-check .dot; do
      echo "not the install's" >"$case_dir/O/$file"
    done
    p=$case_dir/$prefix_name
    o=$case_dir/O
    r=$p/$record_file
    "$scripts/install/install" "$build_dir" "$p" >/dev/null
    path_first=""
    eval "$setup"
    [ "$who" = self ] || chown -R 65534:65534 "$case_dir"
    outside=$(outside_of "$prefix_name")
    inside=$(inside_of "$prefix_name")
    for round in 1 2; do
      run "$@" env PATH="${path_first:+$path_first:}$PATH" "$runner_scripts/install/uninstall" "$p"
      said="$name as $who, run $round: status $status: $(cat "$work/out" "$work/err")"
      [ "$(outside_of "$prefix_name")" = "$outside" ] || fail "$said; it changed what is outside the install"
      # The record keeps what a failed run left: the next run says so again.
      [ "$round" -eq 2 ] && [ "$expected" -eq 0 ] && break
      [ "$status" -eq "$expected" ] || fail "$said; not $expected"
      [ "$message" = - ] || grep -qF "$message" "$work/err" || fail "$said; without '$message'"
    done
    case $left in
      same)
        [ "$(inside_of "$prefix_name")" = "$inside" ] || fail "$name as $who: the refused record's install changed"
        [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name as $who: not one line: $(cat "$work/err")" ;;
      -) [ ! -e "$p" ] || fail "$name as $who: left $(find "$p")" ;;
      *) for path in $left; do
           [ -e "$p/$path" ] || [ -L "$p/$path" ] || fail "$name as $who: $path is gone"
         done ;;
    esac
    chmod -R u+w "$case_dir"
    rm -rf "$case_dir"
  done <<'CASES'
link-to-folder|P|rm -r "$p/share/man"; ln -s "$o" "$p/share/man"|1|is a link or leads outside|share/man share/moon-version-check/install-record
link-to-file|P|rm "$p/bin/moon-version-check"; ln -s "$o/file" "$p/bin/moon-version-check"|0|-|-
link-on-the-way|P|mv "$p/bin" "$p/bin.real"; ln -s "$o" "$p/bin"|1|is a link or leads outside|bin bin.real/moon-version-check
swapped-during-run|P|swap_during_run "$p/share/man"|1|is a link or leads outside|share/man share/man.real/man1/moon-version-check.1.gz
folder-now-a-file|P|rm -r "$p/share/man/man1"; echo x >"$p/share/man/man1"|1|is not a folder now|share/man/man1
only-a-dotfile|P|touch "$p/share/doc/moon-version-check/.hidden"|0|-|share/doc/moon-version-check/.hidden
record-outside|P|add_line "file $o/file"|1|refused|same
record-through-dotdot|P|add_line "file $p/../O/file"|1|refused|same
record-above|P|add_line "folder $case_dir"|1|refused|same
record-with-a-tab|P|add_line "$(printf 'file %s/bin/a\tb' "$p")"|1|refused|same
record-empty|P|: >"$r"|1|is not whole|same
record-cut-in-a-line|P|touch "$p/bin/moon"; printf 'file %s/bin/moon' "$p" >"$r"|1|is not whole|same
record-without-end|P|sed -i '$d' "$r"|1|is not whole|same
record-a-line-short|P|sed -i 1d "$r"|1|is not whole|same
record-past-its-end|P|echo "file $p/bin/moon-version-check" >>"$r"|1|after its end|same
record-a-link|P|"$scripts/install/install" "$build_dir" "$case_dir/Q" >/dev/null; rm "$r"; ln -s "$case_dir/Q/$record_file" "$r"|1|not a regular file|same
record-a-folder|P|rm "$r"; mkdir "$r"|1|not a regular file|same
record-unreadable|P|chmod 000 "$r"|1|may not read it|same
record-a-glob|P|add_line "file $p/bin/*"; touch "$p/bin/other"|0|-|bin/other
record-with-a-nul|P|sed -i '1s/moon/moon\x00/' "$r"|1|holds a NUL byte|same
record-end-0|P|echo "end 0" >"$r"|1|does not list itself|same
record-without-itself|P|grep -vF "file $r" "$r" >"$case_dir/kept"; : >"$r"; while IFS= read -r line; do case $line in end*) ;; *) add_line "$line" ;; esac; done <"$case_dir/kept"; rm "$case_dir/kept"|1|does not list itself|same
record-end-0-padded|P|sed -i '$s/end /end 0/' "$r"|1|is not whole|same
record-named-twice|P|add_line "folder $p/bin/moon-version-check"|1|twice|same
record-a-line-past-path-max|P|add_line "file $p/$(a_name "$(getconf PATH_MAX /)")"|1|longer than a path can be|same
record-more-lines|P|for n in $(seq 70); do add_line "file $p/bin/$n"; done|1|more lines than an install writes|same
record-a-megabyte-line|P|add_line "file $p/$(a_name 1000000)"|1|larger|same
prefix-a-glob|P[x]*|mkdir "$case_dir/Px"; touch "$case_dir/Px/file"|0|-|-
prefix-spaced|P q|mkdir "$case_dir/P"; touch "$case_dir/P/file"|0|-|-
CASES
}
# An install over a record that is not the prefix's own is refused before
# it copies anything.
prefix=$work/over-a-foreign-record
mkdir -p "$prefix/share/moon-version-check"
printf 'file %s/elsewhere\nend 1\n' "$work" >"$prefix/$record_file"
before=$(snapshot "$prefix")
run "$scripts/install/install" "$build_dir" "$prefix"
[ "$status" -eq 1 ] && grep -qF "is refused: it names $work/elsewhere" "$work/err" &&
  [ "$(snapshot "$prefix")" = "$before" ] ||
  fail "an install over a foreign record: status $status: $(cat "$work/err")"
rm -r "$prefix"

hostile=$work/hostile
mkdir -p "$hostile"
chmod 755 "$hostile"
runner_scripts=$scripts
hostile_records self env
if [ "$(id -u)" -eq 0 ] && [ -n "$as_user" ]; then
  # The scripts are read from a folder that uid 65534 may enter.
  runner_scripts=$others/scripts
  # shellcheck disable=SC2086
  hostile_records user $as_user
fi
# Installs killed part-way, as this user, and as root acting as the user who
# owns the prefix: killed (the whole run, as kill -9 would) at each point
# that it makes, writes, renames or copies something, then installed again
# and uninstalled, everything in the case's folder (the prefix and the temp
# folder among it) is as it was before the first install. The killed run
# is one that once installed over, too. Each row: the command that is
# replaced by one that kills the run when its arguments hold PATTERN, before
# or after it does its work, and the states of the prefix it is tried in:
# fresh (not there), kept (folders of it there before) and over (installed
# before).
# Writes to FOLDER a stand-in for COMMAND that kills its process group,
# once it has left the file killed beside it.
#   kill_stub FOLDER COMMAND PATTERN before|after
kill_stub() {
  real=$(command -v "$2")
  {
    echo '#!/bin/sh'
    printf 'case "$*" in *"%s"*)\n' "$3"
    [ "$4" = before ] || printf '  "%s" "$@"\n' "$real"
    printf '  : >"%s/killed"\n  kill -KILL 0 ;;\nesac\nexec "%s" "$@"\n' "$1" "$real"
  } >"$1/$2"
  chmod 755 "$1/$2"
}
whole_of() { (cd "$1" && find . -printf '%p %y %s %m %u %l\n' | sort); }
killed_installs() {
  who=$1
  shift
  while IFS='|' read -r command pattern when states; do
    for state in $states; do
      case_dir=$hostile/killed-$who-$command-$when-$state
      stubs=$case_dir.stubs
      mkdir -p "$case_dir/tmp" "$stubs"
      p=$case_dir/P
      [ "$state" != kept ] || mkdir -p "$p/bin" "$p/share/man"
      [ "$who" = self ] || chown -R 65534:65534 "$case_dir"
      before=$(whole_of "$case_dir")
      [ "$state" != over ] || TMPDIR=$case_dir/tmp "$scripts/install/install" "$build_dir" "$p" >/dev/null
      kill_stub "$stubs" "$command" "$pattern" "$when"
      chmod 755 "$stubs"
      [ "$who" = self ] || chown -R 65534:65534 "$stubs"
      said="killed at $command ($pattern, $when), $state, as $who"
      status=0
      setsid -w env PATH="$stubs:$PATH" TMPDIR="$case_dir/tmp" "$scripts/install/install" \
        "$build_dir" "$p" >"$work/out" 2>"$work/err" || status=$?
      [ -e "$stubs/killed" ] && [ "$status" -ne 0 ] || fail "$said: it was not killed: status $status: $(cat "$work/err")"
      run env TMPDIR="$case_dir/tmp" "$scripts/install/install" "$build_dir" "$p"
      [ "$status" -eq 0 ] || fail "$said: the install after it: status $status: $(cat "$work/err")"
      run env TMPDIR="$case_dir/tmp" "$scripts/install/uninstall" "$p"
      [ "$status" -eq 0 ] || fail "$said: the uninstall after it: status $status: $(cat "$work/err")"
      after=$(whole_of "$case_dir")
      printf '%s\n' "$after" >"$work/after"
      [ "$after" = "$before" ] || fail "$said: not as before: $(printf '%s\n' "$before" | diff - "$work/after")"
      rm -rf "$case_dir" "$stubs"
    done
  done <<'CASES'
mktemp|/.moon-version-check-install.|after|fresh kept over
mkdir|/.moon-version-check-install.|before|fresh kept
mkdir|/.moon-version-check-install.|after|fresh kept
sort|/entries|after|fresh over
mv|/.moon-version-check-install.|before|fresh kept over
mv|/.moon-version-check-install.|after|fresh kept over
rmdir|/.moon-version-check-install.|before|fresh over
cmake|--install|after|fresh over
cp|report.schema.json|before|fresh kept over
cp|moon-version-check.1.gz|after|fresh over
CASES
}
killed_installs self
if [ "$(id -u)" -eq 0 ] && [ -n "$as_user" ]; then
  killed_installs owner
fi

# Root acts in a prefix only as its owner could. In each case's folder C,
# H is a home of uid 65534's, S a sticky folder that anyone may write,
# holding V, a file of uid 65533's that root could remove and they could
# not. Each row: the prefix P and DESTDIR D that the setup leaves, what root
# runs (install, uninstall, or both in turn), the status and a part of
# what it says. Nothing outside H and the install changes (V stays), and a
# refused run changes nothing at all; a run that holds leaves C as it was.
# Plants in S, through H/.local made a link to it, a record that names V.
plant_in_sticky() {
  setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '
    ln -s "$1/S" "$1/H/.local" && mkdir -p "$1/S/share/moon-version-check" &&
    printf "file %s\nfile %s\nend 2\n" "$1/H/.local/share/moon-version-check/install-record" \
      "$1/H/.local/V" >"$1/S/share/moon-version-check/install-record"' sh "$c"
}
# The case's folder but the home and what was planted in S.
but_home() { (cd "$c" && find . \( -path ./H -o -path ./S/share \) -prune -o -printf '%p %y %s %m %u %l\n' | sort); }
if [ "$(id -u)" -eq 0 ] && [ -n "$as_user" ]; then
  while IFS='|' read -r name setup what expected message lines; do
    c=$hostile/owner-$name
    mkdir -p "$c/H" "$c/S"
    chown 65534:65534 "$c/H"
    chmod 700 "$c/H"
    chmod 1777 "$c/S"
    echo "not root's to remove" >"$c/S/V"
    chown 65533:65533 "$c/S/V"
    p=$c/H/.local
    d=""
    eval "$setup"
    before=$(whole_of "$c")
    outside=$(but_home)
    case $what in
      both) run env DESTDIR="$d" "$scripts/install/install" "$build_dir" "$p"
            mine=$(find "$c" -user 0 ! -path "$c" ! -path "$c/S" ! -path "$c/S/V")
            [ -z "$mine" ] || fail "root's install, $name, made as root: $mine"
            [ "$status" -ne 0 ] || run env DESTDIR="$d" "$scripts/install/uninstall" "$p" ;;
      install) run env DESTDIR="$d" "$scripts/install/install" "$build_dir" "$p" ;;
      uninstall) run env DESTDIR="$d" "$scripts/install/uninstall" "$p" ;;
    esac
    said="root's $what, $name: status $status: $(cat "$work/err")"
    [ "$status" -eq "$expected" ] || fail "$said; not $expected"
    [ "$message" = - ] || grep -qF "$message" "$work/err" || fail "$said; without '$message'"
    [ "$(but_home)" = "$outside" ] || fail "$said; it changed what is outside the install"
    if [ "$expected" -eq 0 ] || [ "$what" != uninstall ]; then
      [ "$(whole_of "$c")" = "$before" ] || fail "$said; not as it was: $(find "$c")"
    fi
    [ "$lines" = - ] || [ "$(wc -l <"$work/err")" -eq "$lines" ] || fail "$said; not $lines line"
    rm -rf "$c"
  done <<'CASES'
a-link-to-a-sticky-folder|plant_in_sticky|uninstall|1|V is left as it is|-
in-a-home|:|both|0|-|-
in-a-home-of-umask-0002|chmod 770 "$c/H"|both|0|-|-
in-a-stage-of-the-home|p=/usr/local/mvc-owner-test; d=$c/H/stage; mkdir -p "$d/usr/local"; chown -R 65534:65534 "$d"|both|0|-|-
two-owners|mkdir "$p"; chown 65533 "$p"|install|1|and root acts on a prefix only as the one user who owns it|1
two-owners-uninstall|mkdir "$p"; chown 65533 "$p"|uninstall|1|and root acts on a prefix only as the one user who owns it|1
a-group-may-write|mkdir "$c/G"; chgrp 65533 "$c/G"; chmod 775 "$c/G"; p=$c/G/p|install|1|group 65533 may write|1
a-group-may-write-the-home|chgrp 65533 "$c/H"; chmod 770 "$c/H"|both|1|group 65533 may write|1
anyone-may-write|mkdir "$c/W"; chmod 777 "$c/W"; p=$c/W/p|install|1|anyone may write|1
anyone-may-write-uninstall|mkdir "$c/W"; chmod 777 "$c/W"; p=$c/W/p|uninstall|1|anyone may write|1
made-in-a-sticky-folder|p=$c/S/P|install|1|anyone may make|1
CASES

  # A loop of uid 65534's that swaps the prefix itself for a link to S,
  # holding the record that names V, and back, while root installs and
  # uninstalls, again and again: V stays.
  c=$hostile/owner-swapped
  mkdir -p "$c/H" "$c/S"
  chown 65534:65534 "$c/H"
  chmod 700 "$c/H"
  chmod 1777 "$c/S"
  echo "not root's to remove" >"$c/S/V"
  chown 65533:65533 "$c/S/V"
  p=$c/H/.local
  plant_in_sticky
  setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '
    while :; do
      mv -T "$1/H/.local" "$1/H/link" 2>/dev/null; mkdir -p "$1/H/.local"
      mv -T "$1/H/.local" "$1/H/real" 2>/dev/null; mv -T "$1/H/link" "$1/H/.local" 2>/dev/null
      mv -T "$1/H/.local" "$1/H/link" 2>/dev/null; mv -T "$1/H/real" "$1/H/.local" 2>/dev/null
    done' sh "$c" &
  swapper=$!
  for round in 1 2 3 4 5 6 7 8 9 10; do
    "$scripts/install/install" "$build_dir" "$p" >/dev/null 2>&1 || :
    "$scripts/install/uninstall" "$p" >/dev/null 2>&1 || :
    [ "$(cat "$c/S/V" 2>/dev/null)" = "not root's to remove" ] || { kill "$swapper"; fail "round $round of a swapped prefix: V is gone"; }
  done
  kill "$swapper"
  wait "$swapper" 2>/dev/null || :
  [ -z "$(find "$c" -user 0 ! -path "$c" ! -path "$c/S" ! -path "$c/S/V")" ] ||
    fail "root made, in a prefix that uid 65534 owns, $(find "$c" -user 0)"
  rm -rf "$c"
fi
echo "install test: passed"
