#!/bin/sh
# The checks of scripts/check call what they exist to call, with the
# arguments they should, and fail when what they call fails: check-build
# builds with the compiler and the build type asked for, warnings as
# errors, and runs the tests; run-fuzzers runs every target for the
# seconds asked for and stops at a finding; bench fails when a goal is not
# met; readme-block prints one block of the README's commands; lint runs
# its shell checker at the warning level on every shell script and on
# nothing else, clang-format on every C++ file and clang-tidy on each
# source, and fails when any of them does. Each runs in a tree of its own,
# in which everything that it calls is a stand-in that writes down how it
# was called.
#   check_scripts_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: check_scripts_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check scripts test: $*" >&2; exit 1; }
unset CC CXX LINT_PARALLEL_LEVEL MAKEFLAGS MFLAGS MAKELEVEL

tree=$work/tree
bin=$work/bin
log=$work/log
mkdir -p "$tree/scripts/check" "$tree/scripts/setup" "$bin"
for script in check-build run-fuzzers bench lint; do
  cp "$top/scripts/check/$script" "$tree/scripts/check/"
done

# A stand-in writes one line: its name, then each argument in brackets,
# and CC and CXX where they are set. A stand-in whose line starts as a
# line of $work/failing does fails.
cat >"$work/stand-in" <<STUB
#!/bin/sh
line=\$(basename "\$0")
for argument; do line="\$line [\$argument]"; done
[ -z "\${CC+set}" ] || line="\$line CC=[\$CC] CXX=[\${CXX-}]"
printf '%s\n' "\$line" >>"$log"
while IFS= read -r failing; do
  case \$line in "\$failing"*) exit 1 ;; esac
done <"$work/failing"
exit 0
STUB
chmod +x "$work/stand-in"
for program in cmake make shellcheck clang-format clang-tidy; do ln -s "$work/stand-in" "$bin/$program"; done
for script in setup/install-deps check/run-ctest; do ln -s "$work/stand-in" "$tree/scripts/$script"; done

# What lint reads: the tracked files of a repository, of which only the
# shell scripts, named so by their first line, go to shellcheck.
mkdir -p "$tree/fuzz/corpus/first" "$tree/fuzz/corpus/second" "$tree/bench" "$tree/probe" \
  "$tree/build/fuzz"
printf '#!/bin/sh\n' >"$tree/plain.sh"
printf '#!/usr/bin/env bash\n' >"$tree/probe/bashed"
printf '#!/usr/bin/env python3\n' >"$tree/probe/not-shell"
printf '# #!/bin/sh\n' >"$tree/probe/not-first"
printf 'int a;\n' >"$tree/probe/a.cc"
printf 'int b;\n' >"$tree/probe/b.h"
printf 'int f;\n' >"$tree/fuzz/f.cc"
printf 'int g;\n' >"$tree/bench/g.cc"
echo seed >"$tree/fuzz/corpus/first/seed"
echo seed >"$tree/fuzz/corpus/second/seed"
echo '[]' >"$tree/build/fuzz/compile_commands.json"
git -C "$tree" init -q
git -C "$tree" add plain.sh probe fuzz bench scripts/check/check-build scripts/check/run-fuzzers \
  scripts/check/bench scripts/check/lint
# The fuzz targets and the benchmark's programs.
mkdir -p "$tree/build/fuzz/fuzz" "$tree/build/bench/bench" "$tree/build/bench/cmd/main"
for target in first second; do ln -s "$work/stand-in" "$tree/build/fuzz/fuzz/$target"; done
for program in bench_harness steps_bench; do ln -s "$work/stand-in" "$tree/build/bench/bench/$program"; done

# Each case: the stand-ins that fail (+ for a space, - for none), the
# status (0 or fails), then the script and its arguments on one line, then
# the lines that the stand-ins must write, up to an empty line, sorted
# (lint runs clang-tidy on several files at once); the test's folder is
# written WORK.
while read -r failing expected; do
  read -r script arguments
  : >"$work/expected"
  while IFS= read -r call && [ -n "$call" ]; do
    printf '%s\n' "$call" >>"$work/expected"
  done
  printf '%s\n' "$failing" | tr + ' ' | sed '/^-$/d' >"$work/failing"
  : >"$log"
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  (cd "$tree" && PATH="$bin:$PATH" "scripts/check/$script" $arguments) >"$work/out" 2>"$work/err" || status=$?
  said="$script $arguments, $failing failing: status $status"
  case $expected in
    0) [ "$status" -eq 0 ] || fail "$said: $(cat "$work/out" "$work/err")" ;;
    fails) [ "$status" -ne 0 ] || fail "$said" ;;
  esac
  sed "s|$work|WORK|g" "$log" | LC_ALL=C sort >"$log.read"
  LC_ALL=C sort "$work/expected" | diff - "$log.read" >"$work/diff" ||
    fail "$said: the calls differ (< expected, > made):
$(cat "$work/diff")"
done <<'CASES'
- 0
check-build gcc Release
cmake [--build] [build/check-gcc-Release]
cmake [-S] [.] [-B] [build/check-gcc-Release] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=Release] [-DMVC_WERROR=ON] CC=[gcc] CXX=[g++]
install-deps [test]
run-ctest [build/check-gcc-Release]

- 0
check-build clang RelWithDebInfo
cmake [--build] [build/check-clang-RelWithDebInfo]
cmake [-S] [.] [-B] [build/check-clang-RelWithDebInfo] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=RelWithDebInfo] [-DMVC_WERROR=ON] CC=[clang] CXX=[clang++]
install-deps [dev]
run-ctest [build/check-clang-RelWithDebInfo]

- 0
check-build gcc Debug b
cmake [--build] [b]
cmake [-S] [.] [-B] [b] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=Debug] [-DMVC_WERROR=ON] CC=[gcc] CXX=[g++]
install-deps [dev]
run-ctest [b]

- 0
check-build clang MinSizeRel
cmake [--build] [build/check-clang-MinSizeRel]
cmake [-S] [.] [-B] [build/check-clang-MinSizeRel] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=MinSizeRel] [-DMVC_WERROR=ON] CC=[clang] CXX=[clang++]
install-deps [dev]
run-ctest [build/check-clang-MinSizeRel]

cmake+[--build] fails
check-build gcc Release
cmake [--build] [build/check-gcc-Release]
cmake [-S] [.] [-B] [build/check-gcc-Release] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=Release] [-DMVC_WERROR=ON] CC=[gcc] CXX=[g++]
install-deps [test]

run-ctest fails
check-build gcc Release
cmake [--build] [build/check-gcc-Release]
cmake [-S] [.] [-B] [build/check-gcc-Release] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=Release] [-DMVC_WERROR=ON] CC=[gcc] CXX=[g++]
install-deps [test]
run-ctest [build/check-gcc-Release]

install-deps fails
check-build gcc Release
install-deps [test]

- 0
run-fuzzers build/fuzz 7
first [-max_total_time=7] [-timeout=10] [-rss_limit_mb=2048] [-max_len=8192] [-print_final_stats=1] [-artifact_prefix=build/fuzz/artifacts/first/] [build/fuzz/corpus/first] [WORK/tree/fuzz/corpus/first/]
second [-max_total_time=7] [-timeout=10] [-rss_limit_mb=2048] [-max_len=8192] [-print_final_stats=1] [-artifact_prefix=build/fuzz/artifacts/second/] [build/fuzz/corpus/second] [WORK/tree/fuzz/corpus/second/]

- 0
run-fuzzers build/fuzz
first [-max_total_time=60] [-timeout=10] [-rss_limit_mb=2048] [-max_len=8192] [-print_final_stats=1] [-artifact_prefix=build/fuzz/artifacts/first/] [build/fuzz/corpus/first] [WORK/tree/fuzz/corpus/first/]
second [-max_total_time=60] [-timeout=10] [-rss_limit_mb=2048] [-max_len=8192] [-print_final_stats=1] [-artifact_prefix=build/fuzz/artifacts/second/] [build/fuzz/corpus/second] [WORK/tree/fuzz/corpus/second/]

first fails
run-fuzzers build/fuzz 7
first [-max_total_time=7] [-timeout=10] [-rss_limit_mb=2048] [-max_len=8192] [-print_final_stats=1] [-artifact_prefix=build/fuzz/artifacts/first/] [build/fuzz/corpus/first] [WORK/tree/fuzz/corpus/first/]

- 0
bench 3
bench_harness [build/bench/cmd/main/moon-version-check] [build/static/cmd/main/moon-version-check] [build/bench/bench/floor] [build/bench/bench/static_floor] [build/static/bench/floor] [WORK/tree/build/bench/bench/bin] [build/bench/work] [3]
make [--no-print-directory] [static]
steps_bench [--benchmark_repetitions=5]

bench_harness fails
bench 3
bench_harness [build/bench/cmd/main/moon-version-check] [build/static/cmd/main/moon-version-check] [build/bench/bench/floor] [build/bench/bench/static_floor] [build/static/bench/floor] [WORK/tree/build/bench/bench/bin] [build/bench/work] [3]
make [--no-print-directory] [static]
steps_bench [--benchmark_repetitions=5]

make 0
bench 3
bench_harness [build/bench/cmd/main/moon-version-check] [-] [build/bench/bench/floor] [build/bench/bench/static_floor] [-] [WORK/tree/build/bench/bench/bin] [build/bench/work] [3]
make [--no-print-directory] [static]
steps_bench [--benchmark_repetitions=5]

- 0
lint build/x
clang-format [--dry-run] [--Werror] [bench/g.cc] [fuzz/f.cc] [probe/a.cc] [probe/b.h]
clang-tidy [-p] [build/fuzz] [--quiet] [fuzz/f.cc]
clang-tidy [-p] [build/x] [--quiet] [probe/a.cc]
shellcheck [-x] [-S] [warning] [plain.sh] [probe/bashed] [scripts/check/bench] [scripts/check/check-build] [scripts/check/lint] [scripts/check/run-fuzzers]

shellcheck fails
lint build/x
shellcheck [-x] [-S] [warning] [plain.sh] [probe/bashed] [scripts/check/bench] [scripts/check/check-build] [scripts/check/lint] [scripts/check/run-fuzzers]

clang-format fails
lint build/x
clang-format [--dry-run] [--Werror] [bench/g.cc] [fuzz/f.cc] [probe/a.cc] [probe/b.h]
shellcheck [-x] [-S] [warning] [plain.sh] [probe/bashed] [scripts/check/bench] [scripts/check/check-build] [scripts/check/lint] [scripts/check/run-fuzzers]

clang-tidy+[-p]+[build/fuzz] fails
lint build/x
clang-format [--dry-run] [--Werror] [bench/g.cc] [fuzz/f.cc] [probe/a.cc] [probe/b.h]
clang-tidy [-p] [build/fuzz] [--quiet] [fuzz/f.cc]
clang-tidy [-p] [build/x] [--quiet] [probe/a.cc]
shellcheck [-x] [-S] [warning] [plain.sh] [probe/bashed] [scripts/check/bench] [scripts/check/check-build] [scripts/check/lint] [scripts/check/run-fuzzers]
CASES

# readme-block prints the commands of the block after its marker, as they
# stand, and fails where there is no such block or it is empty.
cp "$top/scripts/check/readme-block" "$tree/scripts/check/"
printf '%s\n' '# A README' '<!-- first -->' '```console' 'make run  # a comment' "echo 'quoted' \$HOME" '```' \
  'make not-this' '<!-- empty -->' '```console' '```' '<!-- first-not -->' '```console' 'make other' '```' \
  >"$tree/README.md"
while read -r name expected; do
  IFS= read -r commands
  status=0
  said=$("$tree/scripts/check/readme-block" "$name" 2>&1) || status=$?
  [ "$status" -eq "$expected" ] && [ "$said" = "$(printf '%s' "$commands" | tr '|' '\n')" ] ||
    fail "readme-block $name: status $status, said: $said"
done <<'BLOCKS'
first 0
make run  # a comment|echo 'quoted' $HOME
empty 1
readme-block: the README has no 'empty' commands
none 1
readme-block: the README has no 'none' commands
BLOCKS

# A finding of clang-tidy is named, with the file it is in.
printf 'clang-tidy+[-p]+[build/x]\n' | tr + ' ' >"$work/failing"
status=0
(cd "$tree" && PATH="$bin:$PATH" scripts/check/lint build/x) >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] && grep -q '^lint: clang-tidy reports problems in: probe/a.cc' "$work/err" ||
  fail "lint with a finding in probe/a.cc: status $status: $(cat "$work/out" "$work/err")"
echo "check scripts test: passed"
