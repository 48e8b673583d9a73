# shellcheck shell=sh disable=SC2034 # what the tests that source it use
# What the install tests share: the scripts, the record's place, the
# helpers that run and compare, and the way to play another user.
# Sourced with BUILD_DIR set.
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

# Root plays another user as uid 65534, from a copy of the scripts in a
# folder that it may enter: others, as_user (empty where it cannot be
# played) and user_stage, once this is called.
play_another_user() {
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
    # The caller's TMPDIR may be one that only root may write, and the
    # other user, or the owner that root acts as, makes folders there too.
    mkdir -m 1777 "$others/shared-tmp"
    TMPDIR=$others/shared-tmp
    export TMPDIR
    mkdir "$user_stage"
    chown 65534:65534 "$user_stage"
    if ! $as_user test -x "$others/scripts/install/install"; then
      echo "install test: skipped the refusals: uid 65534 may not enter $others"
      as_user=""
    fi
  fi
}
