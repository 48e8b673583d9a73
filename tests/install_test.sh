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
# shellcheck source=tests/install_common.sh
. "$(dirname "$0")/install_common.sh"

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
# An install that holds no executable gives no hint.
run env PATH=/usr/bin:/bin HOME="$work/other" cmake \
  "-DCMAKE_INSTALL_MANIFEST_FILES=/opt/mvc/share/doc/moon-version-check/copyright" -P "$top/cmake/path-hint.cmake"
[ "$status" -eq 0 ] && [ -z "$(cat "$work/out" "$work/err")" ] ||
  fail "a PATH hint for an install without the executable: status $status: $(cat "$work/out" "$work/err")"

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
# What CMake itself installs, as a package packs it: no folder wider than
# 0755 under a umask that would open it to a group or anyone (the mode is
# CMake's, which the umask narrows), and compressed pages that keep neither
# a name nor a time (gzip's flags and time, bytes 4 to 8, are zero).
for mask in 0002 0000; do
  (umask "$mask" && DESTDIR=$work/packed cmake --install "$build_dir" --prefix /usr >/dev/null)
  wrong=$(find "$work/packed/usr" -type d ! -perm 755)
  [ -z "$wrong" ] || fail "cmake --install under umask $mask: $(ls -ld $wrong)"
  pages=$(find "$work/packed" -name '*.gz' | sort)
  [ "$(printf '%s\n' "$pages" | wc -l)" -eq 2 ] || fail "cmake --install puts these compressed: $pages"
  for page in $pages; do
    header=$(od -An -tu1 -j3 -N5 "$page" | tr -s ' ')
    [ "$header" = " 0 0 0 0 0" ] || fail "$page keeps a name or a time in its header: $header"
  done
  rm -rf "$work/packed"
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


play_another_user
# Refusals, as a user who may not write to a prefix: an install there is
# refused with the line that installs for this user alone, a staged install
# for it is not, and the uninstall of what root installed says that root
# must run it, with the line.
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

echo "install test: passed"
