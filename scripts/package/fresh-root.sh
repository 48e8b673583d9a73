#!/bin/sh
# Makes and removes the fresh Debian roots that the package's tests run in.
#
# Sourced by the tests that need a root of this machine's Debian release as
# a container image starts (debootstrap, minbase), with fail() defined.

# Makes ROOT, a fresh root of this machine's release from the first archive
# of its apt sources, with /proc and /dev mounted in it; LOG keeps what
# debootstrap said. The packages that debootstrap fetches are kept in apt's
# own cache, where the next root finds them.
#   fresh_root ROOT LOG
fresh_root() {
  fresh_suite=$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")
  [ -n "$fresh_suite" ] || fail "/etc/os-release names no release codename"
  fresh_mirror=$("$(dirname "$0")/../setup/apt-sources" archive)
  [ -n "$fresh_mirror" ] || fail "no archive found in this machine's apt sources"
  echo "${0##*/}: a fresh $fresh_suite root from $fresh_mirror"
  debootstrap --variant=minbase --cache-dir=/var/cache/apt/archives \
    "$fresh_suite" "$1" "$fresh_mirror" >"$2" 2>&1 ||
    { tail -n 20 "$2" >&2; fail "debootstrap failed"; }
  mount -t proc proc "$1/proc"
  mount --bind /dev "$1/dev"
  mount --bind /dev/pts "$1/dev/pts"
  cp /etc/resolv.conf "$1/etc/resolv.conf"
}

# Unmounts what fresh_root mounted in ROOT; fails while one stays mounted.
#   unmount_root ROOT
unmount_root() {
  for mount in "$1/dev/pts" "$1/dev" "$1/proc"; do
    ! mountpoint -q "$mount" 2>/dev/null || umount -l "$mount"
  done
  for mount in "$1/dev/pts" "$1/dev" "$1/proc"; do
    ! mountpoint -q "$mount" 2>/dev/null || return 1
  done
}

# Runs the script STEPS (a path inside ROOT) in ROOT as root, from an
# environment of its own, as on a fresh machine.
#   in_root ROOT STEPS
in_root() {
  env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    chroot "$1" /bin/sh "$2" </dev/null
}
