#!/bin/sh
# Holds the checks of a built Debian package, against what it must say.
#
# Sourced by test-package, which gives them what the real build linked and
# the commit it was built from, and by the tests, which give them small
# packages made by hand and the answers written beside them; fail(),
# checks_top (the source root) and checks.sh are there already, and root
# names a scratch folder of the caller's, which they write in.

# What a package says, read by python3-debian (Debian's python3 has it):
# the fields NAME... of its control file, each one a line, its name and
# its value; each member of its data, one a line: type, mode, owner,
# group, time and path; or, of a copyright file in Debian's
# machine-readable format, which it reads strictly, the header's
# Upstream-Name and Source, a line each as the control's fields.
#   deb_reads fields DEB NAME... | deb_reads members DEB | deb_reads copyright-header FILE
deb_reads() {
  /usr/bin/python3 - "$@" <<'PYTHON'
import sys
from debian.copyright import Copyright
from debian.debfile import DebFile
if sys.argv[1] == "fields":
    control = DebFile(sys.argv[2]).debcontrol()
    for name in sys.argv[3:]:
        print(f"{name} {control.get(name, '')}")
elif sys.argv[1] == "members":
    for member in DebFile(sys.argv[2]).data.tgz().getmembers():
        kind = "d" if member.isdir() else "f" if member.isfile() else "l" if member.issym() else "?"
        print(kind, oct(member.mode & 0o7777)[2:], f"{member.uname}:{member.uid}",
              f"{member.gname}:{member.gid}", member.mtime, member.name)
else:
    with open(sys.argv[2], encoding="utf-8") as copyright_file:
        header = Copyright(copyright_file, strict=True).header
    print(f"Upstream-Name {header.upstream_name or ''}")
    print(f"Source {header.source or ''}")
PYTHON
}

# Fails, in one line naming what differs, unless the package DEB is the
# package of this project that its build must give: its control fields
# (VERSION, ARCHITECTURE, Depends as dpkg-shlibdeps derives it from its
# executable, STATIC_BUILT_USING), exactly the files an install holds and
# Debian's own beside them, owned by root with Debian's modes and dated
# EPOCH, whole by its md5sums, an executable that keeps its debugging
# information, is linked with mimalloc and -z now and runs, lintian silent,
# a copyright file read strictly whose Source names COMMIT, which gives
# every licence it names a text and ends with NOTICES (a file), a manual
# page that renders and a changelog that starts with VERSION.
#   expect_good_deb DEB VERSION ARCHITECTURE STATIC_BUILT_USING COMMIT NOTICES EPOCH
expect_good_deb() {
  : "${root:?expect_good_deb writes in the scratch folder that root names}"
  good_deb=$1 good_version=$2 good_arch=$3 good_built_using=$4 good_commit=$5 good_notices=$6 good_epoch=$7
  good_fields=$(deb_reads fields "$good_deb" Package Version Architecture Static-Built-Using Depends)
  for good_field in "Package moon-version-check" "Version $good_version" "Architecture $good_arch" \
                    "Static-Built-Using $good_built_using"; do
    good_value=$(printf '%s\n' "$good_fields" | sed -n "s/^${good_field%% *} //p")
    [ "$good_value" = "${good_field#* }" ] ||
      fail "$good_deb: ${good_field%% *} is '$good_value', not '${good_field#* }'"
  done

  # Exactly what an install holds, and the folders on their way; a folder
  # of the package is one path ending in a slash, as dpkg-deb lists it.
  # shellcheck disable=SC2154 # from checks.sh
  good_wanted=$(for good_file in $installed_files share/doc/moon-version-check/changelog.Debian.gz \
                                 share/lintian/overrides/moon-version-check; do
      good_path=./usr/$good_file
      echo "$good_path"
      while [ "$good_path" != . ]; do good_path=${good_path%/*}; echo "$good_path/"; done
    done | sort -u)
  good_members=$(deb_reads members "$good_deb")
  good_listed=$(printf '%s\n' "$good_members" | awk '{ print $6 ($1 == "d" && $6 !~ /\/$/ ? "/" : "") }' | sort)
  printf '%s\n' "$good_wanted" >"$root/wanted"
  printf '%s\n' "$good_listed" | diff "$root/wanted" - >"$root/listed" ||
    fail "$good_deb holds other files than an install and Debian's own (< missing, > more): $(grep '^[<>]' "$root/listed" | tr '\n' ' ')"

  # Whoever built it, whatever their umask and whenever they checked it out:
  # root owns every path, folders are 0755, the executable 0755 and every
  # other file 0644, each dated by the commit.
  good_wrong=$(printf '%s\n' "$good_members" | awk -v epoch="$good_epoch" '
    $3 != "root:0" || $4 != "root:0" { print $6 " is owned by " $3 " " $4; next }
    $5 != epoch { print $6 " is dated " $5; next }
    $1 == "d" { if ($2 != "755") print $6 " is " $2; next }
    $1 != "f" { print $6 " is not a file"; next }
    $6 == "./usr/bin/moon-version-check" { if ($2 != "755") print $6 " is " $2; next }
    $2 != "644" { print $6 " is " $2 }')
  [ -z "$good_wrong" ] || fail "$good_deb has other owners, modes or dates than Debian's at $good_epoch: $good_wrong"

  rm -rf "$root/deb"
  dpkg-deb -x "$good_deb" "$root/deb"
  dpkg-deb -e "$good_deb" "$root/deb-control"
  # Its md5sums name every file once, with the sum that md5sum reads.
  good_summed=$(awk '{ print "./" $2 }' "$root/deb-control/md5sums" | sort)
  [ "$good_summed" = "$(printf '%s\n' "$good_wanted" | grep -v '/$')" ] ||
    fail "$good_deb: md5sums names $(echo "$good_summed" | tr '\n' ' ')"
  (cd "$root/deb" && md5sum --check --quiet --strict "$root/deb-control/md5sums" >/dev/null 2>&1) ||
    fail "$good_deb: a file's bytes are not those of its md5sums"

  # A package of another architecture (ARCH, as make package was given it)
  # runs under qemu's user-mode emulator, on that architecture's libraries
  # that multiarch installed beside the machine's.
  good_executable=$root/deb/usr/bin/moon-version-check
  emulator=""
  if [ "$good_arch" != "$(dpkg --print-architecture)" ]; then
    # shellcheck disable=SC2154 # the source root, as checks.sh has it
    qemu_name=$("$checks_top/scripts/release/arch" emulator)
    emulator=$(command -v "$qemu_name-static" || command -v "$qemu_name") ||
      fail "$qemu_name is missing (Debian package qemu-user-static)"
  fi

  readelf -d "$good_executable" | grep -q 'NEEDED.*\[libmimalloc' ||
    fail "$good_deb: the executable is not linked with mimalloc"
  readelf -d "$good_executable" | grep -q 'FLAGS.*BIND_NOW' ||
    fail "$good_deb: the executable is not linked with -z now"
  readelf -S "$good_executable" | grep -q '\.debug_info' ||
    fail "$good_deb: the executable has no debugging information"

  # Depends must be what dpkg-shlibdeps derives from the executable on this
  # release, whatever this release names its libraries.
  good_depends=$(printf '%s\n' "$good_fields" | sed -n 's/^Depends //p')
  rm -rf "$root/shlibs"
  mkdir -p "$root/shlibs/debian"
  printf 'Source: moon-version-check\n\nPackage: moon-version-check\nArchitecture: any\n' \
    >"$root/shlibs/debian/control"
  good_derived=$(cd "$root/shlibs" && DEB_HOST_ARCH=$good_arch dpkg-shlibdeps -O "$good_executable" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
  [ -n "$good_derived" ] || fail "dpkg-shlibdeps derives no dependencies"
  [ "$good_depends" = "$good_derived" ] ||
    fail "$good_deb: Depends is '$good_depends', but dpkg-shlibdeps derives '$good_derived'"

  # The overrides say why each overridden tag is there: a comment above
  # it, with no blank line between.
  good_unsaid=$(awk '/^#/ { said = 1; next } /^[ \t]*$/ { said = 0; next } !said { print }' \
    "$root/deb/usr/share/lintian/overrides/moon-version-check")
  [ -z "$good_unsaid" ] || fail "$good_deb: lintian's overrides say no reason for: $good_unsaid"
  expect_lintian_clean "$good_deb"

  # The copyright file, read strictly, names the commit built in its
  # header, gives every licence it names a text, and ends with the notices
  # of the code of other projects that the executable holds statically.
  good_copyright=$root/deb/usr/share/doc/moon-version-check/copyright
  good_header=$(deb_reads copyright-header "$good_copyright" 2>&1) ||
    fail "$good_deb: python3-debian cannot read the copyright file strictly: $good_header"
  good_name=$(printf '%s\n' "$good_header" | sed -n 's/^Upstream-Name //p')
  [ "$good_name" = moon-version-check ] ||
    fail "$good_deb: the copyright file's Upstream-Name is '$good_name', not moon-version-check"
  good_source=$(printf '%s\n' "$good_header" | sed -n 's/^Source //p')
  case " $good_source " in
    *" commit $good_commit "*) ;;
    *) fail "$good_deb: the copyright file's Source, '$good_source', names no commit $good_commit" ;;
  esac
  expect_licences_given "$good_copyright"
  tail -c "$(wc -c <"$good_notices")" "$good_copyright" | cmp -s - "$good_notices" ||
    fail "$good_deb: the copyright file does not end with the notices of the code the link took"

  # man reads what it can of a page cut short, and anything as a page.
  good_page=$root/deb/usr/share/man/man1/moon-version-check.1.gz
  gzip -t "$good_page" 2>/dev/null || fail "$good_deb: the manual page is not whole"
  good_rendered=$(MANWIDTH=80 man --warnings -l "$good_page" 2>"$root/man.log") && [ ! -s "$root/man.log" ] ||
    fail "$good_deb: the manual page does not render without a warning: $(cat "$root/man.log")"
  case $(printf '%s\n' "$good_rendered" | head -n 1) in
    "MOON-VERSION-CHECK(1) "*) ;;
    *) fail "$good_deb: the manual page is not moon-version-check(1)'s" ;;
  esac
  good_first=$(gzip -dc "$root/deb/usr/share/doc/moon-version-check/changelog.Debian.gz" 2>/dev/null | head -n 1)
  case $good_first in
    "moon-version-check ($good_version) "*) ;;
    *) fail "$good_deb: the changelog starts '$good_first', not with version $good_version" ;;
  esac

  good_banner="moon 0.1.20241202 (b5c3a1e 2024-12-02)"
  fake_moon "$root/fake-bin" "$good_banner"
  # shellcheck disable=SC2034 # expect_report's
  report_schema=$root/deb/usr/share/moon-version-check/report.schema.json
  expect_report 1 "$good_banner" env -i PATH="$root/fake-bin" MOONBIT_CHECK_MAX=0.0.9 \
    ${emulator:+"$emulator"} "$good_executable"
}
