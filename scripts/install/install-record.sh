# shellcheck shell=sh
# Reads and writes the record that install and uninstall share.
#
# What scripts/install/install and scripts/install/uninstall share; sourced.
#
# Every install keeps, in its own root (DESTDIR and PREFIX), the record of
# what it put there: a line "file PATH" for each file and "folder PATH" for
# each folder it created within the prefix (the prefix itself included),
# PATHs as they stand without DESTDIR, and last a line "end COUNT" that
# counts the lines before it, so that a record cut short or emptied says so.
# It is written, with the folders it goes in that are missing, in a folder
# of its own and renamed into place before the first folder or file of the
# install is made, so that an install that stops part-way, at any point, is
# uninstalled all the same, and it is all that uninstall needs: no build
# folder, no source tree. Every PATH is taken literally, as the one line it
# is. The functions that find whom root acts as, for both scripts, are here
# too.

# The record's path in an install under PREFIX, without DESTDIR.
#   record_in PREFIX
record_in() { echo "$1/share/moon-version-check/install-record"; }

# PATH as the record spells it: one slash between folders and none at the
# end ("" for /). Fails for a path that is not absolute, holds a control
# character (a newline would end its line in the record) or a backslash
# (which CMake takes for a slash), or names a folder "." or "..".
#   clean_path PATH
clean_path() {
  case $1 in /*) ;; *) return 1 ;; esac
  case $1 in *[[:cntrl:]\\]*) return 1 ;; esac
  set -- "$(printf '%s\n' "$1" | sed 's|//*|/|g; s|/$||')"
  case $1/ in */./* | */../*) return 1 ;; esac
  printf '%s\n' "$1"
}

# Sets prefix and destdir, as the record spells them, from PREFIX and the
# environment's DESTDIR (none when unset or empty); fails when either is
# not a path that clean_path takes.
#   read_roots PREFIX
# shellcheck disable=SC2034 # prefix and destdir are the caller's
read_roots() {
  prefix=$(clean_path "$1") || return 1
  destdir=""
  [ -z "${DESTDIR:-}" ] || destdir=$(clean_path "$DESTDIR") || return 1
}

# The most lines a record holds: an install writes one for each of its
# files (the record among them) and each folder it makes within the prefix,
# fewer than this; write_record refuses to write more, so that a layout that
# outgrows it fails its tests rather than its users' uninstalls.
record_lines=64

# Checks the record RECORD of an install under PREFIX and writes its
# entries, without the end line, to ENTRIES. A record that is not a regular
# file, cannot be read, is larger than an install writes, holds a NUL byte,
# is not whole (its last line cut short, or "end COUNT" missing, not last or
# not counting the lines before it), names a path twice, or longer than a
# path can be, or one that is not the prefix's own (outside it, above it,
# not spelt as clean_path spells it), or does not list itself as every
# install's record does, is refused: REFUSED is set to why, and it fails.
# It is read in one pass, in time that grows with its size alone, once its
# size is known to be bounded.
#   check_record RECORD PREFIX ENTRIES
check_record() {
  refused=""
  if [ -L "$1" ] || [ ! -f "$1" ]; then
    refused="it is not a regular file"
  elif [ ! -r "$1" ]; then
    refused="this user may not read it"
  fi
  [ -z "$refused" ] || return 1
  path_max=$(getconf PATH_MAX /)
  if ! size=$(wc -c <"$1"); then
    refused="it cannot be read"
  elif [ "$size" -gt $((record_lines * (path_max + 8))) ]; then
    refused="it is larger ($size bytes) than an install writes"
  elif [ "$(tr -d '\000' <"$1" | wc -c)" -ne "$size" ]; then
    refused="it holds a NUL byte"
  elif [ -n "$(tail -c 1 "$1" | tr -d '\n')" ]; then
    refused="it is not whole (its last line is cut short)"
  fi
  [ -z "$refused" ] || return 1
  : >"$3"
  refused=$(MVC_PREFIX=$2 MVC_RECORD=$(record_in "$2") MVC_ENTRIES=$3 LC_ALL=C awk \
    -v most="$record_lines" -v path_max="$path_max" '
    function no(why) { print why; failed = 1; exit 1 }
    BEGIN { prefix = ENVIRON["MVC_PREFIX"]; own = "file " ENVIRON["MVC_RECORD"] }
    ended { no("it goes on after its end line") }
    NR > most { no("it has more lines than an install writes") }
    /^end / {
      ended = 1
      count = substr($0, 5)
      if (count !~ /^(0|[1-9][0-9]*)$/ || count + 0 != NR - 1)
        no("it is not whole (its end line does not count the " (NR - 1) " lines before it)")
      next
    }
    /^file / { path = substr($0, 6) }
    /^folder / { path = substr($0, 8) }
    !/^(file|folder) / { no("it holds a line that is neither a file nor a folder") }
    {
      if (length(path) >= path_max) no("it names a path longer than a path can be")
      if (!(path == prefix || substr(path, 1, length(prefix) + 1) == prefix "/") ||
          $0 == "file " prefix || path ~ /[\001-\037\177\\]/ || path ~ /\/\// ||
          path ~ /\/$/ || path ~ /\/\.\.?(\/|$)/ || (path != "" && path !~ /^\//))
        no("it names " path ", which is not a path within " prefix)
      if (path in seen) no("it names " path " twice")
      seen[path] = 1
      if ($0 == own) listed = 1
      print $0 >ENVIRON["MVC_ENTRIES"]
    }
    END {
      if (failed) exit 1
      if (!ended) no("it is not whole (no end line for its " NR " lines)")
      if (!listed) no("it does not list itself, as an install always writes it")
    }' "$1") && return 0
  [ -n "$refused" ] || refused="it cannot be read"
  return 1
}

# The name that a run's own folders start with, in the temp folder and
# beside the record, that a later run knows them by when this one was
# killed.
leftover=moon-version-check-install

# Writes the record RECORD from the entries in ENTRIES, sorted, with its end
# line, and makes the folders that it goes in that are missing, at once:
# all are made in a folder of this run's own beside the nearest that is
# there, that only this user may enter, and renamed into place. So the
# record is never half written, no folder of an install is there before the
# record that lists it, a link in the record's place is replaced, not
# followed, and no one else can swap the new file for a link while it is
# written. A record of more lines than record_lines is not written.
#   write_record ENTRIES RECORD
write_record() {
  record_folder=$(dirname "$2")
  there=$record_folder
  while [ ! -e "$there" ] && [ ! -L "$there" ]; do there=$(dirname "$there"); done
  missing=${record_folder#"$there"}
  missing=${missing#/}
  new_record=$(mktemp -d "${there%/}/.$leftover.XXXXXX") || return 1
  if [ -z "$missing" ]; then
    new_file=$new_record/record
    moved=$new_file
    target=$2
  else
    new_file=$new_record/$missing/$(basename "$2")
    moved=$new_record/${missing%%/*}
    target=${there%/}/${missing%%/*}
  fi
  { [ -z "$missing" ] || mkdir -p -- "$new_record/$missing"; } &&
    LC_ALL=C sort -u "$1" >"$new_file" &&
    lines=$(wc -l <"$new_file" | tr -d ' ') &&
    [ "$lines" -lt "$record_lines" ] &&
    echo "end $lines" >>"$new_file" &&
    { [ -z "$missing" ] || [ ! -e "$target" ]; } &&
    mv -fT -- "$moved" "$target"
  written=$?
  # Left, not removed through a path that someone may have changed, when the
  # rename failed: the next run removes it.
  rmdir -- "$new_record" 2>/dev/null || echo "$new_record is left: the new record is in it" >&2
  return "$written"
}

# Removes what a run that was killed left in FOLDER beside a record: each
# folder named as write_record names its own, this user's, that holds only
# folders and files of this user's.
#   clean_leftovers FOLDER
clean_leftovers() {
  [ -d "$1" ] || return 0
  me=$(id -u)
  find "$1" -mindepth 1 -maxdepth 1 -name ".$leftover.??????" -type d -user "$me" 2>/dev/null |
    while IFS= read -r found; do
      [ -n "$(find "$found" ! -user "$me" -o ! -type d ! -type f)" ] || find "$found" -depth -delete
    done
}

# Makes scratch, a folder for this run's own files in the temp folder, held
# (flock) while the run lasts, once the folders there that runs of this
# user's that were killed left, held by no one, are removed. A folder that
# is not yet marked held is one that a run has only just made (or one
# whose run was killed at once): it is left for a minute.
#   make_scratch
make_scratch() {
  temp=${TMPDIR:-/tmp}
  find "$temp" -mindepth 1 -maxdepth 1 -name "$leftover.??????" -type d -user "$(id -u)" 2>/dev/null |
    while IFS= read -r found; do
      [ -e "$found/held" ] || [ -n "$(find "$found" -maxdepth 0 -mmin +1 2>/dev/null)" ] || continue
      ! flock -n "$found" true 2>/dev/null || rm -rf -- "$found"
    done
  scratch=$(mktemp -d "$temp/$leftover.XXXXXX") || return 1
  exec 9<"$scratch"
  flock 9 && : >"$scratch/held"
}

# Who may change the way to PATH, so that root acts there only as the one
# user who may could: each folder from / on, and each link on the way, as
# it stands now, links followed. Adds to owners each uid other than root's
# that owns one (owned_UID the first path it owns), and to groups each
# group but root's that may write one (written_GID the first). Fails with
# REFUSED when anyone may write a folder on the way (but a sticky one, whose
# entries are then looked at in turn), when the way takes more links than
# a path may, or, with "make", when what is missing would be made where
# anyone may write.
#   walk_owners PATH [make]
walk_owners() {
  rest=${1#/}
  at=""
  hops=0
  folder_owners / || return 1
  while [ -n "$rest" ]; do
    case $rest in
      */*) step=${rest%%/*}; rest=${rest#*/} ;;
      *) step=$rest; rest="" ;;
    esac
    case $step in
      "" | .) continue ;;
      ..) at=${at%/*}; folder_owners "${at:-/}" || return 1; continue ;;
    esac
    entry=$at/$step
    if ! kind=$(stat -c %F -- "$entry" 2>/dev/null); then
      if [ "${2:-}" = make ] && [ "$others" != no ]; then
        refused="anyone may make $entry, in ${at:-/}"
        return 1
      fi
      return 0
    fi
    case $kind in
      "symbolic link")
        note_owner "$(stat -c %u -- "$entry")" "$entry"
        hops=$((hops + 1))
        [ "$hops" -le 40 ] || { refused="$1 is reached through too many links"; return 1; }
        target=$(readlink -- "$entry" && echo x) || return 0
        target=${target%?x}
        case $target in
          /*) at=""; rest=${target#/}${rest:+/$rest}; folder_owners / || return 1 ;;
          *) rest=$target${rest:+/$rest} ;;
        esac ;;
      directory)
        folder_owners "$entry" || return 1
        at=$entry ;;
      *)
        note_owner "$(stat -c %u -- "$entry")" "$entry"
        return 0 ;;
    esac
  done
}

# Notes who owns and may write the folder FOLDER; others is "no" unless
# anyone may write in it ("sticky" when only to their own entries).
#   folder_owners FOLDER
folder_owners() {
  read -r uid gid mode <<EOF
$(stat -c '%u %g %a' -- "$1")
EOF
  note_owner "$uid" "$1"
  mode=$((0$mode))
  others=no
  if [ $((mode & 2)) -ne 0 ]; then
    if [ $((mode & 512)) -eq 0 ]; then
      refused="anyone may write $1"
      return 1
    fi
    others=sticky
  fi
  if [ $((mode & 16)) -ne 0 ] && [ "$gid" -ne 0 ]; then
    case " $groups " in *" $gid "*) ;; *) groups="$groups $gid"; eval "written_$gid=\$1" ;; esac
  fi
}

# Adds UID, the owner of PATH, to owners.
#   note_owner UID PATH
note_owner() {
  [ "$1" -ne 0 ] || return 0
  case " $owners " in *" $1 "*) ;; *) owners="$owners $1"; eval "owned_$1=\$2" ;; esac
}

# A user's or group's name, or its number when it has none.
#   name_of passwd|group ID
name_of() { getent "$1" "$2" | cut -d: -f1 | grep . || echo "$2"; }

# The one user, act_uid with the group act_gid, whom root acts as when
# walk_owners found that someone but root may change the way (none when no
# one may): the owner, with their group from the user database (or that of
# the first path they own), and no other. Fails with REFUSED when two users
# own the way, or a group may write it that is not this owner's own.
#   acting_owner
acting_owner() {
  act_uid=""
  act_gid=""
  set -f
  # shellcheck disable=SC2086 # the numbers, one a word
  set -- $owners
  set +f
  if [ $# -gt 1 ]; then
    first="" second=""
    eval "first=\$owned_$1 second=\$owned_$2"
    refused="$first is $(name_of passwd "$1")'s and $second is $(name_of passwd "$2")'s, and root acts on a prefix only as the one user who owns it could"
    return 1
  fi
  if [ $# -eq 1 ]; then
    act_uid=$1
    act_gid=$(getent passwd "$1" | cut -d: -f4)
    eval "first=\$owned_$1"
    [ -n "$act_gid" ] || act_gid=$(stat -c %g -- "$first")
  fi
  for gid in $groups; do
    [ "$gid" != "$act_gid" ] || continue
    eval "written=\$written_$gid"
    if [ -z "$act_uid" ]; then
      refused="group $(name_of group "$gid") may write $written, and root acts on a prefix only as the one user who owns it could"
    else
      refused="group $(name_of group "$gid") may write $written, which is $(name_of passwd "$act_uid")'s, and root acts on a prefix only as its owner could"
    fi
    return 1
  done
}

# Runs COMMAND... as the user act_uid, with the group act_gid alone, from
# /, with that user's home.
#   as_owner COMMAND...
as_owner() {
  owner_home=$(getent passwd "$act_uid" | cut -d: -f6)
  (cd / && setpriv --reuid="$act_uid" --regid="$act_gid" --clear-groups -- \
    env HOME="${owner_home:-/}" "$@")
}

# Puts the install that CMake made in SCRATCH/root under PREFIX (within
# DESTDIR), as this user: first the record, listing what an earlier record
# of this prefix listed (once it is known to be whole and this prefix's
# own: the folders that that install created are this one's too) and the
# folders that are missing now, then the folders and the files, in order. A
# file in the way is replaced, not written through.
#   put_install SCRATCH PREFIX
put_install() (
  stage=$1/root
  read_roots "$2" || return 2
  record_path=$(record_in "$prefix")
  install_record=$destdir$record_path
  make_scratch || { echo "install: cannot make a folder of its own in ${TMPDIR:-/tmp}; nothing installed" >&2; exit 1; }
  trap 'rm -rf "$scratch"' EXIT
  trap 'exit 1' HUP INT TERM
  # A run killed after it renamed the record's folders into place left its
  # own empty folder beside the first of them, which may be anywhere above.
  folder=$(dirname "$install_record")
  while :; do
    clean_leftovers "$folder"
    [ "$folder" != / ] || break
    folder=$(dirname "$folder")
  done

  : >"$scratch/entries"
  if [ -e "$install_record" ] || [ -L "$install_record" ]; then
    # shellcheck disable=SC2154 # refused is set by check_record
    check_record "$install_record" "$prefix" "$scratch/entries" || {
      echo "install: the record $install_record is refused: $refused; nothing installed" >&2
      exit 1
    }
  fi
  (
    cd "$stage" || exit 1
    find ".$prefix" ! -type d | sed 's|^\.|file |'
    find ".$prefix" -type d | sed 's|^\.||' | while IFS= read -r folder; do
      [ -e "$destdir$folder" ] || [ -L "$destdir$folder" ] || echo "folder $folder"
    done
  ) >>"$scratch/entries"
  write_record "$scratch/entries" "$install_record" || {
    echo "install: cannot write the record $install_record; nothing installed" >&2
    exit 1
  }

  (cd "$stage" && find ".$prefix" -mindepth 1 | sed 's|^\.||' | LC_ALL=C sort) >"$scratch/paths"
  while IFS= read -r path; do
    if [ -d "$stage$path" ]; then
      [ -d "$destdir$path" ] || mkdir -- "$destdir$path"
    elif [ "$path" != "$record_path" ]; then
      echo "-- Installing: $destdir$path"
      cp --preserve=mode --remove-destination -T -- "$stage$path" "$destdir$path"
    fi
  done <"$scratch/paths"
)

# VALUE as one word of a shell line: as it stands when it holds nothing the
# shell would read, else quoted.
#   shell_word VALUE
shell_word() {
  case $1 in
    "" | *[!A-Za-z0-9_./:=@%+,-]*) printf "'%s'\n" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
    *) printf '%s\n' "$1" ;;
  esac
}
