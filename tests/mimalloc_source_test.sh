#!/bin/sh
# fetch-mimalloc-source takes the version of the machine's own
# architecture's libmimalloc-dev, also where a cross build has installed
# another architecture's beside it, for which dpkg answers too: dpkg-query
# is a stand-in that answers as dpkg does for both.
#   mimalloc_source_test.sh SOURCE_DIR
set -eu
[ $# -eq 1 ] || { echo "usage: mimalloc_source_test.sh SOURCE_DIR" >&2; exit 2; }
top=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "mimalloc source test: $*" >&2; exit 1; }
own=$(dpkg --print-architecture)

mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<STUB
#!/bin/sh
# Unqualified, dpkg answers for every installed architecture at once.
for package; do :; done
case \$package in
  libmimalloc-dev) printf '2.0.9+ds-2'; printf '2.0.9+ds-2' ;;
  libmimalloc-dev:$own) printf '2.0.9+ds-2' ;;
  *) exit 1 ;;
esac
STUB
chmod 755 "$work/bin/dpkg-query"
said=$(PATH="$work/bin:$PATH" "$top/scripts/setup/fetch-mimalloc-source" --version 2>&1) ||
  fail "status $?: $said"
[ "$said" = 2.0.9+ds-2 ] || fail "the version read is '$said', not 2.0.9+ds-2"
echo "mimalloc source test: passed"
