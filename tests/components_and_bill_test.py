"""Runs what linked-components and write-sbom decide on a link made up
here, with the answers written out below: a GNU ld map of a few archive
members and objects (one folder's name with spaces in it), a table of
components, a CMakeCache.txt, dpkg's answers (from a dpkg-query on PATH
that gives them), git's and those of mimalloc's source. The components
listed, their licences, packages, versions and files, the project's
version, commit and address, and the bill made of them, must be those
written here; each fixture that lacks what a listing needs must be refused
with words that name what is missing.

Usage: components_and_bill_test.py SOURCE_DIR
"""

import copy
import json
import os
import platform
import subprocess
import sys
import tempfile
import types

TOOLCHAIN = "/opt/fixture tool chain/lib"
COMMIT = "0123456789abcdef0123456789abcdef01234567"
REPOSITORY = "https://example.org/moon version check.git"

# The first line that matches a file wins (the table's own comment):
# libc.a(special.o) is glibc's, for the line before its own; cp-demangle.o
# is libiberty's, for its own line before the line of the rest.
TABLE = """\
# A table of the shape of packaging/components.
#
# pattern                   component      built from  licence
libc.a(*)                   glibc          glibc       LGPL-2.1-or-later
libc.a(special.o)           glibc-special  glibc       MIT
*crt1.o                     glibc          glibc       LGPL-2.1-or-later
libgcc.a(*)                 libgcc         gcc-*       GPL-3.0-or-later WITH GCC-exception-3.1
libdual.a(*)                dual           -           MIT OR Apache-2.0
libboth.a(*)                both           -           BSD-3-Clause AND Zlib
libiberty.a(cp-demangle.o)  libiberty      -           GPL-2.0-or-later WITH GCC-exception-2.0
libiberty.a(*)              libiberty-rest -           LGPL-2.1-or-later
mimalloc.o                  mimalloc       -           MIT
"""

# BUILD stands for the build folder. Members of the build's own archives,
# relative or under BUILD, are no other project's; shared libraries and
# whole archives on LOAD lines hold no code of the executable.
MAP = f"""\
Archive member included to satisfy reference by file (symbol)

libversion_check.a(version_check.cc.o)
                              cmd/main/CMakeFiles/moon-version-check.dir/main.cc.o (mvc::detect())
BUILD/base/libbase.a(text.cc.o)
                              libversion_check.a(version_check.cc.o) (mvc::Text::fail())
{TOOLCHAIN}/libc.a(printf.o)
                              libversion_check.a(version_check.cc.o) (printf)
{TOOLCHAIN}/libc.a(special.o)  {TOOLCHAIN}/libc.a(printf.o) (special)
{TOOLCHAIN}/libgcc.a(_divdi3.o)
                              {TOOLCHAIN}/libc.a(printf.o) (__divdi3)
/usr/opt-fixture/lib/libdual.a(one.o)
                              libversion_check.a(version_check.cc.o) (dual_one)
{TOOLCHAIN}/libboth.a(a.o)    libversion_check.a(version_check.cc.o) (both_a)
{TOOLCHAIN}/libiberty.a(cp-demangle.o)
                              BUILD/base/libbase.a(text.cc.o) (cplus_demangle_v3_callback)
{TOOLCHAIN}/libiberty.a(cplus-dem.o)
                              {TOOLCHAIN}/libiberty.a(cp-demangle.o) (cplus_demangle)

Discarded input sections

 .text          0x0000000000000000        0x0 {TOOLCHAIN}/libunnamed.a(gone.o)
 .note.GNU-stack
                0x0000000000000000        0x0 {TOOLCHAIN}/crtunnamed.o

Memory Configuration

Name             Origin             Length             Attributes
*default*        0x0000000000000000 0xffffffffffffffff

Linker script and memory map

LOAD {TOOLCHAIN}/Scrt1.o
LOAD cmd/main/CMakeFiles/moon-version-check.dir/main.cc.o
LOAD BUILD/mimalloc/mimalloc.o
LOAD libversion_check.a
LOAD BUILD/base/libbase.a
LOAD {TOOLCHAIN}/libc.so.6
LOAD {TOOLCHAIN}/libunnamed.so
LOAD {TOOLCHAIN}/libgcc.a
"""

CACHE = f"""\
# This is the CMakeCache file.
//mimalloc as one object file, for MVC_STATIC
MVC_MIMALLOC_OBJECT:FILEPATH=BUILD/mimalloc/mimalloc.o
//The address of the source's repository
MVC_SOURCE_REPOSITORY:STRING={REPOSITORY}
MVC_TARGET_ARCH:INTERNAL=aarch64
CMAKE_PROJECT_VERSION:STATIC=0.4.2
CMAKE_PROJECT_VERSION_MAJOR:STATIC=0
CMAKE_PROJECT_VERSION_TWEAK:STATIC=
"""

# dpkg's database: the package that holds each path (a merged /usr lists
# libdual.a without the /usr that the map names, and libboth.a with a /usr
# that the map does not), and each package's fields.
OWNERS = {
    f"{TOOLCHAIN}/libc.a": "libc6-dev:amd64",
    f"{TOOLCHAIN}/Scrt1.o": "libc6-dev:amd64",
    f"{TOOLCHAIN}/libgcc.a": "libgcc-12-dev-arm64-cross",
    "/opt-fixture/lib/libdual.a": "libdual-dev:amd64, libdual-dev:i386",
    f"/usr{TOOLCHAIN}/libboth.a": "libboth-dev:amd64",
    f"{TOOLCHAIN}/libiberty.a": "libiberty-dev:amd64",
}
PACKAGES = {
    "libc6-dev:amd64": {"Package": "libc6-dev", "Architecture": "amd64",
                        "Version": "2.36-9+b2", "source:Package": "glibc",
                        "source:Version": "2.36-9", "Built-Using": ""},
    "libgcc-12-dev-arm64-cross": {"Package": "libgcc-12-dev-arm64-cross", "Architecture": "all",
                                  "Version": "12.2.0-14cross1", "source:Package": "gcc-12-cross",
                                  "source:Version": "20",
                                  "Built-Using": "binutils (= 2.40-2), gcc-12 (= 12.2.0-14)"},
    "libdual-dev:amd64": {"Package": "libdual-dev", "Architecture": "amd64",
                          "Version": "1:1.2-3+b1", "source:Package": "libdual",
                          "source:Version": "1:1.2-3", "Built-Using": ""},
    "libboth-dev:amd64": {"Package": "libboth-dev", "Architecture": "amd64",
                          "Version": "0.5-1", "source:Package": "both-src",
                          "source:Version": "0.5-1", "Built-Using": ""},
    "libiberty-dev:amd64": {"Package": "libiberty-dev", "Architecture": "amd64",
                            "Version": "20230104-1", "source:Package": "libiberty",
                            "source:Version": "20230104-1", "Built-Using": ""},
}

# dpkg-query as the listing calls it: -S PATH, and -W -f=FORMAT PACKAGE,
# whose \t dpkg-query turns into tabs.
DPKG_QUERY = r'''import json, os, re, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "answers.json"),
          encoding="utf-8") as answers_file:
    answers = json.load(answers_file)
arguments = sys.argv[1:]
if len(arguments) == 2 and arguments[0] == "-S":
    owner = answers["owners"].get(arguments[1])
    if owner is None:
        sys.exit(f"dpkg-query: no path found matching pattern {arguments[1]}")
    print(f"{owner}: {arguments[1]}")
elif len(arguments) == 3 and arguments[0] == "-W" and arguments[1].startswith("-f="):
    facts = answers["packages"].get(arguments[2])
    if facts is None:
        sys.exit(f"dpkg-query: no packages found matching {arguments[2]}")
    sys.stdout.write(re.sub(r"\$\{([^}]+)\}", lambda m: facts[m.group(1)],
                            arguments[1][3:].replace("\\t", "\t")))
else:
    sys.exit(f"dpkg-query: not a call this fixture answers: {arguments}")
'''

GIT_CHANGED = {("rev-parse", "--verify", "HEAD^{commit}"): (0, COMMIT + "\n"),
               ("status", "--porcelain", "--untracked-files=no"): (0, " M README.md\n")}


def listing(work):
    """The listing of the main fixture, as written by hand; WORK is the
    fixture's folder."""
    def component(name, licence, files, package, arch, version, source, source_version,
                  built_from=None, copyright_file=None):
        return {"name": name, "licence": licence, "files": files, "package": package,
                "package_arch": arch, "package_version": version, "source": source,
                "source_version": source_version, "built_from": built_from,
                "copyright": copyright_file or f"/usr/share/doc/{package}/copyright"}
    return {
        "target": "aarch64", "version": "0.4.2", "commit": COMMIT, "modified": True,
        "repository": REPOSITORY,
        "components": [
            component("both", "BSD-3-Clause AND Zlib", ["libboth.a"], "libboth-dev", "amd64",
                      "0.5-1", "both-src", "0.5-1"),
            component("dual", "MIT OR Apache-2.0", ["libdual.a"], "libdual-dev", "amd64",
                      "1:1.2-3+b1", "libdual", "1:1.2-3"),
            component("glibc", "LGPL-2.1-or-later", ["Scrt1.o", "libc.a"], "libc6-dev", "amd64",
                      "2.36-9+b2", "glibc", "2.36-9"),
            component("libgcc", "GPL-3.0-or-later WITH GCC-exception-3.1", ["libgcc.a"],
                      "libgcc-12-dev-arm64-cross", "all", "12.2.0-14cross1", "gcc-12-cross", "20",
                      built_from={"source": "gcc-12", "version": "12.2.0-14"}),
            component("libiberty", "GPL-2.0-or-later WITH GCC-exception-2.0",
                      ["libiberty.a(cp-demangle.o)"], "libiberty-dev", "amd64", "20230104-1",
                      "libiberty", "20230104-1"),
            component("libiberty-rest", "LGPL-2.1-or-later", ["libiberty.a"], "libiberty-dev",
                      "amd64", "20230104-1", "libiberty", "20230104-1"),
            component("mimalloc", "MIT", ["mimalloc.o"], "", "source", "2.0.9+ds-2", "mimalloc",
                      "2.0.9+ds-2",
                      copyright_file=f"{work}/mimalloc-src/source/debian/copyright"),
        ]}


BUILT_USING = ("both-src (= 0.5-1), gcc-12 (= 12.2.0-14), glibc (= 2.36-9), "
               "libdual (= 1:1.2-3), libiberty (= 20230104-1), mimalloc (= 2.0.9+ds-2)\n")


def load(path, name):
    """The script at PATH as a module: its main is not called."""
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding="utf-8") as script:
        exec(compile(script.read(), path, "exec"), module.__dict__)  # pylint: disable=exec-used
    return module


class Fixture:
    """The folder of one fixture: the source tree's table, the build
    folder's cache, map and mimalloc object, dpkg-query's answers, and the
    answers of git and of mimalloc's source."""

    def __init__(self, work, table=TABLE, map_text=MAP, cache=CACHE, owners=None,
                 packages=None, git=None, built_from_version="2.0.9+ds-2", missing=()):
        self.work = work
        self.build = os.path.join(work, "build folder")
        self.map = os.path.join(self.build, "cmd/main/moon-version-check.map")
        os.makedirs(os.path.dirname(self.map))
        os.makedirs(os.path.join(work, "top/packaging"))
        os.makedirs(os.path.join(self.build, "mimalloc"))
        os.makedirs(os.path.join(work, "bin"))
        self.write("top/packaging/components", table)
        self.write("build folder/cmd/main/moon-version-check.map",
                   map_text.replace("BUILD/", self.build + "/"))
        if cache is not None:
            self.write("build folder/CMakeCache.txt", cache.replace("BUILD/", self.build + "/"))
        self.write("build folder/mimalloc/built-from", built_from_version + "\n")
        self.write("bin/answers.json", json.dumps(
            {"owners": OWNERS if owners is None else owners,
             "packages": PACKAGES if packages is None else packages}))
        self.write("bin/dpkg-query", f"#!{sys.executable}\n{DPKG_QUERY}")
        os.chmod(os.path.join(work, "bin/dpkg-query"), 0o755)
        self.git = GIT_CHANGED if git is None else git
        copyrights = [f"/usr/share/doc/{p['Package']}/copyright" for p in PACKAGES.values()]
        copyrights.append(f"{work}/mimalloc-src/source/debian/copyright")
        self.files = set(copyrights) - set(missing)

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w", encoding="utf-8") as out:
            out.write(text)

    def system(self, module):
        fixture = self

        class FixtureSystem(module.System):
            def is_file(self, path):
                return path in fixture.files

            def git(self, *arguments):
                answer = fixture.git[arguments]
                if isinstance(answer, Exception):
                    raise answer
                return subprocess.CompletedProcess(["git", *arguments], answer[0], answer[1], "")

            def mimalloc_changelog(self):
                return os.path.join(fixture.work, "mimalloc-src"), "mimalloc", "2.0.9+ds-2"

        return FixtureSystem(os.path.join(self.work, "top"))


def run_listing(components, fixture, sources_only=False):
    """What linked-components prints for FIXTURE, and the refusal, if any."""
    path = os.environ["PATH"]
    os.environ["PATH"] = os.path.join(fixture.work, "bin") + os.pathsep + path
    try:
        return components.listing(fixture.build, fixture.map, fixture.system(components),
                                  sources_only), ""
    except components.Refusal as refusal:
        return None, str(refusal)
    finally:
        os.environ["PATH"] = path


def without(text, line_start):
    kept = [line for line in text.splitlines(keepends=True) if not line.startswith(line_start)]
    assert len(kept) == len(text.splitlines()) - 1, line_start
    return "".join(kept)


def changed(text, old, new):
    assert old in text, old
    return text.replace(old, new)


# Fixtures that must be refused: what differs from the main fixture, and
# the words that the refusal must hold.
REFUSALS = [
    ("file_no_line_names",
     {"map_text": changed(MAP, "LOAD BUILD/base/libbase.a\n",
                          f"LOAD BUILD/base/libbase.a\nLOAD {TOOLCHAIN}/crtfixture.o\n")},
     [f"{TOOLCHAIN}/crtfixture.o", "no line of packaging/components names"]),
    ("member_no_line_names",
     {"map_text": changed(MAP, f"{TOOLCHAIN}/libboth.a(a.o)", f"{TOOLCHAIN}/libnone.a(a.o)")},
     ["libnone.a(a.o)", "no line of packaging/components names"]),
    ("file_no_package_holds",
     {"owners": {k: v for k, v in OWNERS.items() if not k.endswith("libboth.a")}},
     [f"{TOOLCHAIN}/libboth.a", "no installed package holds"]),
    ("cache_without_project_version",
     {"cache": without(CACHE, "CMAKE_PROJECT_VERSION:")}, ["holds no CMAKE_PROJECT_VERSION"]),
    ("cache_with_empty_project_version",
     {"cache": changed(CACHE, "CMAKE_PROJECT_VERSION:STATIC=0.4.2", "CMAKE_PROJECT_VERSION:STATIC=")},
     ["gives the project no version"]),
    ("cache_without_target", {"cache": without(CACHE, "MVC_TARGET_ARCH:")},
     ["holds no MVC_TARGET_ARCH"]),
    ("cache_without_repository", {"cache": without(CACHE, "MVC_SOURCE_REPOSITORY:")},
     ["holds no MVC_SOURCE_REPOSITORY"]),
    ("cache_without_mimalloc_object", {"cache": without(CACHE, "MVC_MIMALLOC_OBJECT:")},
     ["holds no MVC_MIMALLOC_OBJECT"]),
    ("no_cache", {"cache": None}, ["no CMakeCache.txt"]),
    ("component_given_two_licences",
     {"table": changed(TABLE, "*crt1.o                     glibc          glibc       LGPL-2.1-or-later",
                       "*crt1.o                     glibc          glibc       LGPL-2.1-only")},
     ["gives glibc of libc6-dev both", "LGPL-2.1-or-later", "LGPL-2.1-only"]),
    ("copyright_file_missing", {"missing": ["/usr/share/doc/libboth-dev/copyright"]},
     ["both's copyright file /usr/share/doc/libboth-dev/copyright is missing"]),
    ("mimalloc_built_from_other_source", {"built_from_version": "2.0.9+ds-1"},
     ["mimalloc.o was not built from the source in"]),
    ("map_of_no_link", {"map_text": "Memory Configuration\n\nLOAD libc.so.6\n"},
     ["names no file the link took"]),
    ("map_member_unreadable",
     {"map_text": changed(MAP, f"{TOOLCHAIN}/libboth.a(a.o)    libversion_check.a(",
                          f"{TOOLCHAIN}/libboth.a[a.o]\n                              main.cc.o(")},
     ["no archive member in the line", "libboth.a[a.o]"]),
    ("map_empty", {"map_text": ""}, ["is empty"]),
]

# What git answers, and the commit and flag the listing gives.
GIT_CASES = [
    ("tracked_files_changed", GIT_CHANGED, (COMMIT, True)),
    ("tracked_files_as_committed",
     {("rev-parse", "--verify", "HEAD^{commit}"): (0, COMMIT + "\n"),
      ("status", "--porcelain", "--untracked-files=no"): (0, "")}, (COMMIT, False)),
    ("no_checkout", {("rev-parse", "--verify", "HEAD^{commit}"): (128, "")}, ("", False)),
    ("no_git", {("rev-parse", "--verify", "HEAD^{commit}"): FileNotFoundError("git")}, ("", False)),
]

DIGEST = "ab" * 32
RELEASE = {"ID": "debian", "VERSION_ID": "12", "PRETTY_NAME": "Debian GNU/Linux 12 (bookworm) \u2013 test"}
OS_RELEASE = """\
PRETTY_NAME="Debian GNU/Linux 12 (bookworm) \u2013 test"
NAME="Debian GNU/Linux"
VERSION_ID="12"
ID=debian
HOME_URL="https://www.debian.org/"
"""

# What the bill is made of: four of the components above.
BILL_LINKED = {
    "target": "aarch64", "version": "0.4.2", "commit": COMMIT, "modified": True,
    "repository": REPOSITORY,
    "components": [
        {"name": "dual", "licence": "MIT OR Apache-2.0", "files": ["libdual.a"],
         "package": "libdual-dev", "package_arch": "amd64", "package_version": "1:1.2-3+b1",
         "source": "libdual", "source_version": "1:1.2-3", "built_from": None,
         "copyright": "/usr/share/doc/libdual-dev/copyright"},
        {"name": "glibc", "licence": "LGPL-2.1-or-later", "files": ["Scrt1.o", "libc.a"],
         "package": "libc6-dev", "package_arch": "amd64", "package_version": "2.36-9+b2",
         "source": "glibc", "source_version": "2.36-9", "built_from": None,
         "copyright": "/usr/share/doc/libc6-dev/copyright"},
        {"name": "libgcc", "licence": "GPL-3.0-or-later WITH GCC-exception-3.1",
         "files": ["libgcc.a"], "package": "libgcc-12-dev-arm64-cross", "package_arch": "all",
         "package_version": "12.2.0-14cross1", "source": "gcc-12-cross", "source_version": "20",
         "built_from": {"source": "gcc-12", "version": "12.2.0-14"},
         "copyright": "/usr/share/doc/libgcc-12-dev-arm64-cross/copyright"},
        {"name": "mimalloc", "licence": "MIT", "files": ["mimalloc.o"], "package": "",
         "package_arch": "source", "package_version": "2.0.9+ds-2", "source": "mimalloc",
         "source_version": "2.0.9+ds-2", "built_from": None,
         "copyright": "/src/mimalloc/source/debian/copyright"},
    ]}

DEBIAN = {"name": "Debian", "url": ["https://www.debian.org"]}


def bill_component(ref, name, version, description, licence, purl, package, source,
                   source_version):
    return {"type": "library", "bom-ref": ref, "supplier": DEBIAN, "name": name,
            "version": version, "description": description,
            "licenses": [{"expression": licence}], "purl": purl,
            "properties": [{"name": "debian:package", "value": package},
                           {"name": "debian:source", "value": source},
                           {"name": "debian:source-version", "value": source_version}]}


def expected_bill(serial, digest, distro, pretty_name, source_facts):
    libgcc = bill_component(
        "libgcc@libgcc-12-dev-arm64-cross", "libgcc", "12.2.0-14cross1",
        "libgcc as linked in: libgcc.a", "GPL-3.0-or-later WITH GCC-exception-3.1",
        f"pkg:deb/debian/libgcc-12-dev-arm64-cross@12.2.0-14cross1?arch=all&distro={distro}",
        "libgcc-12-dev-arm64-cross", "gcc-12-cross", "20")
    libgcc["pedigree"] = {"ancestors": [{
        "type": "library", "supplier": DEBIAN, "name": "gcc-12", "version": "12.2.0-14",
        "purl": f"pkg:deb/debian/gcc-12@12.2.0-14?arch=source&distro={distro}"}]}
    components = [
        bill_component("dual@libdual-dev", "dual", "1:1.2-3+b1", "dual as linked in: libdual.a",
                       "MIT OR Apache-2.0",
                       f"pkg:deb/debian/libdual-dev@1%3A1.2-3%2Bb1?arch=amd64&distro={distro}",
                       "libdual-dev", "libdual", "1:1.2-3"),
        bill_component("glibc@libc6-dev", "glibc", "2.36-9+b2",
                       "glibc as linked in: Scrt1.o, libc.a", "LGPL-2.1-or-later",
                       f"pkg:deb/debian/libc6-dev@2.36-9%2Bb2?arch=amd64&distro={distro}",
                       "libc6-dev", "glibc", "2.36-9"),
        libgcc,
        bill_component("mimalloc@mimalloc", "mimalloc", "2.0.9+ds-2",
                       "mimalloc as linked in: mimalloc.o", "MIT",
                       f"pkg:deb/debian/mimalloc@2.0.9%2Bds-2?arch=source&distro={distro}",
                       "mimalloc", "mimalloc", "2.0.9+ds-2"),
    ]
    refs = ["dual@libdual-dev", "glibc@libc6-dev", "libgcc@libgcc-12-dev-arm64-cross",
            "mimalloc@mimalloc"]
    return {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "serialNumber": f"urn:uuid:{serial}",
        "version": 1,
        "metadata": {
            "timestamp": "2023-11-14T22:13:20Z",
            "component": {
                "type": "application", "bom-ref": "moon-version-check",
                "supplier": {"name": "moon-version-check developers"},
                "name": "moon-version-check", "version": "0.4.2",
                "description": f"the static executable for aarch64 Linux, built on {pretty_name}",
                "licenses": [{"expression": "MIT"}],
                "hashes": [{"alg": "SHA-256", "content": digest}],
                "purl": "pkg:generic/moon-version-check@0.4.2?arch=aarch64",
                **source_facts}},
        "components": components,
        "dependencies": [{"ref": "moon-version-check", "dependsOn": refs}]
        + [{"ref": r} for r in refs]}


CHANGED_SOURCE = {
    "properties": [{"name": "vcs:commit", "value": COMMIT},
                   {"name": "vcs:modified", "value": "true"}],
    "externalReferences": [{"type": "vcs", "url": REPOSITORY,
                            "comment": f"commit {COMMIT}, with changes that were not committed"}]}

# What the listing says of the source, and what the bill says of it.
SOURCE_CASES = [
    ("changed_with_address", {}, CHANGED_SOURCE),
    ("committed_with_address", {"modified": False}, {
        "properties": [{"name": "vcs:commit", "value": COMMIT},
                       {"name": "vcs:modified", "value": "false"}],
        "externalReferences": [{"type": "vcs", "url": REPOSITORY,
                                "comment": f"commit {COMMIT}"}]}),
    ("committed_without_address", {"modified": False, "repository": ""}, {
        "properties": [{"name": "vcs:commit", "value": COMMIT},
                       {"name": "vcs:modified", "value": "false"}]}),
    ("no_commit", {"commit": "", "modified": False}, {}),
]


class Verdicts:
    def __init__(self):
        self.failed = 0
        self.passed = 0

    def check(self, name, ok, said):
        if ok:
            self.passed += 1
            print(f"ok {name}")
        else:
            self.failed += 1
            print(f"FAIL {name}: {said}")


def check_listing(components, verdicts):
    with tempfile.TemporaryDirectory() as work:
        fixture = Fixture(work)
        text, refused = run_listing(components, fixture)
        expected = listing(work)
        got = json.loads(text) if text else refused
        verdicts.check("listing", got == expected,
                       f"got\n{json.dumps(got, indent=2)}\nexpected\n{json.dumps(expected, indent=2)}")
        # The release compares listings and bills byte for byte.
        shaped = json.dumps(expected, indent=2, sort_keys=True) + "\n"
        verdicts.check("listing_text", text == shaped, f"got\n{text}\nexpected\n{shaped}")
        text, refused = run_listing(components, fixture, sources_only=True)
        verdicts.check("built_using", text == BUILT_USING,
                       f"got {text!r} ({refused}), expected {BUILT_USING!r}")
    for name, changes, words in REFUSALS:
        with tempfile.TemporaryDirectory() as work:
            text, refused = run_listing(components, Fixture(work, **changes))
        verdicts.check(f"refuses_{name}", text is None and all(w in refused for w in words),
                       f"expected a refusal with {words}, got {refused!r}, listing {text!r}")
    for name, answers, expected in GIT_CASES:
        with tempfile.TemporaryDirectory() as work:
            fixture = Fixture(work, git=answers)
            got = components.source_commit(fixture.system(components))
        verdicts.check(f"source_{name}", got == expected, f"got {got}, expected {expected}")


def check_run_on_own_files(source_dir, verdicts):
    """linked-components as the release calls it, on a link that took
    nothing from outside the build: neither dpkg nor git is asked for
    anything a fixture must answer."""
    script = os.path.join(source_dir, "scripts/notices/linked-components")
    with tempfile.TemporaryDirectory() as work:
        build = os.path.join(work, "build")
        os.makedirs(os.path.join(build, "cmd/main"))
        with open(os.path.join(build, "CMakeCache.txt"), "w", encoding="utf-8") as out:
            out.write(CACHE.replace("BUILD/", build + "/"))
        own_map = "Archive member included to satisfy reference by file (symbol)\n\n" \
                  "libversion_check.a(version_check.cc.o)\n" \
                  "                              main.cc.o (mvc::detect())\n\n" \
                  "LOAD cmd/main/CMakeFiles/moon-version-check.dir/main.cc.o\n"
        other = os.path.join(work, "other.map")
        with open(other, "w", encoding="utf-8") as out:
            out.write(own_map)
        with open(os.path.join(build, "cmd/main/moon-version-check.map"), "w",
                  encoding="utf-8") as out:
            out.write(f"LOAD {TOOLCHAIN}/crtfixture.o\n")
        done = subprocess.run([script, build, other], capture_output=True, text=True, check=False)
        try:
            got = json.loads(done.stdout)
            facts = {k: got[k] for k in ("target", "version", "repository", "components")}
            typed = isinstance(got["commit"], str) and isinstance(got["modified"], bool)
        except (ValueError, KeyError) as error:
            facts, typed = f"{error}: {done.stdout} {done.stderr}", False
        expected = {"target": "aarch64", "version": "0.4.2", "repository": REPOSITORY,
                    "components": []}
        verdicts.check("run_reads_the_map_given", done.returncode == 0 and facts == expected
                       and typed, f"status {done.returncode}, {facts}, expected {expected}")
        done = subprocess.run([script, build], capture_output=True, text=True, check=False)
        verdicts.check("run_reads_the_build_map", done.returncode == 1 and done.stderr
                       == f"linked-components: the link took {TOOLCHAIN}/crtfixture.o "
                       "(crtfixture.o), which no line of packaging/components names\n",
                       f"status {done.returncode}: {done.stderr}")
        os.rename(other, os.path.join(build, "cmd/main/moon-version-check.map"))
        done = subprocess.run([script, "--built-using", build], capture_output=True, text=True,
                              check=False)
        verdicts.check("run_built_using_of_nothing", done.returncode == 0 and done.stdout == "\n",
                       f"status {done.returncode}: {done.stdout!r} {done.stderr}")


def check_bill(sbom, verdicts):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "os-release")
        with open(path, "w", encoding="utf-8") as out:
            out.write(OS_RELEASE)
        got = sbom.os_release(path)
    verdicts.check("os_release", {k: got.get(k) for k in RELEASE} == RELEASE,
                   f"got {got}, expected {RELEASE}")
    for name, changes, source_facts in SOURCE_CASES:
        linked = dict(copy.deepcopy(BILL_LINKED), **changes)
        text = sbom.bill_text(sbom.bill(linked, DIGEST, RELEASE, "1700000000"))
        expected = expected_bill("d14f2c93-27a5-57bd-963c-5f523359bc20", DIGEST, "debian-12",
                                 RELEASE["PRETTY_NAME"], source_facts)
        got = json.loads(text)
        verdicts.check(f"bill_{name}", got == expected,
                       f"got\n{text}\nexpected\n{json.dumps(expected, indent=2)}")
        shaped = json.dumps(expected, indent=2, ensure_ascii=False) + "\n"
        verdicts.check(f"bill_text_{name}", text == shaped, f"got\n{text}\nexpected\n{shaped}")


def check_bill_run(source_dir, verdicts):
    """write-sbom as the release calls it, on this system's os-release,
    in a time zone far from UTC."""
    script = os.path.join(source_dir, "scripts/notices/write-sbom")
    release = platform.freedesktop_os_release()
    distro = f"{release['ID']}-{release['VERSION_ID']}"
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "build/cmd/main"))
        with open(os.path.join(work, "build/cmd/main/moon-version-check"), "w",
                  encoding="utf-8") as out:
            out.write("not a real executable\n")
        listed = os.path.join(work, "components.json")
        with open(listed, "w", encoding="utf-8") as out:
            json.dump(BILL_LINKED, out)
        done = subprocess.run([script, os.path.join(work, "build"), listed], capture_output=True,
                              text=True, check=False,
                              env=dict(os.environ, SOURCE_DATE_EPOCH="1700000000", TZ="XYZ-14"))
        expected = expected_bill(
            "a9cdf5b4-8a0b-5ae5-ad95-ee31f4be475c",
            "5438c75f67259aaba2bc99475013a5af7d8caddb2ee3b9c3b8a86dff91275523", distro,
            release.get("PRETTY_NAME", distro), CHANGED_SOURCE)
        try:
            got = json.loads(done.stdout)
        except ValueError:
            got = done.stdout + done.stderr
        verdicts.check("bill_run", done.returncode == 0 and got == expected,
                       f"status {done.returncode}, got\n{done.stdout}{done.stderr}\nexpected\n"
                       f"{json.dumps(expected, indent=2)}")
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        done = subprocess.run([script, os.path.join(work, "build"), listed], capture_output=True,
                              text=True, check=False, env=env)
        verdicts.check("bill_run_undated", done.returncode == 1 and done.stdout == ""
                       and "SOURCE_DATE_EPOCH" in done.stderr,
                       f"status {done.returncode}: {done.stdout}{done.stderr}")


def main():
    if len(sys.argv) != 2:
        print("usage: components_and_bill_test.py SOURCE_DIR", file=sys.stderr)
        return 2
    source_dir = sys.argv[1]
    components = load(os.path.join(source_dir, "scripts/notices/linked-components"),
                      "linked_components")
    sbom = load(os.path.join(source_dir, "scripts/notices/write-sbom"), "write_sbom")
    verdicts = Verdicts()
    check_listing(components, verdicts)
    check_run_on_own_files(source_dir, verdicts)
    check_bill(sbom, verdicts)
    check_bill_run(source_dir, verdicts)
    print(f"{verdicts.passed} passed, {verdicts.failed} failed")
    return 1 if verdicts.failed else 0


if __name__ == "__main__":
    sys.exit(main())
