#!/bin/sh
# check-baseline-object takes an object compiled for every CPU of its
# architecture, its compiler's record stored in any form that DWARF has,
# and refuses one compiled for a particular CPU, with the options that
# mimalloc's own build has been seen to add, or with none recorded, or one
# for another architecture; for the machine's own architecture with gcc,
# and for each that is cross-built where its cross compiler is installed.
# Units written here in assembly hold the record in each of DWARF's forms,
# and a copy of the tree whose table names other options shows that the
# options accepted are the table's.
#   baseline_object_test.sh CHECK_BASELINE_OBJECT
set -eu
[ $# -eq 1 ] || { echo "usage: baseline_object_test.sh CHECK_BASELINE_OBJECT" >&2; exit 2; }
check=$1
fail() { echo "baseline object test: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'int answer(int x) { return x * 42; }\n' >"$work/unit.c"

# Expects CHECK to say VERDICT (pass or fail) on unit.o for ARCH, the case
# being CASE; a refusal for the REASON, when given: cpu (compiled for a
# particular CPU), none (no options recorded), compiler (one that records
# none), machine (an object for another architecture).
#   judge CHECK ARCH VERDICT CASE [REASON]
judge() {
  status=0
  ARCH=$2 "$1" "$work/unit.o" 2>"$work/said" || status=$?
  case $3:$status in
    pass:0) ;;
    fail:1) grep -q 'check-baseline-object: ' "$work/said" || fail "no reason for $4: $(cat "$work/said")" ;;
    *) fail "$2, $4: status $status where it should $3: $(cat "$work/said")" ;;
  esac
  case ${5:--} in
    -) return 0 ;;
    cpu) words="compiled for a particular CPU" ;;
    none) words="its compiler recorded no options" ;;
    compiler) words="its compiler records no options" ;;
    machine) words="an object for " ;;
    *) fail "no reason $5" ;;
  esac
  grep -qF "$words" "$work/said" || fail "$2, $4: refused for another reason than '$words': $(cat "$work/said")"
}

# Compiles the unit with COMPILER and OPTIONS (one word, split at spaces)
# and expects the check to say VERDICT (pass or fail) on it for ARCH.
#   expect ARCH COMPILER VERDICT OPTIONS
expect() {
  # shellcheck disable=SC2086 # OPTIONS are words
  "$2" -O2 $4 -c "$work/unit.c" -o "$work/unit.o" ||
    fail "$2 cannot compile with '$4'"
  judge "$check" "$1" "$3" "$2 '$4'"
}

# Assembles with COMPILER a unit whose compiler's record is PRODUCER, held
# in DWARF 5's FORM: string (in the unit itself), strp (.debug_str),
# line_strp (.debug_line_str) or strx1 (through .debug_str_offsets).
#   assemble COMPILER FORM PRODUCER
assemble() {
  case $2 in
    string) code=0x08 value=".string \"$3\"" ;;
    strp) code=0x0e value=".4byte .Lproducer" section=.debug_str ;;
    line_strp) code=0x1f value=".4byte .Lproducer" section=.debug_line_str ;;
    strx1) code=0x25 value=".byte 0" section=.debug_str ;;
    *) fail "no form $2" ;;
  esac
  {
    echo '.section .debug_abbrev,""'
    echo '.Labbrev:'
    echo '.uleb128 1'
    echo '.uleb128 0x11'
    echo '.byte 0'
    [ "$2" != strx1 ] || printf '%s\n' '.uleb128 0x72' '.uleb128 0x17'
    echo '.uleb128 0x25'
    echo ".uleb128 $code"
    printf '%s\n' '.uleb128 0' '.uleb128 0' '.byte 0'
    echo '.section .debug_info,""'
    echo '.4byte .Lend - .Lstart'
    echo '.Lstart:'
    printf '%s\n' '.2byte 5' '.byte 1' '.byte 8' '.4byte .Labbrev' '.uleb128 1'
    [ "$2" != strx1 ] || echo '.4byte .Loffsets'
    echo "$value"
    echo '.Lend:'
    if [ "$2" != string ]; then
      echo ".section $section,\"MS\",%progbits,1"
      echo ".Lproducer: .string \"$3\""
    fi
    if [ "$2" = strx1 ]; then
      echo '.section .debug_str_offsets,""'
      printf '%s\n' '.4byte 8' '.2byte 5' '.2byte 0' '.Loffsets:' '.4byte .Lproducer'
    fi
  } >"$work/unit.s"
  "$1" -c "$work/unit.s" -o "$work/unit.o" || fail "$1 cannot assemble a unit held as $2"
}

native=$(uname -m)
tested=0
# The compiler of ARCH's objects here, native or cross, in $compiler; fails
# when there is none.
compiler_of() {
  case $2 in
    native) [ "$1" = "$native" ] || return 1; compiler=gcc ;;
    cross) [ "$1" != "$native" ] || return 1
           compiler=$(ARCH=$1 "$(dirname "$check")/arch" triplet)-gcc
           command -v "$compiler" >/dev/null 2>&1 || return 1 ;;
  esac
}
while read -r arch compiler verdict options; do
  compiler_of "$arch" "$compiler" || continue
  expect "$arch" "$compiler" "$verdict" "$options"
  tested=$((tested + 1))
done <<'CASES'
x86_64   native pass -g
x86_64   native fail -g -march=haswell -mavx2
x86_64   native fail -g -mtune=native
x86_64   native fail -g -mtune=haswell
x86_64   native fail -g --param=l1-cache-size=32
x86_64   native fail -g --param=l2-cache-size=512
x86_64   native fail -g -march=x86-64-v2
x86_64   native fail -g -mavx2
x86_64   native fail -g0
x86_64   native pass -g -fno-merge-debug-strings
x86_64   native fail -g -fno-merge-debug-strings -march=haswell
x86_64   native fail -g -gno-record-gcc-switches -march=haswell
x86_64   native fail -g -gno-record-gcc-switches -mavx2
x86_64   native fail -g -gno-record-gcc-switches
aarch64  native pass -g
aarch64  native pass -g -fno-merge-debug-strings
aarch64  native pass -g -moutline-atomics
aarch64  native fail -g -march=armv8.1-a
aarch64  native fail -g -mtune=native
aarch64  native fail -g -gno-record-gcc-switches -march=armv8.2-a
aarch64  cross  pass -g
aarch64  cross  pass -g -fno-merge-debug-strings
aarch64  cross  pass -g -moutline-atomics
aarch64  cross  fail -g -march=armv8.1-a
aarch64  cross  fail -g -mcpu=cortex-a72
aarch64  cross  fail -g -mtune=cortex-a72
aarch64  cross  fail -g0
aarch64  cross  fail -g -gno-record-gcc-switches -march=armv8.2-a
aarch64  cross  fail -g -gno-record-gcc-switches
CASES

# Units in assembly: ARCH, its compiler as above, the architecture that
# the check is told, the verdict (with its reason, as judge names them),
# the form, and the compiler's record.
while read -r arch compiler told verdict form producer; do
  compiler_of "$arch" "$compiler" || continue
  assemble "$compiler" "$form" "$producer"
  judge "$check" "$told" "${verdict%:*}" "a unit held as $form, '$producer'" "${verdict#*:}"
  tested=$((tested + 1))
done <<'CASES'
x86_64   native x86_64  pass:-        string    GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
x86_64   native x86_64  pass:-        strp      GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
x86_64   native x86_64  pass:-        line_strp GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
x86_64   native x86_64  pass:-        strx1     GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
x86_64   native x86_64  fail:cpu      string    GNU C17 12.2.0 -mtune=generic -march=haswell -g -O2
x86_64   native x86_64  fail:cpu      line_strp GNU C17 12.2.0 -mtune=generic -march=haswell -g -O2
x86_64   native x86_64  fail:cpu      strx1     GNU C17 12.2.0 -mtune=generic -mavx2 -g -O2
x86_64   native x86_64  fail:none     string    GNU C17 12.2.0
x86_64   native x86_64  fail:none     line_strp GNU C17 12.2.0
x86_64   native x86_64  fail:none     strx1     GNU C17 12.2.0
x86_64   native x86_64  fail:compiler strp      clang version 14.0.6
x86_64   native x86_64  fail:cpu      strp      GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -g -O2
x86_64   native x86_64  fail:cpu      strp      GNU C17 12.2.0 -misa-spec=20191213 -mtls-dialect=trad -g -O2
x86_64   native aarch64 fail:machine  strp      GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -g -O2
aarch64  native aarch64 pass:-        line_strp GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -g -O2
aarch64  native aarch64 fail:none     line_strp GNU C17 12.2.0
aarch64  native aarch64 fail:cpu      strp      GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
aarch64  native x86_64  fail:machine  strp      GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
aarch64  cross  aarch64 pass:-        string    GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -g -O2
aarch64  cross  aarch64 pass:-        line_strp GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -g -O2
aarch64  cross  aarch64 pass:-        strx1     GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -g -O2
aarch64  cross  aarch64 fail:cpu      line_strp GNU C17 12.2.0 -mlittle-endian -mabi=lp64 -march=armv8.2-a -g
aarch64  cross  aarch64 fail:none     line_strp GNU C17 12.2.0
aarch64  cross  x86_64  fail:machine  strp      GNU C17 12.2.0 -mtune=generic -march=x86-64 -g -O2
CASES

# The options that every object records are the table's: in a copy of the
# tree whose table names riscv64's for this architecture, a unit that
# records them passes, and the same unit fails the tree's own table above.
top=$(cd "$(dirname "$check")/../.." && pwd)
mkdir -p "$work/tree/cmake" "$work/tree/scripts"
cp -R "$top/scripts/release" "$top/scripts/setup" "$work/tree/scripts/"
cp "$check" "$work/tree/scripts/release/check-baseline-object"
tab=$(printf '\t')
riscv="-misa-spec=20191213 -mtls-dialect=trad"
while IFS= read -r line; do
  case $line in
    "$native$tab"*) printf '%s\t%s\n' "${line%"$tab"*}" "$riscv" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$top/cmake/architectures.tsv" >"$work/tree/cmake/architectures.tsv"
isa=$("$(dirname "$check")/arch" baseline-isa)
assemble gcc strp "GNU C17 12.2.0 ${isa:+-march=$isa }$riscv -g -O2"
judge "$work/tree/scripts/release/check-baseline-object" "$native" pass "a unit that records the options of the copy's table"
judge "$check" "$native" fail "a unit that records options of another table"
tested=$((tested + 2))
[ "$tested" -gt 0 ] || fail "no case for this machine's architecture, $native"
echo "baseline object test: passed ($tested cases)"
