#!/bin/sh
# cmake/architectures.tsv is the one home of what each architecture decides:
# each row's names are the ones that dpkg's own table of CPUs pairs, a row
# built on other machines has its toolchain file and its presets (and only
# such a row has them), and no script, Makefile or CMake file names an
# architecture in its code (comments aside), so that adding one is a row, a
# toolchain file and its presets.
#   architectures_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: architectures_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
table=$top/cmake/architectures.tsv
cputable=/usr/share/dpkg/cputable
fail() { echo "architectures test: $*" >&2; exit 1; }
[ -r "$cputable" ] || fail "no $cputable (Debian package dpkg)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tab=$(printf '\t')

configure_presets=$(cd "$top" && cmake --list-presets=configure | sed -n 's/^  "\([^"]*\)".*/\1/p')
build_presets=$(cd "$top" && cmake --build --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p')
test_presets=$(cd "$top" && ctest --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p')
has() { printf '%s\n' "$1" | grep -qxF "$2"; }

rows=0
cross_names=""
# Every name that the table gives, each a word to look for below.
: >"$work/words"
while IFS=$tab read -r name triplet debian readelf emulator cpu isa since cross_built recorded extra; do
  case $name in '#'* | '') continue ;; esac
  rows=$((rows + 1))
  [ -n "$recorded" ] && [ -z "$extra" ] || fail "row $name: not ten fields separated by tabs"
  # dpkg pairs each Debian CPU name with the GNU one that begins its triplet.
  gnu_cpu=${triplet%%-*}
  [ "$triplet" = "$gnu_cpu-linux-gnu" ] || fail "row $name: triplet $triplet is not CPU-linux-gnu"
  awk -v d="$debian" -v g="$gnu_cpu" '$1 == d && $2 == g { found = 1 } END { exit !found }' "$cputable" ||
    fail "row $name: dpkg does not pair Debian's $debian with $gnu_cpu ($triplet)"
  case $since in *[!0-9]* | '') fail "row $name: since '$since' is not a Debian release number" ;; esac
  case $emulator in qemu-*) ;; *) fail "row $name: emulator '$emulator' is not qemu's" ;; esac
  [ -n "$readelf" ] && [ -n "$cpu" ] && [ -n "$isa" ] || fail "row $name: an empty field"
  toolchain=cmake/toolchains/$triplet.cmake
  case $cross_built in
    yes)
      cross_names="$cross_names static-$name"
      [ -f "$top/$toolchain" ] || fail "row $name is cross-built, and $toolchain is missing"
      has "$configure_presets" "static-$name" || fail "row $name is cross-built, and no configure preset static-$name"
      has "$build_presets" "static-$name" || fail "row $name is cross-built, and no build preset static-$name"
      has "$test_presets" "static-$name" || fail "row $name is cross-built, and no test preset static-$name"
      named=$(cd "$top" && cmake --preset "static-$name" -N | sed -n 's/^  CMAKE_TOOLCHAIN_FILE[^=]*="\(.*\)"$/\1/p')
      [ "$named" = "$top/$toolchain" ] || fail "preset static-$name takes the toolchain '$named', not $toolchain"
      ;;
    no)
      [ ! -e "$top/$toolchain" ] || fail "row $name is built only on its own machines, and $toolchain is there"
      ! has "$configure_presets" "static-$name" || fail "row $name is built only on its own machines, and a preset static-$name is there"
      ;;
    *) fail "row $name: cross-built '$cross_built' is neither yes nor no" ;;
  esac
  printf '%s\n' "$name" "$triplet" "$debian" "$readelf" "$gnu_cpu" >>"$work/words"
  [ "$isa" = - ] || printf '%s\n' "$isa" >>"$work/words"
  # shellcheck disable=SC2086 # one option a word
  [ "$recorded" = - ] || printf '%s\n' $recorded >>"$work/words"
done <"$table"
[ "$rows" -gt 0 ] || fail "no row in $table"

# Each toolchain file and each static build of another architecture has its row.
for toolchain in "$top"/cmake/toolchains/*; do
  [ -e "$toolchain" ] || continue
  triplet=$(basename "$toolchain" .cmake)
  grep -q "^[^#$tab]*$tab$triplet$tab.*${tab}yes${tab}[^${tab}]*\$" "$table" ||
    fail "cmake/toolchains/$(basename "$toolchain") has no cross-built row in the table"
done
for preset in $configure_presets; do
  case $preset in static-*) ;; *) continue ;; esac
  case " $cross_names " in *" $preset "*) ;; *) fail "preset $preset has no cross-built row in the table" ;; esac
done

# Every architecture that dpkg knows, by its Debian and its GNU CPU name.
grep -v '^#' "$cputable" | awk 'NF { print $1; print $2 }' >>"$work/words"
sort -u "$work/words" -o "$work/words"

# The code of the scripts, the Makefile, .ci/run and the CMake files, the
# table's reader and the toolchain files aside, with comments dropped.
cd "$top"
found=""
for file in Makefile .ci/run scripts/*/* CMakeLists.txt */CMakeLists.txt */*/CMakeLists.txt cmake/*.cmake; do
  [ -f "$file" ] || continue
  [ "$file" != cmake/architectures.cmake ] || continue
  sed 's/^[[:space:]]*#.*//; s/[[:space:]]#.*//' "$file" >"$work/code"
  hits=$(grep -iwnoFf "$work/words" "$work/code" || true)
  [ -z "$hits" ] || found="$found
$file: $(printf '%s\n' "$hits" | tr '\n' ' ')"
done
[ -z "$found" ] || fail "an architecture named outside cmake/architectures.tsv (line:name):$found"
echo "architectures test: passed ($rows rows)"
