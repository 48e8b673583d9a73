#!/bin/sh
# What make install and make uninstall decide, on small fixtures and without
# a build: which paths and records are a prefix's own, what write_record and
# the clean-ups of killed runs leave, whom root acts as, and the word that a
# line for root quotes, each from install-record.sh's functions called
# directly and against an answer written by hand. Root runs it, then runs
# it again as uid 65534, which meets all but whom root acts as.
#   install_record_test.sh
set -eu
[ $# -eq 0 ] || { echo "usage: install_record_test.sh" >&2; exit 2; }
# shellcheck source=tests/install_common.sh
. "$(dirname "$0")/install_common.sh"
me=$(id -u)

# PATH as the record spells it, or "-" where clean_path refuses it; \t,
# \n, \177 and \\ stand for themselves.
while IFS='|' read -r given expected; do
  given=$(printf '%b.' "$given")
  given=${given%.}
  got=$(clean_path "$given") || got=-
  [ "$got" = "$expected" ] || fail "clean_path '$given' gives '$got', not '$expected'"
done <<'CASES'
/|
//|
/usr/local|/usr/local
/usr/local/|/usr/local
///usr///local///|/usr/local
/a b/c'd|/a b/c'd
/.hidden/..name/x.|/.hidden/..name/x.
/a/...|/a/...
usr/local|-
|-
./usr|-
/usr/./local|-
/usr/../local|-
/usr/.|-
/usr/..|-
/usr//./local|-
/a\tb|-
/a\nb|-
/a\177b|-
/a\\b|-
/a\033b|-
CASES
# The record's place, and the roots that a PREFIX and a DESTDIR make.
[ "$(record_in "")" = /share/moon-version-check/install-record ] || fail "record_in '' gives $(record_in "")"
[ "$(record_in /opt/p)" = /opt/p/share/moon-version-check/install-record ] || fail "record_in /opt/p gives $(record_in /opt/p)"
while IFS='|' read -r given_prefix given_destdir expected_prefix expected_destdir; do
  prefix=unset destdir=unset
  if DESTDIR=$given_destdir read_roots "$given_prefix"; then got="$prefix|$destdir"; else got=-; fi
  [ "$got" = "$expected_prefix|$expected_destdir" ] || [ "$got|" = "$expected_prefix|" ] ||
    fail "read_roots '$given_prefix' with DESTDIR '$given_destdir' gives $got"
done <<'CASES'
/||||
/usr/local||/usr/local|
/usr/local/|/stage/|/usr/local|/stage
//|//stage//||/stage
/usr/local|stage|-|
relative||-|
/usr/local|/st/../age|-|
CASES

# Records, as check_record takes or refuses them. Each row: the prefix, the
# record's lines (";" between them; R is the record's own path, {N:k} k
# lines of files, {L:k} a file whose path is k characters long, \c a last
# line without its newline), the status and, for a refusal, a part of
# why. A record that is taken gives its lines but the end line, as they
# are.
path_max=$(getconf PATH_MAX /)
# Writes RECORD from the row's LINES for PREFIX.
record_of() {
  own=$(record_in "$2")
  [ -n "$3" ] || { : >"$1"; return 0; }
  printf '%s\n' "$3" | tr ';' '\n' | while IFS= read -r line; do
    case $line in
      "{N:"*) k=${line#\{N:}; k=${k%\}}; seq "$k" | sed "s|^|file $2/bin/f|" ;;
      *"{L:"*)
        k=${line#*\{L:}; k=${k%\}}
        # shellcheck disable=SC2046 # the count of path_max, one word
        printf '%s%s%s\n' "${line%%\{L:*}" "$2/" "$(head -c $((k - ${#2} - 1)) /dev/zero | tr '\0' a)" ;;
      *) line=$(printf '%s' "$line" | sed "s|R|$own|g"); printf '%b\n' "$line" ;;
    esac
  done >"$1"
}
n=0
while IFS='|' read -r name prefix lines expected why; do
  n=$((n + 1))
  lines=$(printf '%s' "$lines" | sed "s/PATH_MAX-1/$((path_max - 1))/g; s/PATH_MAX/$path_max/g")
  record_of "$work/record" "$prefix" "$lines"
  refused=""
  status=0
  check_record "$work/record" "$prefix" "$work/entries" || status=$?
  said="check_record, $name (prefix '$prefix'): status $status, $refused"
  [ "$status" -eq "$expected" ] || fail "$said; not $expected"
  if [ "$expected" -eq 0 ]; then
    grep -v '^end ' "$work/record" | cmp -s - "$work/entries" || fail "$said; its entries: $(cat "$work/entries")"
  else
    case $refused in *"$why"*) ;; *) fail "$said; not '$why'" ;; esac
  fi
done <<'CASES'
whole|/p|file /p/bin/x;folder /p/bin;folder /p;file R;end 4|0|
unsorted|/p|file R;file /p/b;file /p/a;end 3|0|
only-itself|/p|file R;end 1|0|
a-sibling-that-shares-its-start|/p|file /px/y;file R;end 2|1|it names /px/y, which is not a path within /p
a-sibling-folder|/p|folder /p-old;file R;end 2|1|it names /p-old, which is not a path within /p
its-parent|/p/q|folder /p;file R;end 2|1|it names /p, which is not a path within /p/q
the-prefix-as-a-file|/p|file /p;file R;end 2|1|it names /p, which is not a path within /p
a-prefix-read-as-a-pattern|/p.q|file /pxq/y;file R;end 2|1|it names /pxq/y, which is not
a-prefix-of-brackets|/p[x]|file /p[x]/y;file R;end 2|0|
the-root||file /bin/x;folder /bin;folder ;file R;end 4|0|
the-root-as-a-file||file ;file R;end 2|1|it names , which is not a path within
relative-in-the-root||file bin/x;file R;end 2|1|it names bin/x, which is not
a-dot|/p|file /p/./x;file R;end 2|1|it names /p/./x, which
a-dot-at-the-end|/p|folder /p/x/.;file R;end 2|1|it names /p/x/., which
a-dotdot|/p|file /p/x/../../etc/passwd;file R;end 2|1|it names /p/x/../../etc/passwd, which
a-dotdot-at-the-end|/p|folder /p/x/..;file R;end 2|1|which is not a path within /p
dotted-names|/p|file /p/.x;file /p/..x;file /p/x..;file /p/...;file R;end 5|0|
doubled-slashes|/p|file /p//x;file R;end 2|1|it names /p//x, which
a-slash-at-the-end|/p|folder /p/x/;file R;end 2|1|it names /p/x/, which
a-tab|/p|file /p/a\tb;file R;end 2|1|which is not a path within /p
an-escape|/p|file /p/a\033b;file R;end 2|1|which is not a path within /p
a-delete|/p|file /p/a\177b;file R;end 2|1|which is not a path within /p
a-backslash|/p|file /p/a\\b;file R;end 2|1|which is not a path within /p
a-count-short|/p|file /p/x;file R;end 1|1|its end line does not count the 2 lines before it
a-count-long|/p|file R;end 2|1|its end line does not count the 1 lines before it
a-count-padded|/p|file R;end 01|1|its end line does not count
a-count-signed|/p|file R;end +1|1|its end line does not count
a-count-spaced|/p|file R;end 1 |1|its end line does not count
a-bare-end|/p|file R;end|1|neither a file nor a folder
past-its-end|/p|file R;end 1;file /p/x|1|it goes on after its end line
two-ends|/p|file R;end 1;end 2|1|it goes on after its end line
no-end|/p|file /p/x;file R|1|no end line for its 2 lines
empty|/p||1|no end line for its 0 lines
cut-short|/p|file R;end 1\c|1|its last line is cut short
not-itself|/p|file /p/x;end 1|1|it does not list itself
itself-as-a-folder|/p|folder R;end 1|1|it does not list itself
another-record|/p|file /p/share/moon-version-check/install-record.old;end 1|1|it does not list itself
twice|/p|file /p/x;file /p/x;file R;end 3|1|it names /p/x twice
as-a-file-and-a-folder|/p|file /p/x;folder /p/x;file R;end 3|1|it names /p/x twice
a-link-line|/p|link /p/x;file R;end 2|1|neither a file nor a folder
no-space|/p|file/p/x;file R;end 2|1|neither a file nor a folder
a-capital|/p|File /p/x;file R;end 2|1|neither a file nor a folder
indented|/p| file /p/x;file R;end 2|1|neither a file nor a folder
a-nul|/p|file /p/a\0000b;file R;end 2|1|it holds a NUL byte
as-many-lines-as-an-install-writes|/p|{N:62};file R;end 63|0|
a-line-more|/p|{N:63};file R;end 64|1|it has more lines than an install writes
a-path-as-long-as-a-path-may-be|/p|file {L:PATH_MAX-1};file R;end 2|0|
a-path-longer|/p|file {L:PATH_MAX};file R;end 2|1|it names a path longer than a path can be
larger-than-an-install-writes|/p|file {L:300000};file R;end 2|1|it is larger (300060 bytes) than an install writes
CASES

# What write_record leaves in a fresh folder W beside O, a folder that it
# must not touch: each row sets W up, writes W/A/B/rec from the entries
# "file /p/b", "file /p/a" and "file /p/b" (or, {N:k}, from k files), and
# gives the status, then W and O as they are after it (each path with its
# type, and a link's target), and the record's lines. A refused record is
# not written and leaves a folder of its own behind, that the next run
# removes; here the row's listing leaves it out.
entries_of() {
  case $1 in
    "{N:"*) k=${1#\{N:}; k=${k%\}}; seq "$k" | sed 's|^|file /p/f|' ;;
    *) printf 'file /p/b\nfile /p/a\nfile /p/b\n' ;;
  esac
}
while IFS='|' read -r name setup entries expected listing record; do
  w=$work/write/W
  o=$work/write/O
  mkdir -p "$w" "$o"
  echo "not the record" >"$o/file"
  eval "$setup"
  entries_of "$entries" >"$work/entries-written"
  status=0
  write_record "$work/entries-written" "$w/A/B/rec" 2>"$work/err" || status=$?
  said="write_record, $name: status $status: $(cat "$work/err")"
  [ "$status" -eq "$expected" ] || fail "$said; not $expected"
  got=$(cd "$work/write" && find . -mindepth 1 ! -name '.moon-version-check-install.*' ! -path '*/.moon-version-check-install.*/*' \
    -printf '%p %y%l\n' | LC_ALL=C sort | sed 's/ /:/' | tr '\n' ' ')
  [ "$got" = "$listing " ] || fail "$said; it leaves $got, not $listing"
  [ "$record" = - ] || [ "$(tr '\n' ';' <"$w/A/B/rec")" = "$record" ] || fail "$said; the record is $(cat "$w/A/B/rec")"
  chmod -R u+w "$work/write"
  rm -rf "$work/write"
done <<'CASES'
its-folders-made|:|-|0|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|file /p/a;file /p/b;end 2;
its-folder-there|mkdir -p "$w/A/B"|-|0|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|file /p/a;file /p/b;end 2;
over-an-old-record|mkdir -p "$w/A/B"; echo old >"$w/A/B/rec"|-|0|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|file /p/a;file /p/b;end 2;
a-dangling-link-in-its-place|mkdir -p "$w/A/B"; ln -s ../../../O/new "$w/A/B/rec"|-|0|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|file /p/a;file /p/b;end 2;
a-link-to-a-file-in-its-place|mkdir -p "$w/A/B"; ln -s "$o/file" "$w/A/B/rec"|-|0|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|file /p/a;file /p/b;end 2;
a-folder-in-its-place|mkdir -p "$w/A/B/rec"|-|1|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:d|-
a-dangling-link-on-its-way|ln -s ../O/gone "$w/A"|-|1|./O:d ./O/file:f ./W:d ./W/A:l../O/gone|-
as-many-lines-as-it-may-hold|:|{N:63}|0|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|-
a-line-more|mkdir -p "$w/A/B"; echo old >"$w/A/B/rec"|{N:64}|1|./O:d ./O/file:f ./W:d ./W/A:d ./W/A/B:d ./W/A/B/rec:f|old;
CASES
[ "$(entries_of '{N:63}' | wc -l)" -eq 63 ] || fail "the fixture of 63 entries is not"

# A value as one word of a line to run: the word written by hand, and what
# the shell reads back from it.
while IFS='|' read -r value word; do
  got=$(shell_word "$value")
  [ "$got" = "$word" ] || fail "shell_word '$value' gives $got, not $word"
  read_back=$(sh -c "printf '%s' $got")
  [ "$read_back" = "$value" ] || fail "the shell reads shell_word '$value' as '$read_back'"
done <<'CASES'
/usr/local|/usr/local
/a:b=c@d%e+f,g-h_i.j|/a:b=c@d%e+f,g-h_i.j
/home/ann's|'/home/ann'\''s'
/it's 'quoted'|'/it'\''s '\''quoted'\'''
''|''\'''\'''
/a b|'/a b'
/$HOME/`id`/$(id)|'/$HOME/`id`/$(id)'
/"q"|'/"q"'
/~x/*/?/[a]/;&|'/~x/*/?/[a]/;&'
ann:|ann:
~root/x|'~root/x'
/usr/*|'/usr/*'
/a?|'/a?'
/a[b]|'/a[b]'
/a;b|'/a;b'
/a&b|'/a&b'
/a!b|'/a!b'
/a#b|'/a#b'
/a<b>|'/a<b>'
/a(b)|'/a(b)'
/a{b}|'/a{b}'
/a\b|'/a\b'
CASES
[ "$(shell_word "")" = "''" ] || fail "shell_word '' gives $(shell_word "")"

# What a killed run left beside a record: each of this user's folders named
# as write_record names its own, holding only folders and files of this
# user's, goes; anything else stays. Each row: the name, how it is made
# in F, and whether it stays; rows for another user's are root's alone.
mkdir "$work/left"
while IFS='|' read -r name make stays; do
  case $name in *-of-another) [ "$me" -eq 0 ] || continue ;; esac
  f=$work/left/$name
  mkdir "$f"
  eval "$make"
  clean_leftovers "$f"
  found=$(cd "$f" && find . -mindepth 1 -maxdepth 1 | sed 's|^\./||')
  case $stays in
    yes) [ -n "$found" ] || fail "clean_leftovers removed $name" ;;
    no) [ -z "$found" ] || fail "clean_leftovers left $name: $found" ;;
  esac
done <<'CASES'
files-and-folders|mkdir -p "$f/.moon-version-check-install.AbC123/x/y"; : >"$f/.moon-version-check-install.AbC123/x/y/rec"|no
empty|mkdir "$f/.moon-version-check-install.zzzzzz"|no
holding-a-link|mkdir "$f/.moon-version-check-install.AbC123"; ln -s / "$f/.moon-version-check-install.AbC123/l"|yes
holding-a-fifo|mkdir "$f/.moon-version-check-install.AbC123"; mkfifo "$f/.moon-version-check-install.AbC123/p"|yes
a-name-short|mkdir "$f/.moon-version-check-install.AbC12"|yes
a-name-long|mkdir "$f/.moon-version-check-install.AbC1234"|yes
without-the-dot|mkdir "$f/moon-version-check-install.AbC123"|yes
a-file|: >"$f/.moon-version-check-install.AbC123"|yes
a-link|mkdir "$f/real"; ln -s real "$f/.moon-version-check-install.AbC123"|yes
folder-of-another|mkdir "$f/.moon-version-check-install.AbC123"; chown 65534 "$f/.moon-version-check-install.AbC123"|yes
file-of-another|mkdir "$f/.moon-version-check-install.AbC123"; : >"$f/.moon-version-check-install.AbC123/x"; chown 65534 "$f/.moon-version-check-install.AbC123/x"|yes
CASES
clean_leftovers "$work/not-there" || fail "clean_leftovers of a folder that is not there fails"

# What make_scratch removes in the temp folder: this user's folders of
# killed runs, once no run holds them and they are marked held or a minute
# old. Each row: how the folder is made in T, and whether it stays.
while IFS='|' read -r name make stays; do
  case $name in *-of-another) [ "$me" -eq 0 ] || continue ;; esac
  t=$work/temp-$name
  mkdir "$t"
  # shellcheck disable=SC2034 # the rows' setups name it
  d=$t/moon-version-check-install.AbC123
  eval "$make"
  scratch=""
  TMPDIR=$t make_scratch || fail "make_scratch in $t fails"
  exec 9<&- 8<&-
  [ -f "$scratch/held" ] && [ "${scratch%/*}" = "$t" ] || fail "make_scratch made '$scratch' in $t"
  case $scratch in "$t"/moon-version-check-install.??????) ;; *) fail "make_scratch made $scratch" ;; esac
  found=$(find "$t" -mindepth 1 -maxdepth 1 ! -path "$scratch" | sed "s|^$t/||")
  case $stays in
    yes) [ -n "$found" ] || fail "make_scratch removed $name" ;;
    no) [ -z "$found" ] || fail "make_scratch left $name: $found" ;;
  esac
done <<'CASES'
held-by-none|mkdir "$d"; : >"$d/held"|no
a-minute-old|mkdir "$d"; touch -d '-2 minutes' "$d"|no
just-made|mkdir "$d"|yes
held|mkdir "$d"; : >"$d/held"; exec 8<"$d"; flock 8|yes
a-name-short|mkdir "$t/moon-version-check-install.AbC12"; : >"$t/moon-version-check-install.AbC12/held"|yes
with-a-dot|mkdir "$t/.moon-version-check-install.AbC123"; : >"$t/.moon-version-check-install.AbC123/held"|yes
a-folder-of-another|mkdir "$d"; : >"$d/held"; chown -R 65534 "$d"|yes
CASES
# The folder that make_scratch makes is held while the run lasts.
scratch=""
TMPDIR=$work make_scratch
! flock -n "$scratch" true || fail "the folder of make_scratch is not held"
exec 9<&-
flock -n "$scratch" true || fail "the folder of make_scratch is held once the run lets go"

# Whom root acts as, from who owns and may write the way to a path: each
# row sets up W, walks PATH (with "make" when what is missing is to be
# made) and gives the owners and the groups noted, the refusal, and whom
# acting_owner then finds: "uid:gid", "none", or its refusal. Fields are
# expanded: $w is W, $sync the user sync's uid and group, which differ.
# Root's alone, and only where the way to the temp folder is root's, as
# the answers take it to be.
way_is_roots() {
  at=$1
  while :; do
    read -r uid gid mode <<STAT
$(stat -c '%u %g %a' -- "$at")
STAT
    mode=$((0$mode))
    [ "$uid" -eq 0 ] || return 1
    [ $((mode & 2)) -eq 0 ] || [ $((mode & 512)) -ne 0 ] || return 1
    [ $((mode & 16)) -eq 0 ] || [ "$gid" -eq 0 ] || return 1
    [ "$at" != / ] || return 0
    at=$(dirname "$at")
  done
}
# A chain of COUNT links in W, l1 to lCOUNT, the last to the folder W/real.
link_chain() {
  mkdir "$w/real"
  i=1
  while [ "$i" -lt "$1" ]; do ln -s "l$((i + 1))" "$w/l$i"; i=$((i + 1)); done
  ln -s real "$w/l$1"
}
if [ "$me" -ne 0 ]; then
  :
elif ! way_is_roots "$work"; then
  echo "install record test: skipped whom root acts as: someone but root may change the way to $work"
elif [ -n "$(getent passwd 65533)" ] || [ -n "$(getent group 4242)" ] || [ "$(getent passwd 65534 | cut -d: -f1,4)" != nobody:65534 ]; then
  echo "install record test: skipped whom root acts as: uid 65533 or group 4242 has a name here, or uid 65534 is not nobody of group 65534"
else
  # shellcheck disable=SC2034 # the rows' answers name it
  sync=$(getent passwd sync | cut -d: -f3,4)
  while IFS='|' read -r name setup path make expected_owners expected_groups expected_refused acting; do
    w=$work/walk
    mkdir -m 755 "$w"
    eval "$setup"
    eval "path=\"$path\" expected_refused=\"$expected_refused\" acting=\"$acting\""
    owners="" groups="" refused=""
    status=0
    # shellcheck disable=SC2086 # make, or nothing
    walk_owners "$path" $make || status=$?
    said="walk_owners, $name: status $status, owners '$owners', groups '$groups', refused '$refused'"
    # shellcheck disable=SC2086 # the numbers, one a word
    [ "$(echo $owners)" = "$(eval "echo $expected_owners")" ] && [ "$(echo $groups)" = "$expected_groups" ] ||
      fail "$said; not '$expected_owners', '$expected_groups'"
    if [ "$expected_refused" = - ]; then
      [ "$status" -eq 0 ] && [ -z "$refused" ] || fail "$said; not taken"
      act_uid=unset act_gid=unset
      if acting_owner; then
        got=${act_uid:-none}${act_uid:+:$act_gid}
      else
        got=$refused
      fi
      [ "$got" = "$acting" ] || fail "acting_owner, $name: '$got', not '$acting'"
    else
      [ "$status" -ne 0 ] && [ "$refused" = "$expected_refused" ] || fail "$said; not '$expected_refused'"
    fi
    rm -rf "$w"
  done <<'CASES'
roots-alone|mkdir -p "$w/a/b"|$w/a/b/c|make|||-|none
a-home|mkdir -m 700 "$w/h"; chown 65534:65534 "$w/h"|$w/h/p|make|65534||-|65534:65534
a-home-of-a-user-of-another-group|mkdir -m 700 "$w/h"; chown "${sync%:*}" "$w/h"|$w/h/p|make|${sync%:*}||-|$sync
an-owner-without-a-name|mkdir "$w/u"; chown 65533:4242 "$w/u"|$w/u/p|make|65533||-|65533:4242
two-owners|mkdir -p "$w/h/q"; chown 65534 "$w/h"; chown 65533 "$w/h/q"|$w/h/q/p|make|65534 65533||-|$w/h is nobody's and $w/h/q is 65533's, and root acts on a prefix only as the one user who owns it could
an-owner-above-root|mkdir -p "$w/h/q"; chown 65534 "$w/h"|$w/h/q/p|make|65534||-|65534:65534
roots-group-may-write|mkdir -m 775 "$w/g"|$w/g/p|make|||-|none
a-group-may-write|mkdir -m 775 "$w/g"; chgrp 4242 "$w/g"|$w/g/p|make||4242|-|group 4242 may write $w/g, and root acts on a prefix only as the one user who owns it could
the-owners-group-may-write|mkdir -m 775 "$w/g"; chown 65533:4242 "$w/g"|$w/g/p|make|65533|4242|-|65533:4242
another-group-may-write-an-owners|mkdir -m 775 "$w/g"; chown 65534:4242 "$w/g"|$w/g/p|make|65534|4242|-|group 4242 may write $w/g, which is nobody's, and root acts on a prefix only as its owner could
anyone-may-write|mkdir -m 777 "$w/o"|$w/o/p|make|||anyone may write $w/o|-
anyone-may-write-the-last|mkdir -p -m 777 "$w/o/p"|$w/o/p|make|||anyone may write $w/o/p|-
anyone-may-make-it|mkdir -m 1777 "$w/s"|$w/s/p|make|||anyone may make $w/s/p, in $w/s|-
anyone-may-make-it-but-it-is-not-made|mkdir -m 1777 "$w/s"|$w/s/p||||-|none
a-sticky-folder-with-an-entry|mkdir -m 1777 "$w/s"; mkdir "$w/s/p"; chown 65534 "$w/s/p"|$w/s/p/q|make|65534||-|65534:65534
a-link-of-anothers|mkdir "$w/real"; ln -s real "$w/l"; chown -h 65533:4242 "$w/l"|$w/l/p|make|65533||-|65533:4242
an-absolute-link|mkdir -p "$w/a/real"; chown 65534 "$w/a/real"; ln -s "$w/a/real" "$w/l"|$w/l/p|make|65534||-|65534:65534
a-link-through-dotdot|mkdir "$w/a" "$w/b"; chown 65534 "$w/b"; ln -s ../b "$w/a/l"|$w/a/l/p|make|65534||-|65534:65534
a-link-to-where-anyone-may-write|mkdir -m 777 "$w/o"; ln -s o "$w/l"|$w/l/p|make|||anyone may write $w/o|-
forty-links|link_chain 40|$w/l1/p|make|||-|none
forty-one-links|link_chain 41|$w/l1/p|make|||$w/l1/p is reached through too many links|-
a-file-on-the-way|: >"$w/f"; chown 65534 "$w/f"|$w/f/p|make|65534||-|65534:65534
a-dotdot-in-the-path|mkdir -p "$w/h/x" "$w/o"; chown 65534 "$w/h"; chmod 777 "$w/o"|$w/h/x/../p|make|65534||-|65534:65534
a-dotdot-back-to-where-anyone-may-write|mkdir -p "$w/h/x" "$w/o"; chmod 777 "$w/o"|$w/h/x/../../o/p|make|||anyone may write $w/o|-
CASES
fi

# The same, but what only root may do, as uid 65534, from a copy that it
# may read, with a temp folder of its own.
play_another_user
if [ "$me" -eq 0 ] && [ -n "$as_user" ]; then
  user_temp=$others/tmp
  mkdir "$user_temp"
  chown 65534:65534 "$user_temp"
  mkdir -p "$others/tests" "$others/scripts/check"
  cp "$0" "$(dirname "$0")/install_common.sh" "$others/tests/"
  cp "$scripts/check/checks.sh" "$others/scripts/check/"
  run $as_user env TMPDIR="$user_temp" sh "$others/tests/install_record_test.sh"
  [ "$status" -eq 0 ] || fail "as uid 65534: $(cat "$work/out" "$work/err")"
  echo "install record test: as uid 65534, $(cat "$work/out")"
fi
echo "install record test: passed"
