#!/bin/sh
# Holds build-mimalloc-object to when it builds afresh, what it asks CMake
# for, and when it puts the object where the static build links it: with
# stand-ins for the architecture table, the source's fetch, CMake and the
# baseline check, which log each call.
#   mimalloc_object_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: mimalloc_object_test.sh SOURCE_DIR" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "mimalloc object test: $*" >&2; exit 1; }

tree=$work/tree
out=$work/objects/x86_64
mkdir -p "$tree/scripts/release" "$tree/scripts/setup" "$work/bin" "$work/source"
cp "$1/scripts/release/build-mimalloc-object" "$tree/scripts/release/"
cat >"$tree/scripts/release/arch" <<EOF2
#!/bin/sh
case \$1 in
  toolchain) echo "\${FIXTURE_TOOLCHAIN-}" ;;
  mimalloc-object) echo "$out/mimalloc.o" ;;
esac
EOF2
cat >"$tree/scripts/setup/fetch-mimalloc-source" <<EOF2
#!/bin/sh
case \${1-} in
  --version) cat "$work/version" ;;
  --folder) echo "$work" ;;
  *) echo "fetch" >>"$work/log" ;;
esac
EOF2
cat >"$tree/scripts/release/check-baseline-object" <<EOF2
#!/bin/sh
echo "check-baseline-object [\$1]" >>"$work/log"
EOF2
# CMake's install leaves the object that the fixture's file object holds.
cat >"$work/bin/cmake" <<EOF2
#!/bin/sh
printf 'cmake' >>"$work/log"
for argument; do printf ' [%s]' "\$argument" >>"$work/log"; done
echo >>"$work/log"
! grep -qxF -- "\$1" "$work/faults" || exit 1
if [ "\$1" = --install ]; then
  mkdir -p "$out/install/lib/mimalloc-2.0"
  grep -qx no-object "$work/faults" || cp "$work/object" "$out/install/lib/mimalloc-2.0/mimalloc.o"
fi
EOF2
chmod +x "$tree/scripts/release/"* "$tree/scripts/setup/"* "$work/bin/cmake"

run() {
  : >"$work/log"
  status=0
  PATH="$work/bin:$PATH" "$tree/scripts/release/build-mimalloc-object" >"$work/out" 2>"$work/err" ||
    status=$?
}
configure="cmake [-S] [$work/source] [-B] [$out/build] [-G] [Ninja] [-DCMAKE_BUILD_TYPE=RelWithDebInfo] \
[-DCMAKE_PROJECT_INCLUDE=$tree/cmake/mimalloc-paths.cmake] [-DCMAKE_INSTALL_PREFIX=$out/install] \
[-DMI_OVERRIDE=ON] [-DMI_BUILD_SHARED=OFF] [-DMI_BUILD_STATIC=OFF] [-DMI_BUILD_OBJECT=ON] \
[-DMI_BUILD_TESTS=OFF] [-DMI_OPT_ARCH=OFF]"
whole_run="fetch
$configure
cmake [--build] [$out/build]
cmake [--install] [$out/build]
check-baseline-object [$out/install/lib/mimalloc-2.0/mimalloc.o]"

# A first build: the whole run, and the object in place, built from the
# version.
echo 2.0.9+ds-2 >"$work/version"; echo one >"$work/object"; : >"$work/faults"
run
[ "$status" -eq 0 ] && [ "$(cat "$work/log")" = "$whole_run" ] ||
  fail "a first build: status $status, calls:
$(cat "$work/log")
not:
$whole_run"
[ "$(cat "$out/mimalloc.o")" = one ] && [ "$(cat "$out/built-from")" = 2.0.9+ds-2 ] ||
  fail "a first build leaves $(cat "$out/mimalloc.o" "$out/built-from" 2>&1)"

# The same version again keeps the build, and an object of the same bytes
# is left as it was, so that the static build does not relink.
mkdir -p "$out/build"; : >"$out/build/kept"
touch -d @1000000000 "$out/mimalloc.o"
run
[ "$status" -eq 0 ] && [ -e "$out/build/kept" ] && [ "$(stat -c %Y "$out/mimalloc.o")" = 1000000000 ] ||
  fail "the same version again: status $status, build kept: $(ls "$out/build"), object dated $(stat -c %Y "$out/mimalloc.o")"
# Other bytes replace it.
echo two >"$work/object"
run
[ "$status" -eq 0 ] && [ "$(cat "$out/mimalloc.o")" = two ] || fail "a changed object is not put in place"

# Another version builds afresh.
echo 2.0.9+ds-3 >"$work/version"
run
[ "$status" -eq 0 ] && [ ! -e "$out/build/kept" ] && [ "$(cat "$out/built-from")" = 2.0.9+ds-3 ] ||
  fail "another version: status $status, build: $(ls "$out/build" 2>&1), built from $(cat "$out/built-from")"

# The cross toolchain reaches the configure.
FIXTURE_TOOLCHAIN=/tc/aarch64.cmake run
grep -qF "[-G] [Ninja] [-DCMAKE_TOOLCHAIN_FILE=/tc/aarch64.cmake] [-DCMAKE_BUILD_TYPE=RelWithDebInfo]" "$work/log" ||
  fail "the toolchain does not reach the configure: $(cat "$work/log")"

# A step that fails, or an install with no object, of a new version ends
# the run, says so, and leaves the object as it was.
echo three >"$work/object"
while read -r fault said; do
  echo "$fault" >"$work/faults"
  echo "2.1-$fault" >"$work/version"
  run
  [ "$status" -eq 1 ] && grep -qF "$said" "$work/err" && [ "$(cat "$out/mimalloc.o")" = two ] ||
    fail "$fault: status $status, said $(cat "$work/err"), object $(cat "$out/mimalloc.o")"
  ! grep -q check-baseline-object "$work/log" || fail "$fault: the baseline check ran"
done <<'FAULTS'
-S             build-mimalloc-object: configure failed
--build        build-mimalloc-object: build failed
--install      build-mimalloc-object: install failed
no-object      build-mimalloc-object: mimalloc installed no object file
FAULTS
echo "mimalloc object test: passed"
