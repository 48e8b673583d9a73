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
# It is written to a file of its own beside it and renamed into place before
# the first file is copied, so that an install that stops part-way is
# uninstalled all the same, and it is all that uninstall needs: no build
# folder, no source tree. Every PATH is taken literally, as the one line it
# is.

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

# Whether PATH is PREFIX or within it, literally (a PREFIX holding * or [
# matches only itself).
#   within PATH PREFIX
within() {
  case $1 in "$2" | "$2"/*) return 0 ;; esac
  return 1
}

# Checks the record RECORD of an install under PREFIX and writes its
# entries, without the end line, to ENTRIES. A record that is not a regular
# file, cannot be read, is not whole, or names a path that is not the
# prefix's own (outside it, above it, or through "." or "..") is refused:
# REFUSED is set to why, and it fails.
#   check_record RECORD PREFIX ENTRIES
check_record() {
  refused=""
  if [ -L "$1" ] || [ ! -f "$1" ]; then
    refused="it is not a regular file"
  elif [ ! -r "$1" ]; then
    refused="this user may not read it"
  fi
  [ -z "$refused" ] || return 1
  count=0
  ended=""
  : >"$3"
  while IFS= read -r line; do
    if [ -n "$ended" ]; then
      refused="it goes on after its end line"
      break
    fi
    case $line in
      "end "*) ended=${line#end }; continue ;;
      "file "*) path=${line#file } ;;
      "folder "*) path=${line#folder } ;;
      *) refused="it holds a line that is neither a file nor a folder"; break ;;
    esac
    if ! within "$path" "$2" || [ "$line" = "file $2" ] ||
       ! cleaned=$(clean_path "${path:-/}") || [ "$cleaned" != "$path" ]; then
      refused="it names $path, which is not a path within $2"
      break
    fi
    printf '%s\n' "$line" >>"$3"
    count=$((count + 1))
  done <"$1" || refused="it cannot be read"
  [ -n "$refused" ] || [ "$ended" = "$count" ] || refused="it is not whole (no end line for its $count lines)"
  [ -z "$refused" ]
}

# Writes the record RECORD from the entries in ENTRIES, sorted, with its end
# line: into a folder of its own beside it, that only this user may enter,
# then renamed over it, so that the record is never half written, a link in
# its place is replaced, not followed, and no one else can swap the new
# file for a link while it is written.
#   write_record ENTRIES RECORD
write_record() {
  new_record=$(mktemp -d "$(dirname "$2")/.install-record.XXXXXX") || return 1
  LC_ALL=C sort -u "$1" >"$new_record/record" &&
    echo "end $(wc -l <"$new_record/record" | tr -d ' ')" >>"$new_record/record" &&
    mv -fT -- "$new_record/record" "$2"
  written=$?
  # Left, not removed through a path that someone may have changed, when the
  # rename failed.
  rmdir -- "$new_record" 2>/dev/null || echo "$new_record is left: the new record is in it" >&2
  return "$written"
}

# VALUE as one word of a shell line: as it stands when it holds nothing the
# shell would read, else quoted.
#   shell_word VALUE
shell_word() {
  case $1 in
    "" | *[!A-Za-z0-9_./:=@%+,-]*) printf "'%s'\n" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
    *) printf '%s\n' "$1" ;;
  esac
}
