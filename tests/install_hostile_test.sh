#!/bin/sh
# make install and make uninstall against what someone who may write the
# prefix, or its record, would turn them to, and against interruptions: one
# PART at a time, so that the parts run side by side.
#   records       hostile prefixes and records, as this user and another
#   killed-self   installs killed part-way, as this user
#   killed-owner  the same, as root acting as the user who owns the prefix
#   owners        root acting in a prefix only as its owner could
#   install_hostile_test.sh BUILD_DIR PART
set -eu
usage() { echo "usage: install_hostile_test.sh BUILD_DIR records|killed-self|killed-owner|owners" >&2; exit 2; }
[ $# -eq 2 ] || usage
build_dir=$1
part=$2
case $part in records | killed-self | killed-owner | owners) ;; *) usage ;; esac
# shellcheck source=tests/install_common.sh
. "$(dirname "$0")/install_common.sh"
play_another_user
# Root, and a user to play, are what the parts as another user need.
as_root_and_user() { [ "$(id -u)" -eq 0 ] && [ -n "$as_user" ]; }
case $part in
  killed-owner | owners)
    as_root_and_user || { echo "install hostile test: skipped $part: only root can act as another owner"; exit 0; } ;;
esac
hostile=$work/hostile
mkdir -p "$hostile"
chmod 755 "$hostile"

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
if [ "$part" = records ]; then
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

  runner_scripts=$scripts
  hostile_records self env
  if as_root_and_user; then
    # The scripts are read from a folder that uid 65534 may enter.
    runner_scripts=$others/scripts
    # shellcheck disable=SC2086
    hostile_records user $as_user
  fi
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
[ "$part" != killed-self ] || killed_installs self
[ "$part" != killed-owner ] || killed_installs owner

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
# Makes the case's folder C: the home H, the sticky folder S and V in it,
# with the prefix p in the home.
owner_case() {
  mkdir -p "$c/H" "$c/S"
  chown 65534:65534 "$c/H"
  chmod 700 "$c/H"
  chmod 1777 "$c/S"
  echo "not root's to remove" >"$c/S/V"
  chown 65533:65533 "$c/S/V"
  p=$c/H/.local
}
# The case's folder but the home and what was planted in S.
but_home() { (cd "$c" && find . \( -path ./H -o -path ./S/share \) -prune -o -printf '%p %y %s %m %u %l\n' | sort); }
if [ "$part" = owners ]; then
  while IFS='|' read -r name setup what expected message lines; do
    c=$hostile/owner-$name
    owner_case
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
  owner_case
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
echo "install hostile test: $part passed"
