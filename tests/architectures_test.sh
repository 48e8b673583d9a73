#!/bin/sh
# cmake/architectures.tsv is the one home of what each architecture decides,
# and it is checked whenever it is read: scripts/release/arch refuses a
# damaged table (a row with a field missing, one too many or empty, a name
# given twice, a Debian name that dpkg does not pair with the triplet) in
# one line that names the row, whichever of its rows is asked for, and the
# dist stage of .ci/run fails with it; arch list leaves out an architecture
# that only a newer Debian release builds, and the dist stage fails unless
# each architecture that arch list names had its archive made. A row built
# on other machines has its toolchain file and its presets (and only such a
# row has them), what arch answers of the table is what is written here by
# hand, and no script, Makefile or CMake file names an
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
cr=$(printf '\r')

"$top/scripts/release/arch" list >/dev/null 2>"$work/err" ||
  fail "scripts/release/arch refuses cmake/architectures.tsv: $(cat "$work/err")"

# A tree of its own for each table: the table, scripts/release/arch and
# .ci/run as they are, and stand-ins for what they ask of the machine: its
# Debian release (scripts/setup/debian-release), its architecture (uname),
# root (id), and make test-dist, which makes the archive of its ARCH except
# where the case says it tests none.
tree=$work/tree
bin=$work/bin
mkdir -p "$tree/scripts/release" "$tree/scripts/setup" "$tree/cmake" "$tree/.ci" "$bin"
cp "$top/scripts/release/arch" "$tree/scripts/release/"
cp "$top/.ci/run" "$tree/.ci/"
cp "$top/cmake/architectures.cmake" "$tree/cmake/"
# CMake's reader of the table, asked for the machine's own row.
printf 'include("%s")\nmvc_architecture(x86_64 row)\nmessage("${row_TRIPLET}")\n' \
  "$tree/cmake/architectures.cmake" >"$work/read.cmake"
cat >"$tree/scripts/setup/debian-release" <<STUB
#!/bin/sh
cat "$work/release"
STUB
cat >"$bin/uname" <<STUB
#!/bin/sh
[ "\$*" = -m ] && cat "$work/native"
STUB
cat >"$bin/id" <<'STUB'
#!/bin/sh
[ "$*" = -u ] && echo 0
STUB
cat >"$bin/make" <<STUB
#!/bin/sh
echo "\$*" >>"$work/made"
[ "\$1" = test-dist ] || exit 1
arch=\${2#ARCH=}
! grep -qxF "\$arch" "$work/untested" || exit 0
mkdir -p build/dist
: >"build/dist/moon-version-check-0.1.0-\$arch-linux.tar.gz"
STUB
# The verdict of a cross-built archive's suite, which the stand-in make ran
# none of: only which one is asked for is kept.
mkdir -p "$tree/scripts/check"
cat >"$tree/scripts/check/ctest-verdict" <<STUB
#!/bin/sh
echo "\$*" >>"$work/verdicts"
STUB
chmod +x "$tree/scripts/setup/debian-release" "$bin/uname" "$bin/id" "$bin/make" \
  "$tree/scripts/check/ctest-verdict"
arch() { PATH="$bin:$PATH" "$tree/scripts/release/arch" "$@"; }
# .ci/run's dist stage in the tree, its status in $status, what it said in
# $work/ci.
ci_dist() {
  rm -rf "$tree/build" "$work/made" "$work/verdicts"
  mkdir -p "$tree/build/dist"
  while read -r older; do
    touch -d @1700000000 "$tree/build/dist/moon-version-check-0.1.0-$older-linux.tar.gz"
  done <"$work/stale"
  status=0
  PATH="$bin:$PATH" "$tree/.ci/run" dist >"$work/ci" 2>&1 || status=$?
}
# Writes the table: the header line, then each argument a row, | for a tab.
write_table() {
  printf '# name\ttriplet\tdebian\treadelf\temulator\tbaseline-cpu\tbaseline-isa\tsince\tcross-built\trecorded\n' \
    >"$tree/cmake/architectures.tsv"
  for row; do printf '%s\n' "$row" | tr '|' '\t' >>"$tree/cmake/architectures.tsv"; done
}
own='x86_64|x86_64-linux-gnu|amd64|Advanced Micro Devices X86-64|qemu-x86_64|qemu64|x86-64|12|no|-'
other='aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-'
echo x86_64 >"$work/native"
echo 12 >"$work/release"
: >"$work/untested"
: >"$work/stale"

# Damaged tables: the machine's own row, then the damaged one on line 3,
# which every command that reads the table refuses, its own row asked for
# too, in one line that names line 3 and the row and says what is wrong
# (the words after the case's name, + for a space); CR stands for a
# carriage return, as a table saved with DOS line ends has. The dist stage
# fails with that line, because arch list failed.
while read -r case why row; do
  why=$(printf '%s' "$why" | tr + ' ')
  write_table "$own" "$(printf '%s' "$row" | sed "s/CR\$/$cr/")"
  for command in list row triplet debian baseline-isa preset; do
    for asked in x86_64 aarch64; do
      status=0
      ARCH=$asked arch "$command" >"$work/out" 2>"$work/err" || status=$?
      said="$case: ARCH=$asked arch $command: status $status, said $(cat "$work/out" "$work/err")"
      [ "$status" -eq 1 ] && [ ! -s "$work/out" ] || fail "$said"
      [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^arch: cmake/architectures.tsv line 3 (row ' "$work/err" &&
        grep -qF "$why" "$work/err" || fail "$said"
    done
  done
  status=0
  PATH="$bin:$PATH" cmake -P "$work/read.cmake" >"$work/out" 2>&1 || status=$?
  [ "$status" -ne 0 ] && tr -s ' \n' '  ' <"$work/out" | grep -qF "$why" ||
    fail "$case: CMake's reader: status $status, said $(cat "$work/out")"
  ci_dist
  [ "$status" -ne 0 ] && grep -q '^arch: cmake/architectures.tsv line 3 ' "$work/ci" &&
    ! grep -q 'names no architecture' "$work/ci" ||
    fail "$case: .ci/run dist: status $status, said $(cat "$work/ci")"
  [ ! -e "$work/made" ] || fail "$case: .ci/run dist ran make $(cat "$work/made")"
done <<'TABLES'
field-missing       has+9+fields           aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes
field-too-many      has+11+fields          aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-|yes
field-empty         empty+readelf          aarch64|aarch64-linux-gnu|arm64||qemu-aarch64|cortex-a53|-|12|yes|-
two-fields-empty    empty+baseline-cpu     aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|||12|yes|-
last-field-empty    empty+recorded         aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|
name-empty          empty+name             |aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-
name-given-twice    names+x86_64+again     x86_64|x86_64-linux-gnu|amd64|Advanced Micro Devices X86-64|qemu-x86_64|qemu64|x86-64|12|no|-
name-two-words      not+one+word           aarch 64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-
debian-unknown      dpkg+does+not+know     aarch64|aarch64-linux-gnu|arm46|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-
debian-of-another   whose+triplet+in+dpkg  aarch64|aarch64-linux-gnu|amd64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-
triplet-not-gnu     whose+triplet+in+dpkg  aarch64|aarch64-linux-musl|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-
emulator-not-qemu   emulator               aarch64|aarch64-linux-gnu|arm64|AArch64|box64|cortex-a53|-|12|yes|-
since-a-word        since+"twelve"         aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|twelve|yes|-
cross-built-maybe   neither+yes+nor+no     aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|maybe|-
dos-line-end        carriage+return        aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-CR
TABLES
# A table without rows, or with a row above the header that names the
# fields, is refused too.
for case in no-row row-above-header; do
  write_table
  [ "$case" = no-row ] || { printf '%s\n' "$own" | tr '|' '\t' >"$work/row"; cat "$tree/cmake/architectures.tsv" >>"$work/row"; mv "$work/row" "$tree/cmake/architectures.tsv"; }
  status=0
  arch list >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" -eq 1 ] &&
    grep -q '^arch: cmake/architectures.tsv ' "$work/err" ||
    fail "$case: arch list: status $status, said $(cat "$work/out" "$work/err")"
  ci_dist
  [ "$status" -ne 0 ] && [ ! -e "$work/made" ] || fail "$case: .ci/run dist: status $status, said $(cat "$work/ci")"
done

write_table "$own" "$other"
[ "$(PATH="$bin:$PATH" cmake -P "$work/read.cmake" 2>&1)" = x86_64-linux-gnu ] ||
  fail "CMake's reader does not read the machine's own row: $(PATH="$bin:$PATH" cmake -P "$work/read.cmake" 2>&1)"

# What arch list names on each machine and release: its own first, then
# what it cross-builds, but nothing that only a newer release builds, and
# everything where the release is not a number (testing).
newer_other='aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|13|yes|-'
write_table "$own" "$newer_other"
while read -r native release expected; do
  echo "$native" >"$work/native"
  printf '%s\n' "$release" | sed 's/^none$//' >"$work/release"
  listed=$(arch list | tr '\n' ' ')
  [ "$listed" = "$(echo "$expected" | tr , ' ') " ] ||
    fail "arch list on $native, Debian $release: '$listed', not $expected"
done <<'LISTS'
x86_64  12    x86_64
x86_64  13    x86_64,aarch64
x86_64  none  x86_64,aarch64
aarch64 13    aarch64
s390x   13    aarch64
LISTS
echo x86_64 >"$work/native"
echo 12 >"$work/release"
status=0
ARCH=aarch64 arch preset >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] && grep -q 'built on Debian 13 and later; this is Debian 12' "$work/err" ||
  fail "arch preset for an archive of a newer release: status $status, said $(cat "$work/out" "$work/err")"

# The dist stage tests each archive that arch list names, and fails where
# arch list names none, or where a make test-dist passed without making its
# archive, also where an older one of that name was there before (stale);
# the cross-built archive's suite is judged by its log.
write_table "$own" "$other"
while read -r native untested stale expected; do
  echo "$native" >"$work/native"
  printf '%s\n' "$untested" | tr , '\n' | sed '/^-$/d' >"$work/untested"
  printf '%s\n' "$stale" | tr , '\n' | sed '/^-$/d' >"$work/stale"
  ci_dist
  case $expected in
    passes)
      [ "$status" -eq 0 ] || fail ".ci/run dist on $native, $untested untested, $stale stale: status $status: $(cat "$work/ci")"
      [ "$(cat "$work/verdicts")" = "build/static-aarch64 --preset static-aarch64" ] ||
        fail ".ci/run dist on $native: the cross-built suite's verdicts: $(cat "$work/verdicts" 2>&1)" ;;
    fails) [ "$status" -ne 0 ] || fail ".ci/run dist on $native, $untested untested, $stale stale: status 0: $(cat "$work/ci")" ;;
  esac
done <<'STAGES'
x86_64  -               -               passes
x86_64  aarch64         -               fails
x86_64  x86_64          -               fails
x86_64  x86_64,aarch64  -               fails
x86_64  -               x86_64,aarch64  passes
x86_64  aarch64         aarch64         fails
x86_64  x86_64          x86_64,aarch64  fails
s390x   -               -               passes
riscv64 aarch64         aarch64         fails
STAGES
write_table "$own"
echo s390x >"$work/native"
: >"$work/untested"
: >"$work/stale"
ci_dist
[ "$status" -ne 0 ] && grep -q 'names no architecture' "$work/ci" ||
  fail ".ci/run dist where arch list names none: status $status: $(cat "$work/ci")"

# What arch answers of the tree's own table, against what is written here
# by hand: each field that each command gives of each architecture, and its
# whole row (| for a tab), then which it lists and cross-builds on each
# machine; (none) is an answer of nothing. A row added to the table is
# added here too.
cp "$table" "$tree/cmake/architectures.tsv"
echo x86_64 >"$work/native"
echo 12 >"$work/release"
while read -r asked command expected; do
  status=0
  answer=$(ARCH=$asked arch "$command" 2>"$work/err") || status=$?
  [ "$status" -eq 0 ] || fail "ARCH=$asked arch $command: status $status: $(cat "$work/err")"
  expected=$(printf '%s' "$expected" | sed 's/^(none)$//' | tr '|' '\t')
  [ "$answer" = "$expected" ] ||
    fail "ARCH=$asked arch $command says '$answer', not '$expected'"
done <<'ANSWERS'
x86_64  triplet          x86_64-linux-gnu
x86_64  debian           amd64
x86_64  readelf          Advanced Micro Devices X86-64
x86_64  emulator         qemu-x86_64
x86_64  baseline-cpu     qemu64
x86_64  baseline-isa     x86-64
x86_64  recorded-options (none)
x86_64  cross            (none)
x86_64  preset           static
x86_64  row              x86_64|x86_64-linux-gnu|amd64|Advanced Micro Devices X86-64|qemu-x86_64|qemu64|x86-64|12|no|-
aarch64 triplet          aarch64-linux-gnu
aarch64 debian           arm64
aarch64 readelf          AArch64
aarch64 emulator         qemu-aarch64
aarch64 baseline-cpu     cortex-a53
aarch64 baseline-isa     (none)
aarch64 recorded-options -mlittle-endian -mabi=lp64 -moutline-atomics
aarch64 cross            yes
aarch64 preset           static-aarch64
aarch64 row              aarch64|aarch64-linux-gnu|arm64|AArch64|qemu-aarch64|cortex-a53|-|12|yes|-mlittle-endian -mabi=lp64 -moutline-atomics
ANSWERS
while read -r native release expected; do
  echo "$native" >"$work/native"
  echo "$release" >"$work/release"
  listed=$(arch list | tr '\n' ' ')
  [ "$listed" = "$(echo "$expected" | tr , ' ') " ] ||
    fail "arch list of the tree's table on $native, Debian $release: '$listed', not $expected"
  native_said=$(arch native)
  [ "$native_said" = "$native" ] || fail "arch native on $native says '$native_said'"
done <<'LISTS'
x86_64  12  x86_64,aarch64
x86_64  13  x86_64,aarch64
aarch64 12  aarch64
aarch64 13  aarch64
LISTS
echo aarch64 >"$work/native"
[ -z "$(ARCH=aarch64 arch cross)" ] && [ "$(ARCH=x86_64 arch cross)" = yes ] ||
  fail "arch cross on aarch64: '$(ARCH=aarch64 arch cross)' for aarch64, '$(ARCH=x86_64 arch cross)' for x86_64"
echo x86_64 >"$work/native"

configure_presets=$(cd "$top" && cmake --list-presets=configure | sed -n 's/^  "\([^"]*\)".*/\1/p')
build_presets=$(cd "$top" && cmake --build --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p')
test_presets=$(cd "$top" && ctest --list-presets | sed -n 's/^  "\([^"]*\)".*/\1/p')
has() { printf '%s\n' "$1" | grep -qxF "$2"; }

# The table's rows, which scripts/release/arch has checked above.
rows=0
cross_names=""
# Every name that the table gives, each a word to look for below.
: >"$work/words"
while IFS=$tab read -r name triplet debian readelf _ _ isa _ cross_built recorded; do
  case $name in '#'* | '') continue ;; esac
  rows=$((rows + 1))
  gnu_cpu=${triplet%%-*}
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
