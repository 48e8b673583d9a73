#!/bin/sh
# fetch-mimalloc-source, on a copy of the tree, with stand-ins for dpkg,
# dpkg-query, apt-get and dpkg-source that answer as they would: it takes
# the source package and the source version that dpkg names for the
# machine's own architecture's libmimalloc-dev (not the binary package's,
# and not both architectures' run together where a cross build installed
# another beside it); it gives apt a configuration of its own, the
# machine's sources as deb-src entries, and asks for exactly that version,
# with nothing that would let apt skip the archive's signature; it keeps a
# source of that version, fetches again for another, and fails, saying
# which step, when a step fails, leaving no version behind.
#   mimalloc_source_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: mimalloc_source_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "mimalloc source test: $*" >&2; exit 1; }
unset ARCH
own=$(dpkg --print-architecture)

tree=$work/tree
mkdir -p "$tree/scripts/setup" "$tree/scripts/release" "$tree/cmake"
for file in scripts/setup/fetch-mimalloc-source scripts/setup/apt-sources \
            scripts/setup/debian-release scripts/release/arch cmake/architectures.tsv CMakePresets.json; do
  cp "$top/$file" "$tree/$file"
done
fetch=$tree/scripts/setup/fetch-mimalloc-source

# The machine's sources: one archive, one security archive.
mkdir -p "$work/etc/sources.list.d"
printf 'deb http://mirror.example/debian bookworm main\n' >"$work/etc/sources.list"
printf 'Types: deb\nURIs: http://mirror.example/debian-security\nSuites: bookworm-security\nComponents: main\n' \
  >"$work/etc/sources.list.d/debian.sources"

mkdir "$work/bin"
# Unqualified, dpkg answers for every installed architecture at once; the
# binary package's own name and version are not the source's.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for a; do case $a in -f=*) format=${a#-f=} ;; esac; package=$a; done
[ -z "${FAKE_MISSING:-}" ] || exit 1
case $package:$format in
  'libmimalloc-dev:${source:Version}') printf '2.0.9+ds-2'; printf '2.0.9+ds-2' ;;
  'libmimalloc-dev:OWN:${source:Version}') printf '2.0.9+ds-2' ;;
  'libmimalloc-dev:OWN:${Version}') printf '2.0.9+ds-2+b1' ;;
  'libmimalloc-dev:${source:Package}') printf 'mimallocmimalloc' ;;
  'libmimalloc-dev:OWN:${source:Package}') printf 'mimalloc' ;;
  'libmimalloc-dev:OWN:${Package}') printf 'libmimalloc-dev' ;;
  *) exit 1 ;;
esac
STUB
sed -i "s/OWN/$own/" "$work/bin/dpkg-query"
# apt-get writes each call, and where it ran, and fails at FAKE_FAILS.
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
{ printf '%s:' "$PWD"; for a; do printf '[%s]' "$a"; done; echo; } >>"$FAKE_LOG"
for a; do last=$a; done
step=""
case " $* " in
  *" update "*) step=update ;;
  *" --print-uris "*) step=list ;;
  *" --download-only "*) step=serve ;;
esac
[ "$step" != "${FAKE_FAILS:-}" ] || exit 100
[ "$step" != serve ] || : >"${last%%=*}_${last#*=}.dsc"
STUB
cat >"$work/bin/dpkg-source" <<'STUB'
#!/bin/sh
{ printf '%s:' dpkg-source; for a; do printf '[%s]' "$a"; done; echo; } >>"$FAKE_LOG"
[ "${FAKE_FAILS:-}" != unpack ] || exit 2
mkdir "$3" && : >"$3/CMakeLists.txt"
STUB
chmod 755 "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/dpkg-source"

# Runs fetch-mimalloc-source with ARGUMENTS; status, output and the calls
# of apt and dpkg-source are left in $work.
run_fetch() {
  : >"$work/log"
  status=0
  (cd "$tree" && exec env PATH="$work/bin:$PATH" APT_SOURCES_ETC="$work/etc" FAKE_LOG="$work/log" \
    FAKE_FAILS="${fails:-}" FAKE_MISSING="${missing:-}" \
    "$fetch" "$@") >"$work/out" 2>"$work/err" || status=$?
}

dest=$tree/build/mimalloc
run_fetch --folder
[ "$status" -eq 0 ] && [ "$(cat "$work/out")" = "$dest" ] ||
  fail "--folder: status $status, '$(cat "$work/out" "$work/err")', not $dest"
run_fetch --version
[ "$status" -eq 0 ] && [ "$(cat "$work/out")" = 2.0.9+ds-2 ] ||
  fail "--version: status $status, '$(cat "$work/out" "$work/err")', not the own architecture's source version 2.0.9+ds-2"

# The calls of a fetch, as apt and dpkg-source must be given them.
apt=$dest/apt
options="[-o][Dir::Etc::SourceList=$apt/sources.list][-o][Dir::Etc::SourceParts=$apt/sources.list.d][-o][Dir::State::Lists=$apt/lists][-o][Dir::Cache=$apt/cache][-o][APT::Sandbox::User=root][-q]"
cat >"$work/calls" <<CALLS
$tree:${options}[update]
$tree:${options}[source][--print-uris][mimalloc=2.0.9+ds-2]
$dest/download:${options}[source][--download-only][mimalloc=2.0.9+ds-2]
dpkg-source:[-x][$dest/download/mimalloc_2.0.9+ds-2.dsc][$dest/source]
CALLS

# Each case: what is in the folder before, where apt or dpkg-source fails,
# the status, which calls were made (all, none, or up to the failing one),
# and what the message says (~ for a space).
while read -r before fails want calls said; do
  [ "$fails" != - ] || fails=""
  rm -rf "$dest"
  case $before in
    same | other | no-tree)
      mkdir -p "$dest/source"
      : >"$dest/source/old-file"
      [ "$before" = no-tree ] || : >"$dest/source/CMakeLists.txt"
      version=2.0.9+ds-2
      [ "$before" != other ] || version=2.0.8+ds-1
      printf '%s\n' "$version" >"$dest/source-version" ;;
  esac
  run_fetch
  case=" '$before', failing at '$fails'"
  [ "$status" -eq "$want" ] || fail "$case: status $status, not $want: $(cat "$work/err")"
  case $calls in
    none) [ ! -s "$work/log" ] || fail "$case: calls made: $(cat "$work/log")" ;;
    *) head -n "$calls" "$work/calls" | diff - "$work/log" >"$work/diff" ||
         fail "$case: not the calls written here: $(cat "$work/diff")" ;;
  esac
  [ "$said" = - ] || grep -qF -- "$(printf '%s' "$said" | tr '~' ' ')" "$work/out" "$work/err" ||
    fail "$case: it does not say '$said': $(cat "$work/out" "$work/err")"
  if [ "$status" -eq 0 ]; then
    [ "$(cat "$dest/source-version")" = 2.0.9+ds-2 ] && [ -f "$dest/source/CMakeLists.txt" ] ||
      fail "$case: no source of 2.0.9+ds-2 left"
    [ "$before" = same ] || [ ! -e "$dest/source/old-file" ] || fail "$case: the old source is left"
  else
    [ ! -e "$dest/source-version" ] || fail "$case: a version is left: $(cat "$dest/source-version")"
  fi
done <<CASES
empty    -        0  4     mimalloc~2.0.9+ds-2~in~$dest/source
same     -        0  none  -
other    -        0  4     mimalloc~2.0.9+ds-2~in
no-tree  -        0  4     mimalloc~2.0.9+ds-2~in
empty    update   1  1     cannot~read~the~source~package~lists
empty    list     1  2     no~archive~of~this~system's~apt~sources~lists~the~source~package~mimalloc~2.0.9+ds-2
empty    serve    1  3     lists~the~source~package~mimalloc~2.0.9+ds-2,~which~the~static~build~needs,~but~does~not~serve
empty    unpack   1  4     cannot~unpack~$dest/download/mimalloc_2.0.9+ds-2.dsc
CASES

# The deb-src entries apt was given are the machine's own, turned.
printf 'deb-src http://mirror.example/debian bookworm main\n' | diff - "$apt/sources.list.d/system.list" ||
  fail "not the machine's one-line entry as deb-src"
printf 'Types: deb-src\nURIs: http://mirror.example/debian-security\nSuites: bookworm-security\nComponents: main\n' |
  diff - "$apt/sources.list.d/debian.sources" || fail "not the machine's deb822 entry as deb-src"
[ ! -s "$apt/sources.list" ] || fail "apt's own sources.list is not empty: $(cat "$apt/sources.list")"

# Without the package, it says what to run.
fails="" missing=1
run_fetch
[ "$status" -eq 1 ] && grep -q "libmimalloc-dev:$own is not installed; run scripts/setup/install-deps dist" "$work/err" ||
  fail "without libmimalloc-dev: status $status: $(cat "$work/err")"
[ ! -s "$work/log" ] || fail "without libmimalloc-dev: calls made: $(cat "$work/log")"
echo "mimalloc source test: passed"
