#!/bin/sh
# What a user gives make reaches the recipes as data, as it was written:
# PRESET (and the build folder it names), SOURCE_DATE_EPOCH, PREFIX and
# SIGNING_KEY, given on the command line or in the environment, whatever
# spaces, $, backticks, quotes or % they hold; make dist refuses a signing
# key that is not there, or that lies in the source tree, before it
# installs or builds anything. The Makefile runs in a tree of its own, in
# which every script that it calls, and cmake, ctest and cpack, are
# stand-ins that write down how they were called; scripts/release/arch
# and make-dist's check of the key are the real ones.
#   make_arguments_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: make_arguments_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "make arguments test: $*" >&2; exit 1; }

# Nothing of the make or the environment that runs this test reaches it.
unset PRESET SOURCE_DATE_EPOCH PREFIX DESTDIR SIGNING_KEY ARCH SOURCE_REPOSITORY \
  MAKEFLAGS MFLAGS MAKELEVEL
# The tree is no clone, wherever the test's folder is: the commit's time
# that make asks git for is then 0.
GIT_DIR=$work/no-repository
export GIT_DIR
tree=$work/tree
bin=$work/bin
log=$work/log
mkdir -p "$tree/scripts/release" "$tree/scripts/package" "$tree/scripts/setup" "$tree/scripts/install" \
  "$tree/scripts/check" "$tree/cmake" "$bin"
cp "$top/Makefile" "$top/CONTRIBUTING.md" "$tree/"
cp "$top/cmake/architectures.tsv" "$tree/cmake/"
cp "$top/scripts/release/arch" "$tree/scripts/release/"
cp "$top/scripts/setup/debian-release" "$tree/scripts/setup/"
# A stand-in writes one line: its name, each argument in brackets, and the
# two variables that reach scripts only through the environment.
cat >"$work/stand-in" <<STUB
#!/bin/sh
{
  printf '%s' "\$(basename "\$0")"
  for argument; do printf ' [%s]' "\$argument"; done
  printf ' SOURCE_DATE_EPOCH=[%s] PRESET=[%s]\n' "\${SOURCE_DATE_EPOCH-}" "\${PRESET-}"
} >>"$log"
STUB
chmod +x "$work/stand-in"
for script in setup/install-deps setup/fetch-mimalloc-source release/build-mimalloc-object \
  install/install install/uninstall check/run-ctest check/lint release/test-dist \
  package/test-package check/run-fuzzers check/bench; do
  ln -s "$work/stand-in" "$tree/scripts/$script"
done
for program in cmake ctest cpack make-dist; do ln -s "$work/stand-in" "$bin/$program"; done
# make-dist's check of the key is its own, run from the tree; the rest of
# it is a stand-in.
cp "$top/scripts/release/make-dist" "$tree/scripts/release/make-dist-itself"
cat >"$tree/scripts/release/make-dist" <<STUB
#!/bin/sh
"$bin/make-dist" "\$@"
[ "\$1" != --signing-key ] || exec sh "\$(dirname "\$0")/make-dist-itself" "\$@"
STUB
chmod +x "$tree/scripts/release/make-dist"

odd="x \$HOME \$(echo y) \`echo z\` \"q\" 'r' % #; z"
mkdir -p "$tree/build/$odd/cmd/main" "$tree/build/x"
ln -s "$work/stand-in" "$tree/build/$odd/cmd/main/moon-version-check"
cp "$top/LICENSE" "$tree/in-tree.key"
cp "$top/LICENSE" "$work/outside.key"

# Runs make TARGET in the tree, the variables WORDS (ODD stands for the
# odd value, WORK for the test's folder; - for none) given as arguments
# or, where WHERE is env, in the environment; its status in $status, the
# stand-ins' lines in $log.
with_odd() { printf '%s' "$1" | sed "s|ODD|$(printf '%s' "$odd" | sed 's/[\\&|]/\\&/g')|g; s|WORK|$work|g"; }
run_make() {
  : >"$log"
  set -f
  set --
  for word in $words; do
    [ "$word" != - ] || continue
    set -- "$@" "$(with_odd "$word")"
  done
  set +f
  status=0
  if [ "$where" = env ]; then
    env "$@" PATH="$bin:$PATH" make --no-print-directory -s -C "$tree" "$target" \
      >"$work/out" 2>"$work/err" || status=$?
  else
    PATH="$bin:$PATH" make --no-print-directory -s -C "$tree" "$target" "$@" \
      >"$work/out" 2>"$work/err" || status=$?
  fi
}

# Each case: the target, where the variables are given, the variables
# (one word each, + for a space), and one line that a stand-in must have
# written, whole (* for what the line holds after it).
while read -r target where words line; do
  words=$(printf '%s' "$words" | tr '+' ' ')
  run_make
  [ "$status" -eq 0 ] || fail "make $target $words: status $status: $(cat "$work/err")"
  want=$(with_odd "$line")
  found=no
  while IFS= read -r written; do
    case $want in
      *'*') case $written in "${want%\*}"*) found=yes ;; esac ;;
      *) [ "$written" != "$want" ] || found=yes ;;
    esac
  done <"$log"
  [ "$found" = yes ] || fail "make $target ($where) $words: no line '$want' among:
$(cat "$log")"
done <<'CASES'
build   arguments PRESET=ODD cmake [--preset] [ODD] *
build   arguments PRESET=ODD cmake [--build] [--preset] [ODD] *
build   env       PRESET=ODD cmake [--preset] [ODD] *
test    arguments PRESET=ODD run-ctest [build/ODD] [--preset] [ODD] *
install arguments PRESET=ODD+PREFIX=/p/ODD install [build/ODD] [/p/ODD] *
install arguments PRESET=ODD cmake [--build] [--preset] [ODD] [--target] *
run     arguments PRESET=ODD moon-version-check *
lint    arguments PRESET=ODD lint [build/ODD] *
dist    arguments SOURCE_DATE_EPOCH=ODD make-dist [build/static] [build/dist] SOURCE_DATE_EPOCH=[ODD] *
dist    env       SOURCE_DATE_EPOCH=ODD make-dist [build/static] [build/dist] SOURCE_DATE_EPOCH=[ODD] *
dist    arguments - make-dist [build/static] [build/dist] SOURCE_DATE_EPOCH=[0] *
dist    arguments SIGNING_KEY=WORK/outside.key make-dist [build/static] [build/dist] *
CASES

# A key that is not there, or that lies in the tree, reached by a link
# from outside too: make dist fails in make-dist's one line, and nothing
# but that check ran.
ln -s "$tree/in-tree.key" "$work/link.key"
for key in "$work/none.key" "$tree/in-tree.key" "$work/link.key" "$tree/build/x/../../in-tree.key"; do
  words="SIGNING_KEY=$key"
  target=dist
  where=arguments
  run_make
  [ "$status" -ne 0 ] && [ "$(wc -l <"$work/err")" -ge 1 ] && grep -q '^make-dist: ' "$work/err" ||
    fail "make dist SIGNING_KEY=$key: status $status: $(cat "$work/err")"
  [ "$(cat "$log")" = "make-dist [--signing-key] SOURCE_DATE_EPOCH=[0] PRESET=[default]" ] ||
    fail "make dist SIGNING_KEY=$key ran more than the check of the key:
$(cat "$log")"
done
echo "make arguments test: passed"
