#!/bin/sh
# test-dist --contents, the checks of what a release archive says of itself,
# takes a small archive made here by hand as a release is (its folder, the
# installed files, notices naming two licence texts that it holds, the bill
# beside it, an executable whose ELF header names x86-64), and refuses each
# archive made wrong in one way, in one line that says what is wrong: a
# checksum that does not match, a second top folder, a file outside the
# folder, a file missing, a file no release holds, a link, a file owned by
# another user, a file anyone may write, an executable that no one may run,
# files of two dates, notices that name a Debian path, a licence text
# missing or not its licence's, no licence text named, the bill beside
# another than the one inside, and an executable for another machine. Its
# check of a build's baseline-CPU cases (test-dist --baseline-cases) takes
# cases that name the baseline CPU and refuses cases on another CPU, or none,
# and leaves the log of the build's last ctest run as it was.
#   archive_contents_test.sh TEST_DIST
set -eu
[ $# -eq 1 ] || { echo "usage: archive_contents_test.sh TEST_DIST" >&2; exit 2; }
test_dist=$1
fail() { echo "archive contents test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

name=moon-version-check-9.8.7-x86_64-linux
# An ELF header alone, of an executable for the machine numbered CODE
# (octal), which is what readelf reads of it: 62 is x86-64, 183 AArch64.
elf_header() {
  printf '\177ELF\002\001\001\000\000\000\000\000\000\000\000\000\002\000\'"$1"'\000\001\000\000\000'
  head -c 28 /dev/zero
  printf '\100\000\070\000\000\000\100\000\000\000\000\000'
}
# The good release's tree, in $work/tree/$name.
good_tree() {
  rm -rf "$work/tree"
  top=$work/tree/$name
  mkdir -p "$top/bin" "$top/share/man/man1" "$top/share/moon-version-check" \
    "$top/share/doc/moon-version-check" "$top/licences"
  elf_header 076 >"$top/bin/moon-version-check"
  for file in share/man/man1/moon-version-check.1.gz share/moon-version-check/report.schema.json \
    share/doc/moon-version-check/copyright share/doc/moon-version-check/changelog.gz README.md LICENSE; do
    echo "$file" >"$top/$file"
  done
  echo '{"bomFormat": "CycloneDX"}' >"$top/bom.cdx.json"
  printf '%s\n' 'glibc: see licences/LGPL-2.1' 'mimalloc: see licences/MIT' >"$top/NOTICES"
  printf '%s\n' '    GNU LESSER GENERAL PUBLIC LICENSE' '    Version 2.1, February 1999' >"$top/licences/LGPL-2.1"
  echo 'Permission is hereby granted, free of charge, to any person' >"$top/licences/MIT"
  find "$work/tree" -type d -exec chmod 755 {} +
  find "$work/tree" -type f -exec chmod 644 {} +
  chmod 755 "$top/bin/moon-version-check"
}
# Packs the tree as the release in $work/dist, with tar's own options and
# not make-dist's, and TAR_OPTIONS, the bill beside it and the checksum;
# every file dated alike unless own_dates is set.
#   pack [TAR_OPTIONS]
pack() {
  rm -rf "$work/dist"
  mkdir "$work/dist"
  [ -n "${own_dates:-}" ] || find "$work/tree" -exec touch -h -d @1700000000 {} +
  tar --sort=name --owner=0 --group=0 --numeric-owner -C "$work/tree" -czf "$work/dist/$name.tar.gz" "$@" "$name"
  cp "$work/tree/$name/bom.cdx.json" "$work/dist/$name.cdx.json" 2>/dev/null || : >"$work/dist/$name.cdx.json"
  (cd "$work/dist" && sha256sum "$name.tar.gz" >"$name.tar.gz.sha256")
}

good_tree
pack
"$test_dist" --contents "$work/dist" x86_64 >"$work/out" 2>&1 ||
  fail "refuses the good archive: $(cat "$work/out")"
grep -qx "test-dist: $name.tar.gz holds what a release does" "$work/out" ||
  fail "says of the good archive: $(cat "$work/out")"

# Each case changes the good tree (the shell commands after its name, in
# $top) or packs it otherwise, and test-dist --contents must fail with one
# line that holds the words given after the |.
while IFS='|' read -r case change words; do
  good_tree
  pack_options=""
  after=""
  own_dates=""
  eval "$change"
  # shellcheck disable=SC2086 # the case's options to tar, a word each
  pack $pack_options
  eval "$after"
  status=0
  "$test_dist" --contents "$work/dist" x86_64 >"$work/out" 2>&1 || status=$?
  [ "$status" -eq 1 ] || fail "$case: status $status, not 1: $(cat "$work/out")"
  [ "$(wc -l <"$work/out")" -eq 1 ] || fail "$case: not one line: $(cat "$work/out")"
  grep -qF "$words" "$work/out" || fail "$case: refused for another reason than '$words': $(cat "$work/out")"
done <<'CASES'
checksum|after='echo x >>"$work/dist/$name.tar.gz"'|does not match moon-version-check-9.8.7-x86_64-linux.tar.gz.sha256
two archives|after='cp "$work/dist/$name.tar.gz" "$work/dist/moon-version-check-9.8.8-x86_64-linux.tar.gz"'|more than one archive for x86_64
no archive|after='rm "$work/dist/$name.tar.gz"'|no archive for x86_64
second folder|mkdir "$work/tree/other"; echo x >"$work/tree/other/file"; pack_options=other|holds other/, outside moon-version-check-9.8.7-x86_64-linux/
file missing|rm "$top/LICENSE"|moon-version-check-9.8.7-x86_64-linux/LICENSE is missing
installed file missing|rm "$top/share/doc/moon-version-check/copyright"|share/doc/moon-version-check/copyright is missing
notices missing|rm "$top/NOTICES"|NOTICES is missing
bill missing|rm "$top/bom.cdx.json"|bom.cdx.json is missing
file no release holds|echo x >"$top/share/extra"; chmod 644 "$top/share/extra"|share/extra, which a release does not
file in a licence folder|mkdir "$top/licences/more"; echo x >"$top/licences/more/MIT"; chmod 755 "$top/licences/more"; chmod 644 "$top/licences/more/MIT"|licences/more/MIT, not a licence text
link|ln -s ../LICENSE "$top/licences/GPL"|a link
other owner|pack_options=--owner=1000|owned by 1000/0, not by root
other group|pack_options=--group=100|owned by 0/100, not by root
writable by anyone|chmod 666 "$top/README.md"|README.md of mode -rw-rw-rw-, not -rw-r--r--
folder writable by its group|chmod 775 "$top/share"|the folder moon-version-check-9.8.7-x86_64-linux/share/ of mode drwxrwxr-x
readable by its owner alone|chmod 600 "$top/NOTICES"|NOTICES of mode -rw-------, not -rw-r--r--
executable not executable|chmod 644 "$top/bin/moon-version-check"|bin/moon-version-check of mode -rw-r--r--, not -rwxr-xr-x
another file executable|chmod 755 "$top/LICENSE"|LICENSE of mode -rwxr-xr-x, not -rw-r--r--
two dates|own_dates=yes; touch -d @1600000000 "$top/README.md"|files of more than one date
debian path|echo 'its text: /usr/share/common-licenses/GPL-3' >>"$top/NOTICES"|names a file outside the archive: 3:its text: /usr/share/common-licenses/GPL-3
no licence named|echo 'nothing' >"$top/NOTICES"|name no licence text in licences/
licence text missing|rm "$top/licences/MIT"|name licences/MIT, which the archive does not hold
licence text of another|echo 'Permission is granted' >"$top/licences/MIT"|licences/MIT is not its licence
licence half its text|echo 'GNU LESSER GENERAL PUBLIC LICENSE' >"$top/licences/LGPL-2.1"|no 'Version 2.1, February 1999' in it
licence unknown|echo 'see licences/WTFPL' >>"$top/NOTICES"; echo x >"$top/licences/WTFPL"; chmod 644 "$top/licences/WTFPL"|licences/WTFPL, a text this check knows no words of
bill beside another|after='echo "{}" >"$work/dist/$name.cdx.json"'|beside the archive is not the bill inside it
executable of another machine|elf_header 267 >"$top/bin/moon-version-check"|not for x86_64 (Advanced Micro Devices X86-64): AArch64
executable no ELF file|echo '#!/bin/sh' >"$top/bin/moon-version-check"|not for x86_64 (Advanced Micro Devices X86-64): not an ELF file
CASES

# The machine is the table's for the architecture asked: the same archive
# named for aarch64 is refused as one for x86-64.
good_tree
mv "$work/tree/$name" "$work/tree/moon-version-check-9.8.7-aarch64-linux"
name=moon-version-check-9.8.7-aarch64-linux
pack
status=0
"$test_dist" --contents "$work/dist" aarch64 >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] && grep -qF 'not for aarch64 (AArch64): Advanced Micro Devices X86-64' "$work/out" ||
  fail "the x86-64 executable in an aarch64 archive: status $status: $(cat "$work/out")"

# test-dist --baseline-cases on a build folder made here, its cases as
# ctest reads them from CTestTestfile.cmake: the end-to-end cases that run
# through the emulator must name the baseline CPU of the build's
# architecture, every one of them, and there must be some. Each case: the
# build's architecture, the verdict (pass with the number of cases it must
# count, or fail with the words it must say), and the cases, ; between
# them, each a name, the emulator's words in its environment (- for none)
# and its command, separated by ,; B/ is the build folder, where the
# commands are, for ctest to take them.
build=$work/build
mkdir -p "$build/tests"
for program in tests/e2e_test qemu-aarch64; do
  printf '#!/bin/sh\n' >"$build/$program"
  chmod 755 "$build/$program"
done
while IFS='|' read -r target verdict cases; do
  printf 'MVC_TARGET_ARCH:INTERNAL=%s\n' "$target" >"$build/CMakeCache.txt"
  : >"$build/CTestTestfile.cmake"
  printf '%s\n' "$cases" | tr ';' '\n' | sed "s|B/|$build/|g" | while IFS=, read -r test emulator command; do
    [ -n "$test" ] || continue
    echo "add_test([=[$test]=] $command)" >>"$build/CTestTestfile.cmake"
    [ "$emulator" = - ] ||
      echo "set_tests_properties([=[$test]=] PROPERTIES ENVIRONMENT \"MVC_TEST_EMULATOR=$emulator\")" >>"$build/CTestTestfile.cmake"
  done
  # The log of the build's last run, which its verdict is read from, stays.
  mkdir -p "$build/Testing/Temporary"
  printf '%s\n' "the run's own log of $cases" >"$build/Testing/Temporary/LastTest.log"
  status=0
  "$test_dist" --baseline-cases "$build" >"$work/out" 2>&1 || status=$?
  [ "$(cat "$build/Testing/Temporary/LastTest.log")" = "the run's own log of $cases" ] ||
    fail "--baseline-cases, $target, $cases: the build's ctest log is now $(cat "$build/Testing/Temporary/LastTest.log")"
  case $verdict in
    pass:*)
      [ "$status" -eq 0 ] && grep -qx "test-dist: ${verdict#pass:} end-to-end cases of $build run on the baseline CPU, .*" "$work/out" ||
        fail "--baseline-cases, $target, $cases: status $status: $(cat "$work/out")" ;;
    fail:*)
      [ "$status" -eq 1 ] && [ "$(wc -l <"$work/out")" -eq 1 ] && grep -qF "${verdict#fail:}" "$work/out" ||
        fail "--baseline-cases, $target, $cases: status $status, not a refusal saying '${verdict#fail:}': $(cat "$work/out")" ;;
  esac
done <<'CASES'
x86_64|pass:2|baseline-cpu.A,/usr/bin/qemu-x86_64 -cpu qemu64,B/tests/e2e_test --gtest_filter=A;baseline-cpu.B,/usr/bin/qemu-x86_64 -cpu qemu64,B/tests/e2e_test --gtest_filter=B;A,-,B/tests/e2e_test --gtest_filter=A;script,-,sh x.sh
x86_64|fail:baseline-cpu.B runs on the CPU max, not qemu64|baseline-cpu.A,/usr/bin/qemu-x86_64 -cpu qemu64,B/tests/e2e_test;baseline-cpu.B,/usr/bin/qemu-x86_64 -cpu max,B/tests/e2e_test
x86_64|fail:runs on the CPU cortex-a53, not qemu64|baseline-cpu.A,/usr/bin/qemu-x86_64 -cpu cortex-a53,B/tests/e2e_test
x86_64|fail:no end-to-end case|baseline-cpu.A,/usr/bin/qemu-x86_64,B/tests/e2e_test;A,-,B/tests/e2e_test
x86_64|fail:no end-to-end case|A,-,B/tests/e2e_test;script,-,sh x.sh
x86_64|fail:no end-to-end case|
aarch64|pass:1|A,-,B/qemu-aarch64 -cpu cortex-a53 B/tests/e2e_test;script,-,sh x.sh
aarch64|fail:A runs on the CPU max, not cortex-a53|A,-,B/qemu-aarch64 -cpu max B/tests/e2e_test
CASES
echo "archive contents test: passed"
