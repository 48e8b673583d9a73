#!/bin/sh
# Holds the fresh roots' functions to what they run, with stand-ins for
# debootstrap and the mounts that log each call: the release and
# archive a root is made from, the mounts made in it and undone, and a
# root that keeps a mount.
#   fresh_root_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: fresh_root_test.sh SOURCE_DIR" >&2; exit 2; }
top=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "fresh root test: $*" >&2; exit 1; }

# The functions find apt-sources beside the calling script's folder, as
# the package's tests do from scripts/package.
mkdir -p "$work/tree/scripts/package" "$work/tree/scripts/setup" "$work/bin"
cat >"$work/tree/scripts/setup/apt-sources" <<EOF2
#!/bin/sh
cat "$work/mirror"
EOF2
for program in debootstrap mount umount mountpoint; do
  cat >"$work/bin/$program" <<EOF2
#!/bin/sh
printf '%s' "$program" >>"$work/log"
for argument; do printf ' [%s]' "\$argument" >>"$work/log"; done
echo >>"$work/log"
case $program in
  debootstrap) ! grep -qx debootstrap "$work/faults" || exit 1 ;;
  mountpoint) grep -qxF "\$2" "$work/mounted" ;;
  umount) grep -qx umount-fails "$work/faults" || grep -vxF "\$2" "$work/mounted" >"$work/left" || :
    grep -qx umount-fails "$work/faults" || mv "$work/left" "$work/mounted" ;;
esac
EOF2
done
chmod +x "$work/tree/scripts/setup/apt-sources" "$work"/bin/*
suite=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { echo "fresh root test: skipped: /etc/os-release names no codename"; exit 0; }

# Runs FUNCTION ARGUMENT... from a script in scripts/package, with the
# stand-ins first on PATH, leaving its status and what it said.
run() {
  : >"$work/log"
  cat >"$work/tree/scripts/package/caller" <<EOF2
#!/bin/sh
fail() { echo "caller: \$*" >&2; exit 1; }
. "$top/scripts/package/fresh-root.sh"
"\$@"
EOF2
  status=0
  PATH="$work/bin:$PATH" sh "$work/tree/scripts/package/caller" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
}
root=$work/root
mkdir -p "$root/etc"

# No archive among the apt sources: no root is made.
: >"$work/mirror"; : >"$work/faults"
run fresh_root "$root" "$work/debootstrap.log"
[ "$status" -eq 1 ] && grep -qx "caller: no archive found in this machine's apt sources" "$work/err" &&
  [ ! -s "$work/log" ] || fail "no archive: status $status, calls $(cat "$work/log"), said $(cat "$work/err")"

# An archive: the machine's own release from it, then the mounts.
echo http://mirror.example/debian >"$work/mirror"
run fresh_root "$root" "$work/debootstrap.log"
cat >"$work/expected" <<EOF2
debootstrap [--variant=minbase] [--cache-dir=/var/cache/apt/archives] [$suite] [$root] [http://mirror.example/debian]
mount [-t] [proc] [proc] [$root/proc]
mount [--bind] [/dev] [$root/dev]
mount [--bind] [/dev/pts] [$root/dev/pts]
EOF2
[ "$status" -eq 0 ] && diff "$work/expected" "$work/log" >&2 ||
  fail "a root: status $status, said $(cat "$work/err")"

# debootstrap fails: nothing is mounted.
echo debootstrap >"$work/faults"
run fresh_root "$root" "$work/debootstrap.log"
[ "$status" -eq 1 ] && grep -qx "caller: debootstrap failed" "$work/err" &&
  ! grep -q '^mount' "$work/log" || fail "debootstrap failing: status $status, calls $(cat "$work/log")"

# Each mount still in place is undone, the innermost first; one that stays
# fails the unmount.
for fault in none umount-fails; do
  echo "$fault" >"$work/faults"
  printf '%s\n' "$root/proc" "$root/dev" "$root/dev/pts" >"$work/mounted"
  run unmount_root "$root"
  expected=0
  [ "$fault" = none ] || expected=1
  [ "$status" -eq "$expected" ] || fail "unmount, $fault: status $status, not $expected"
  grep '^umount' "$work/log" >"$work/unmounts" || :
  printf 'umount [-l] [%s]\n' "$root/dev/pts" "$root/dev" "$root/proc" | diff - "$work/unmounts" >&2 ||
    fail "unmount, $fault: not each mount, innermost first"
done

echo "fresh root test: passed"
