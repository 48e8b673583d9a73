# shellcheck shell=sh
# What scripts/install and scripts/uninstall share; sourced.
#
# Every install keeps, in its own root (DESTDIR and PREFIX), the record of
# what it put there: a line "file PATH" for each file and "folder PATH" for
# each folder it created, PATHs as they stand without DESTDIR. It is written
# before the first file is copied, so that an install that stops part-way is
# uninstalled all the same, and it is all that uninstall needs: no build
# folder, no source tree.

# The record's path in an install under PREFIX, without DESTDIR.
#   record_in PREFIX
record_in() { echo "$1/share/moon-version-check/install-record"; }

# PREFIX as the record spells it, without a trailing slash ("" for /), once
# it and DESTDIR are known to be absolute paths; else it says which is not,
# as SCRIPT, and fails.
#   prefix_in_record SCRIPT PREFIX
prefix_in_record() {
  for path in "$2" "${DESTDIR:-/}"; do
    case $path in
      /*) ;;
      *) echo "$1: PREFIX and DESTDIR must be absolute paths, not '$path'" >&2; return 1 ;;
    esac
  done
  printf '%s\n' "$2" | sed 's|/*$||'
}
