"""Runs what linked-components and write-sbom decide on a link made up
here, with the answers written out below: a GNU ld map of a few archive
members and objects (one folder's name with spaces in it), a table of
components, a CMakeCache.txt, dpkg's and git's answers (from a dpkg-query
and a git on PATH that give them), the packages' copyright files under a
root of the fixture's, and mimalloc's unpacked source. The components
listed, their licences, packages, versions and files, the project's
version, commit and address, and the bill made of them, must be those
written here; each fixture that lacks what a listing needs must be refused
with words that name what is missing. The notices with their licence
texts, the copyright file's paragraphs and Source field (read back by
Debian's own reader of control files), and the copyright file and
Static-Built-Using field that debian/rules makes, are those written here
for that listing too, the copyright files quoted whole.

Usage: components_and_bill_test.py SOURCE_DIR
"""

import copy
import difflib
import filecmp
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

# git as the listing calls it, -C and the source tree first: the answer
# (status and output) to each of the calls it makes.
GIT = r'''import json, os, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "answers.json"),
          encoding="utf-8") as answers_file:
    answers = json.load(answers_file)
if sys.argv[1:3] != ["-C", answers["top"]]:
    sys.exit(f"git: asked of another tree than {answers['top']}: {sys.argv[1:]}")
answer = answers["git"].get(" ".join(sys.argv[3:]))
if answer is None:
    sys.exit(f"git: not a call this fixture answers: {sys.argv[3:]}")
sys.stdout.write(answer[1])
sys.exit(answer[0])
'''

GIT_CHANGED = {("rev-parse", "--verify", "HEAD^{commit}"): (0, COMMIT + "\n"),
               ("status", "--porcelain", "--untracked-files=no"): (0, " M README.md\n")}
# No git on PATH at all.
NO_GIT = "absent"

# The Debian copyright files of the packages, as stand-ins: several
# paragraphs, the last line as much a part of each as the first, and
# references to Debian's licence texts (GPL is a link to GPL-3 there).
COPYRIGHTS = {
    "libc6-dev": """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: the fixture's C library

Files: *
Copyright: 1991-2023 Free Software Foundation, Inc.
License: LGPL-2.1+
 On Debian systems, the complete text of the GNU Lesser General Public
 License version 2.1 is in `/usr/share/common-licenses/LGPL-2.1'.

Files: fixture/second.c
Copyright: 2001 The Second Author
License: GPL-2+
 The GPL, version 2, is in /usr/share/common-licenses/GPL-2.
""",
    "libgcc-12-dev-arm64-cross": """\
This is the fixture's compiler collection, cross-built.

Copyright (C) 1986-2023 Free Software Foundation, Inc.

The runtime library is under the GPL, which is in
/usr/share/common-licenses/GPL, with the runtime library exception.
""",
    "libdual-dev": """\
Copyright 2020 the dual authors

Under MIT or Apache-2.0, which is in /usr/share/common-licenses/Apache-2.0.
""",
    "libboth-dev": "Copyright 2019 the both authors\n",
    "libiberty-dev": """\
Copyright (C) 1989-2023 Free Software Foundation, Inc.

libiberty is under the LGPL, /usr/share/common-licenses/LGPL-2.1; some of
its files are under the GPL with the linking exception.
""",
}
MIMALLOC_COPYRIGHT = """\
Copyright (c) 2018-2021 Microsoft Corporation, Daan Leijen

Under the MIT licence.
"""
MIMALLOC_CHANGELOG = """\
mimalloc (2.0.9+ds-2) unstable; urgency=medium

  * A stand-in entry.

 -- A Maintainer <maintainer@example.org>  Mon, 02 Jan 2023 00:00:00 +0000
"""
# fetch-mimalloc-source --folder, which must be asked for the machine's
# own architecture's folder (ARCH empty), whatever ARCH the build has.
FETCH_MIMALLOC = """\
#!/bin/sh
if [ "$#" = 1 ] && [ "$1" = --folder ] && [ "${ARCH-unset}" = "" ]; then
  echo "FOLDER"
else
  echo "fetch-mimalloc-source: not a call this fixture answers: $* (ARCH=${ARCH-unset})" >&2
  exit 1
fi
"""


def listing(work):
    """The listing of the main fixture, as written by hand; WORK is the
    fixture's folder."""
    def component(name, licence, files, package, arch, version, source, source_version,
                  built_from=None, copyright_file=None):
        return {"name": name, "licence": licence, "files": files, "package": package,
                "package_arch": arch, "package_version": version, "source": source,
                "source_version": source_version, "built_from": built_from,
                "copyright": copyright_file or f"{work}/root/usr/share/doc/{package}/copyright"}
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
    folder's cache, map and mimalloc object, dpkg-query's and git's
    answers, the packages' copyright files under root/, and mimalloc's
    unpacked source with the script that finds it."""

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
        git = GIT_CHANGED if git is None else git
        self.top = os.path.join(work, "top")
        self.write("bin/answers.json", json.dumps(
            {"owners": OWNERS if owners is None else owners,
             "packages": PACKAGES if packages is None else packages,
             "top": self.top,
             "git": {} if git == NO_GIT else {" ".join(k): v for k, v in git.items()}}))
        self.write("bin/dpkg-query", f"#!{sys.executable}\n{DPKG_QUERY}")
        os.chmod(os.path.join(work, "bin/dpkg-query"), 0o755)
        # Without git, PATH is the fixture's folder alone.
        self.path_alone = git == NO_GIT
        if not self.path_alone:
            self.write("bin/git", f"#!{sys.executable}\n{GIT}")
            os.chmod(os.path.join(work, "bin/git"), 0o755)
        for package, text in COPYRIGHTS.items():
            if package not in missing:
                os.makedirs(os.path.join(work, "root/usr/share/doc", package))
                self.write(f"root/usr/share/doc/{package}/copyright", text)
        os.makedirs(os.path.join(work, "mimalloc-src/source/debian"))
        self.write("mimalloc-src/source/debian/changelog", MIMALLOC_CHANGELOG)
        self.write("mimalloc-src/source/debian/copyright", MIMALLOC_COPYRIGHT)
        os.makedirs(os.path.join(work, "top/scripts/setup"))
        self.write("top/scripts/setup/fetch-mimalloc-source",
                   FETCH_MIMALLOC.replace("FOLDER", os.path.join(work, "mimalloc-src")))
        os.chmod(os.path.join(work, "top/scripts/setup/fetch-mimalloc-source"), 0o755)

    def write(self, name, text):
        with open(os.path.join(self.work, name), "w", encoding="utf-8") as out:
            out.write(text)

    def system(self, module):
        return module.System(self.top, os.path.join(self.work, "root"))

    def run(self, call):
        """CALL's answer with the fixture's dpkg-query and git first on
        PATH, and ARCH another architecture's."""
        saved = {k: os.environ.get(k) for k in ("PATH", "ARCH")}
        bin_folder = os.path.join(self.work, "bin")
        os.environ["PATH"] = bin_folder if self.path_alone else bin_folder + os.pathsep + saved["PATH"]
        os.environ["ARCH"] = "riscv64"
        try:
            return call()
        finally:
            for key, value in saved.items():
                if value is None:
                    os.environ.pop(key, None)
                else:
                    os.environ[key] = value


def run_listing(components, fixture, sources_only=False):
    """What linked-components prints for FIXTURE, and the refusal, if any."""
    def call():
        try:
            return components.listing(fixture.build, fixture.map, fixture.system(components),
                                      sources_only), ""
        except components.Refusal as refusal:
            return None, str(refusal)
    return fixture.run(call)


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
    ("copyright_file_missing", {"missing": ["libboth-dev"]},
     ["both's copyright file ", "/root/usr/share/doc/libboth-dev/copyright is missing"]),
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
    ("no_git", NO_GIT, ("", False)),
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


# The notices of the main fixture's listing, without "both", whose Zlib
# no text is kept for, as written by hand.
NOTICES = """\
Notices of the code of other projects in moon-version-check for aarch64 Linux

The executable is moon-version-check's own code, under the MIT licence
(LICENSE), linked statically with the code of the components below, as
the linker took it; bom.cdx.json lists the same in CycloneDX form.

It was built from moon-version-check's commit
0123456789abcdef0123456789abcdef01234567 of https://example.org/moon version
check.git, with changes to its files that were not committed.

The full text of each licence named here is in the folder licences/ beside
this file. Where a copyright file quoted below refers to a licence text by
its place on a Debian system, the reference is written as that text's file
in licences/, which holds the same text under the same name.

  dual            MIT OR Apache-2.0
  glibc           LGPL-2.1-or-later
  libgcc          GPL-3.0-or-later WITH GCC-exception-3.1
  libiberty       GPL-2.0-or-later WITH GCC-exception-2.0
  libiberty-rest  LGPL-2.1-or-later
  mimalloc        MIT

RULE
dual
RULE
Linked in: libdual.a
From Debian's package libdual-dev 1:1.2-3+b1 (amd64), of the source package
libdual 1:1.2-3.
Licence: MIT OR Apache-2.0
Full texts: licences/MIT, licences/Apache-2.0

Its copyright lines and licence texts, as Debian's copyright file of the
package libdual-dev gives them:

Copyright 2020 the dual authors

Under MIT or Apache-2.0, which is in licences/Apache-2.0.

RULE
glibc
RULE
Linked in: Scrt1.o, libc.a
From Debian's package libc6-dev 2.36-9+b2 (amd64), of the source package
glibc 2.36-9.
Licence: LGPL-2.1-or-later
Full text: licences/LGPL-2.1

glibc is under the GNU Lesser General Public License and is linked into the
executable statically. Its corresponding source is Debian's source package
glibc 2.36-9: `apt-get source glibc=2.36-9` fetches it where an apt source
lists it, and https://snapshot.debian.org/package/glibc/2.36-9/ keeps every
version. To relink the executable with a changed glibc, install the changed
library in place of Debian's package libc6-dev and build this release again
from moon-version-check's source at commit
0123456789abcdef0123456789abcdef01234567 of https://example.org/moon version
check.git: `make dist` links the executable with what is installed, as this
one was (`make dist ARCH=NAME` for another architecture's, NAME as `uname
-m` names it). The Makefile, CMakeLists.txt and scripts/release/make-dist in
that source are the whole recipe.

Its copyright lines and licence texts, as Debian's copyright file of the
package libc6-dev gives them:

Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: the fixture's C library

Files: *
Copyright: 1991-2023 Free Software Foundation, Inc.
License: LGPL-2.1+
 On Debian systems, the complete text of the GNU Lesser General Public
 License version 2.1 is in `licences/LGPL-2.1'.

Files: fixture/second.c
Copyright: 2001 The Second Author
License: GPL-2+
 The GPL, version 2, is in licences/GPL-2.

RULE
libgcc
RULE
Linked in: libgcc.a
From Debian's package libgcc-12-dev-arm64-cross 12.2.0-14cross1 (all), of
the source package gcc-12-cross 20, built from Debian's source package
gcc-12 12.2.0-14.
Licence: GPL-3.0-or-later WITH GCC-exception-3.1
Full texts: licences/GPL-3, licences/GCC-exception-3.1

Its copyright lines and licence texts, as Debian's copyright file of the
package libgcc-12-dev-arm64-cross gives them:

This is the fixture's compiler collection, cross-built.

Copyright (C) 1986-2023 Free Software Foundation, Inc.

The runtime library is under the GPL, which is in
licences/GPL, with the runtime library exception.

RULE
libiberty
RULE
Linked in: libiberty.a(cp-demangle.o)
From Debian's package libiberty-dev 20230104-1 (amd64), of the source
package libiberty 20230104-1.
Licence: GPL-2.0-or-later WITH GCC-exception-2.0
Full texts: licences/GPL-2, licences/GCC-exception-2.0

The licence is the one that the header of each file named above states, in
libiberty's own source; the copyright file quoted below may give other terms
for the package's files as a whole.

Its copyright lines and licence texts, as Debian's copyright file of the
package libiberty-dev gives them:

Copyright (C) 1989-2023 Free Software Foundation, Inc.

libiberty is under the LGPL, licences/LGPL-2.1; some of
its files are under the GPL with the linking exception.

RULE
libiberty-rest
RULE
Linked in: libiberty.a
From Debian's package libiberty-dev 20230104-1 (amd64), of the source
package libiberty 20230104-1.
Licence: LGPL-2.1-or-later
Full text: licences/LGPL-2.1

libiberty-rest is under the GNU Lesser General Public License and is linked
into the executable statically. Its corresponding source is Debian's source
package libiberty 20230104-1: `apt-get source libiberty=20230104-1` fetches
it where an apt source lists it, and
https://snapshot.debian.org/package/libiberty/20230104-1/ keeps every
version. To relink the executable with a changed libiberty-rest, install the
changed library in place of Debian's package libiberty-dev and build this
release again from moon-version-check's source at commit
0123456789abcdef0123456789abcdef01234567 of https://example.org/moon version
check.git: `make dist` links the executable with what is installed, as this
one was (`make dist ARCH=NAME` for another architecture's, NAME as `uname
-m` names it). The Makefile, CMakeLists.txt and scripts/release/make-dist in
that source are the whole recipe.

Its copyright lines and licence texts are those given for libiberty above.

RULE
mimalloc
RULE
Linked in: mimalloc.o
Built here from Debian's source package mimalloc 2.0.9+ds-2.
Licence: MIT
Full text: licences/MIT

Its copyright lines and licence texts, as Debian's copyright file of the
source package mimalloc gives them:

Copyright (c) 2018-2021 Microsoft Corporation, Daan Leijen

Under the MIT licence.
""".replace("RULE", "=" * 76)

# The texts in licences/ beside those notices: the ones they name, and the
# ones their quoted copyright files refer to, each a copy of Debian's own
# (common) or of the one packaging/licences keeps.
NOTICES_TEXTS = {"Apache-2.0": "common", "GCC-exception-2.0": "kept", "GCC-exception-3.1": "kept",
                 "GPL": "common", "GPL-2": "common", "GPL-3": "common", "LGPL-2.1": "common",
                 "MIT": "kept"}

# What the notices say of the source: the listing's commit, flag and
# address, and the sentence.
NOTICES_SOURCES = [
    ((COMMIT, True, REPOSITORY), f"commit {COMMIT} of {REPOSITORY}, with changes to its files "
                                 "that were not committed"),
    ((COMMIT, False, REPOSITORY), f"commit {COMMIT} of {REPOSITORY}"),
    ((COMMIT, False, ""), f"commit {COMMIT}"),
    ((COMMIT, True, ""), f"commit {COMMIT}, with changes to its files that were not committed"),
    (("", False, REPOSITORY), "a source tree that is not a git checkout, so no commit is known"),
]

# The copyright file's Source field for the same.
COPYRIGHT_SOURCES = [
    ((COMMIT, True, REPOSITORY), f"Source: {REPOSITORY}, commit {COMMIT}, with changes that "
                                 "were not committed"),
    ((COMMIT, False, REPOSITORY), f"Source: {REPOSITORY}, commit {COMMIT}"),
    ((COMMIT, False, ""), f"Source: moon-version-check's commit {COMMIT}"),
    ((COMMIT, True, ""), f"Source: moon-version-check's commit {COMMIT}, with changes that were "
                         "not committed"),
    (("", False, REPOSITORY), "Source: moon-version-check, from a source tree that is not a git "
                              "checkout"),
]

# The copyright paragraphs of the listing without "both" and mimalloc,
# which the Debian package does not link: each component's, then each
# licence's, as written by hand; KEPT(NAME) stands for the lines of
# packaging/licences/NAME as continuation lines.
COPYRIGHT_PARAGRAPHS = """\
Files: libdual.a
Copyright: the authors of dual, as given below
License: MIT OR Apache-2.0
Comment:
 dual, linked statically into usr/bin/moon-version-check, from Debian's
 package libdual-dev 1:1.2-3+b1 (amd64), of the source package libdual
 1:1.2-3. Its copyright lines and licence texts follow, as Debian's
 copyright file of libdual-dev gives them.
 .
 Copyright 2020 the dual authors
 .
 Under MIT or Apache-2.0, which is in /usr/share/common-licenses/Apache-2.0.

Files: Scrt1.o libc.a
Copyright: the authors of glibc, as given below
License: LGPL-2.1-or-later
Comment:
 glibc, linked statically into usr/bin/moon-version-check, from Debian's
 package libc6-dev 2.36-9+b2 (amd64), of the source package glibc 2.36-9.
 Its copyright lines and licence texts follow, as Debian's copyright file of
 libc6-dev gives them.
 .
 Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
 Upstream-Name: the fixture's C library
 .
 Files: *
 Copyright: 1991-2023 Free Software Foundation, Inc.
 License: LGPL-2.1+
  On Debian systems, the complete text of the GNU Lesser General Public
  License version 2.1 is in `/usr/share/common-licenses/LGPL-2.1'.
 .
 Files: fixture/second.c
 Copyright: 2001 The Second Author
 License: GPL-2+
  The GPL, version 2, is in /usr/share/common-licenses/GPL-2.

Files: libgcc.a
Copyright: the authors of libgcc, as given below
License: GPL-3.0-or-later WITH GCC-exception-3.1
Comment:
 libgcc, linked statically into usr/bin/moon-version-check, from Debian's
 package libgcc-12-dev-arm64-cross 12.2.0-14cross1 (all), of the source
 package gcc-12-cross 20. Its copyright lines and licence texts follow, as
 Debian's copyright file of libgcc-12-dev-arm64-cross gives them.
 .
 This is the fixture's compiler collection, cross-built.
 .
 Copyright (C) 1986-2023 Free Software Foundation, Inc.
 .
 The runtime library is under the GPL, which is in
 /usr/share/common-licenses/GPL-3, with the runtime library exception.

Files: libiberty.a(cp-demangle.o)
Copyright: the authors of libiberty, as given below
License: GPL-2.0-or-later WITH GCC-exception-2.0
Comment:
 libiberty, linked statically into usr/bin/moon-version-check, from Debian's
 package libiberty-dev 20230104-1 (amd64), of the source package libiberty
 20230104-1. Its copyright lines and licence texts follow, as Debian's
 copyright file of libiberty-dev gives them.
 .
 Copyright (C) 1989-2023 Free Software Foundation, Inc.
 .
 libiberty is under the LGPL, /usr/share/common-licenses/LGPL-2.1; some of
 its files are under the GPL with the linking exception.

Files: libiberty.a
Copyright: the authors of libiberty-rest, as given below
License: LGPL-2.1-or-later
Comment:
 libiberty-rest, linked statically into usr/bin/moon-version-check, from
 Debian's package libiberty-dev 20230104-1 (amd64), of the source package
 libiberty 20230104-1. Its copyright lines and licence texts are those given
 for libiberty above.

License: MIT OR Apache-2.0
 The text of MIT:
 .
KEPT(MIT)
 .
 On Debian systems, the full text of Apache-2.0 is in
 /usr/share/common-licenses/Apache-2.0.

License: LGPL-2.1-or-later
 On Debian systems, the full text of LGPL-2.1 is in
 /usr/share/common-licenses/LGPL-2.1.

License: GPL-3.0-or-later WITH GCC-exception-3.1
 On Debian systems, the full text of GPL-3.0 is in
 /usr/share/common-licenses/GPL-3.
 .
 The text of GCC-exception-3.1:
 .
KEPT(GCC-exception-3.1)

License: GPL-2.0-or-later WITH GCC-exception-2.0
 On Debian systems, the full text of GPL-2.0 is in
 /usr/share/common-licenses/GPL-2.
 .
 The text of GCC-exception-2.0:
 .
KEPT(GCC-exception-2.0)
"""

# Each component's paragraph as Debian's own reader of control files
# reads it back: its fields, and the copyright file that its Comment
# quotes whole, after its own sentence (GPL is written as GPL-3, the text
# that Debian's GPL is a link to). None: no file quoted.
READ_BACK = [
    ("libdual.a", "MIT OR Apache-2.0", "libdual-dev", {}),
    ("Scrt1.o libc.a", "LGPL-2.1-or-later", "libc6-dev", {}),
    ("libgcc.a", "GPL-3.0-or-later WITH GCC-exception-3.1", "libgcc-12-dev-arm64-cross",
     {"/usr/share/common-licenses/GPL,": "/usr/share/common-licenses/GPL-3,"}),
    ("libiberty.a(cp-demangle.o)", "GPL-2.0-or-later WITH GCC-exception-2.0", "libiberty-dev", {}),
    ("libiberty.a", "LGPL-2.1-or-later", None, {}),
]

# Debian's reader of control files (libdpkg-perl, which dpkg-dev and so
# debhelper bring): each paragraph of a file as a JSON object.
READ_PARAGRAPHS = r"""
use Dpkg::Control::HashCore;
use JSON::PP;
open(my $fh, "<", $ARGV[0]) or die "$ARGV[0]: $!";
my @paragraphs;
while (1) {
  my $paragraph = Dpkg::Control::HashCore->new();
  last unless $paragraph->parse($fh, $ARGV[0]);
  push @paragraphs, { map { ($_ => $paragraph->{$_}) } keys %$paragraph };
}
print JSON::PP->new->canonical->encode(\@paragraphs);
"""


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


# Whether a path the map names is the build's own, for the build folder
# "build folder" of the fixture: relative to it, or under it by its real
# path, not under a sibling whose name begins as its does.
OWN_PATHS = [
    ("libversion_check.a", True),
    ("WORK/build folder/base/libbase.a", True),
    ("WORK/build folder/../build folder/base/libbase.a", True),
    ("WORK/build folder2/base/libbase.a", False),
    ("WORK/build folder-tools/libc.a", False),
    ("WORK/build", False),
    ("WORK/build folder", False),
    ("WORK/link to the build/base/libbase.a", True),
    ("WORK/build folder/link out/libc.a", False),
]


def check_own_paths(components, verdicts):
    with tempfile.TemporaryDirectory() as work:
        build = os.path.join(work, "build folder")
        os.makedirs(os.path.join(build, "base"))
        os.symlink(build, os.path.join(work, "link to the build"))
        os.makedirs(os.path.join(work, "tools"))
        os.symlink(os.path.join(work, "tools"), os.path.join(build, "link out"))
        for path, own in OWN_PATHS:
            got = components.is_own(path.replace("WORK", work), build)
            verdicts.check(f"own_path {path}", got == own, f"got {got}, expected {own}")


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
            got = fixture.run(lambda: components.source_commit(fixture.system(components)))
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


def write_json(work, name, value):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out)
    return path


def differences(got, expected):
    return "".join(difflib.unified_diff(expected.splitlines(True), got.splitlines(True),
                                        "expected", "got"))


def joined_paragraphs(text):
    """TEXT's paragraphs, each one line: the words of a filled paragraph
    whatever its breaks."""
    return [" ".join(p.split("\n")) for p in text.split("\n\n")]


def fixture_listing(work, leave_out):
    """The main fixture's listing written by hand, its copyright files
    made under WORK, without the components named LEAVE_OUT."""
    Fixture(work)
    listed = listing(work)
    listed["components"] = [c for c in listed["components"] if c["name"] not in leave_out]
    return listed


def check_notices(source_dir, verdicts):
    script = os.path.join(source_dir, "scripts/notices/write-notices")
    with tempfile.TemporaryDirectory() as work:
        listed = fixture_listing(work, ("both",))
        licences = os.path.join(work, "licences")
        done = subprocess.run([script, "--licences", licences,
                               write_json(work, "notices.json", listed)],
                              capture_output=True, text=True, check=False)
        verdicts.check("notices", done.returncode == 0 and done.stdout == NOTICES,
                       f"status {done.returncode}: {done.stderr}\n"
                       f"{differences(done.stdout, NOTICES)}")
        written = sorted(os.listdir(licences)) if os.path.isdir(licences) else []
        verdicts.check("notices_texts", written == sorted(NOTICES_TEXTS),
                       f"licences/ holds {written}, expected {sorted(NOTICES_TEXTS)}")
        for name, kind in sorted(NOTICES_TEXTS.items()):
            origin = (os.path.join(source_dir, "packaging/licences", name) if kind == "kept"
                      else os.path.join("/usr/share/common-licenses", name))
            copy_path = os.path.join(licences, name)
            same = (os.path.isfile(copy_path) and not os.path.islink(copy_path)
                    and filecmp.cmp(origin, copy_path, shallow=False))
            verdicts.check(f"notices_text_{name}", same, f"licences/{name} is not a copy of {origin}")
        # Zlib, which "both" is under, has no text kept to carry.
        listed = fixture_listing(work + "/zlib", ())
        done = subprocess.run([script, write_json(work, "zlib.json", listed)],
                              capture_output=True, text=True, check=False)
        verdicts.check("notices_refuse_a_licence_without_text",
                       done.returncode == 1 and "no text of Zlib" in done.stderr,
                       f"status {done.returncode}: {done.stderr}")
        # What they say of the source, in its paragraph and in the recipe
        # to relink an LGPL component.
        for (commit, modified, repository), said in NOTICES_SOURCES:
            glibc = [c for c in listing(work)["components"] if c["name"] == "glibc"]
            glibc[0]["copyright"] = os.path.join(work, "root/usr/share/doc/libc6-dev/copyright")
            one = {"target": "x86_64", "version": "0.4.2", "commit": commit,
                   "modified": modified, "repository": repository, "components": glibc}
            done = subprocess.run([script, write_json(work, "one.json", one)],
                                  capture_output=True, text=True, check=False)
            relink = (f"commit {commit}" + (f" of {repository}" if repository else "")
                      if commit else "the same source")
            paragraphs = joined_paragraphs(done.stdout)
            verdicts.check(f"notices_source_{commit[:4]}_{modified}_{bool(repository)}",
                           done.returncode == 0
                           and f"It was built from moon-version-check's {said}." in paragraphs
                           and any(f"moon-version-check's source at {relink}: `make dist`" in p
                                   for p in paragraphs),
                           f"status {done.returncode}, expected '{said}' and '{relink}' in\n"
                           f"{done.stdout}{done.stderr}")


# Whether a component's notice says that its licence is the one its files'
# own headers state: the files it was linked in by, and the answer.
HEADER_TERMS = [
    (["libiberty.a(cp-demangle.o)"], True),
    (["libc.a", "libc.a(special.o)"], True),
    (["libc.a(special.o)", "libc.a"], True),
    (["Scrt1.o", "libc.a"], False),
]


def check_header_terms(source_dir, verdicts):
    notices = load(os.path.join(source_dir, "scripts/notices/write-notices"), "write_notices")
    sentence = "The licence is the one that the header of each file named above states"
    with tempfile.TemporaryDirectory() as work:
        glibc = next(c for c in fixture_listing(work, ())["components"] if c["name"] == "glibc")
        for files, said in HEADER_TERMS:
            lines = notices.notice(dict(glibc, files=files), {}, "commit x", set())
            got = any(line.startswith(sentence) for line in lines)
            verdicts.check(f"header_terms {' '.join(files)}", got == said,
                           f"the notice {'does not say' if said else 'says'} so:\n" + "\n".join(lines))


def continuation_of(path):
    """The file at PATH as a field's continuation lines."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().strip("\n").split("\n")
    return "\n".join(" " + line if line.strip() else " ." for line in lines)


def check_copyright(source_dir, verdicts):
    script = os.path.join(source_dir, "scripts/notices/write-embedded-copyright")
    kept = os.path.join(source_dir, "packaging/licences")
    expected = COPYRIGHT_PARAGRAPHS
    for name in ("MIT", "GCC-exception-3.1", "GCC-exception-2.0"):
        expected = expected.replace(f"KEPT({name})", continuation_of(os.path.join(kept, name)))
    with tempfile.TemporaryDirectory() as work:
        listed = fixture_listing(work, ("both", "mimalloc"))
        components = write_json(work, "copyright.json", listed)
        done = subprocess.run([script, components], capture_output=True, text=True, check=False)
        verdicts.check("copyright_paragraphs", done.returncode == 0 and done.stdout == expected,
                       f"status {done.returncode}: {done.stderr}\n"
                       f"{differences(done.stdout, expected)}")
        with open(os.path.join(work, "copyright"), "w", encoding="utf-8") as out:
            out.write(done.stdout)
        read = subprocess.run(["perl", "-e", READ_PARAGRAPHS, os.path.join(work, "copyright")],
                              capture_output=True, text=True, check=False)
        try:
            paragraphs = json.loads(read.stdout)
        except ValueError:
            paragraphs = []
        files = [p for p in paragraphs if "Files" in p]
        verdicts.check("copyright_read_back", read.returncode == 0 and len(files) == len(READ_BACK),
                       f"Debian's reader gives {len(files)} Files paragraphs, expected "
                       f"{len(READ_BACK)}: {read.stderr}")
        for (names, licence, package, changes), paragraph in zip(READ_BACK, files):
            comment = paragraph.get("Comment", "")
            if package:
                with open(os.path.join(work, "root/usr/share/doc", package, "copyright"),
                          encoding="utf-8") as copyright_file:
                    quoted = copyright_file.read().rstrip("\n")
                for old, new in changes.items():
                    quoted = quoted.replace(old, new)
                whole = comment.endswith("\n\n" + quoted) and comment.count("\n\n") \
                    == quoted.count("\n\n") + 1
            else:
                whole = "\n\n" not in comment
            verdicts.check(f"copyright_read_back_{names}",
                           paragraph.get("Files") == names and paragraph.get("License") == licence
                           and whole, f"read back as {paragraph}")
        alone = [p.get("License", "").split("\n")[0] for p in paragraphs if "Files" not in p]
        licences = ["MIT OR Apache-2.0", "LGPL-2.1-or-later",
                    "GPL-3.0-or-later WITH GCC-exception-3.1",
                    "GPL-2.0-or-later WITH GCC-exception-2.0"]
        verdicts.check("copyright_licence_paragraphs", alone == licences,
                       f"the stand-alone License paragraphs are {alone}, expected {licences}")
        for (commit, modified, repository), line in COPYRIGHT_SOURCES:
            one = dict(listed, commit=commit, modified=modified, repository=repository)
            done = subprocess.run([script, "--source", write_json(work, "one.json", one)],
                                  capture_output=True, text=True, check=False)
            verdicts.check(f"copyright_source_{commit[:4]}_{modified}_{bool(repository)}",
                           done.returncode == 0 and done.stdout == line + "\n",
                           f"status {done.returncode}: {done.stdout!r} {done.stderr}, "
                           f"expected {line!r}")


# The Debian package's build as debian/rules runs it, its helpers stood in
# for: dh_installdocs makes the folder of documents, dh_gencontrol writes
# down what it is given, linked-components prints the fixture's listing
# (or with --built-using its sources) or fails.
DH_INSTALLDOCS = """\
#!/bin/sh
mkdir -p debian/moon-version-check/usr/share/doc/moon-version-check
"""
DH_GENCONTROL = f"""\
#!{sys.executable}
import json, sys
with open("gencontrol.json", "w", encoding="utf-8") as out:
    json.dump(sys.argv[1:], out)
"""
LINKED_COMPONENTS = f"""\
#!{sys.executable}
import os, sys
if os.path.exists(os.path.join(os.path.dirname(os.path.abspath(__file__)), "fails")):
    sys.exit("linked-components: the link took a file no line names")
if sys.argv[1:] == ["--built-using", "BUILD"]:
    sys.stdout.write({BUILT_USING!r})
elif sys.argv[1:] == ["BUILD"]:
    with open("LISTED", encoding="utf-8") as listed:
        sys.stdout.write(listed.read())
else:
    sys.exit(f"linked-components: not a call this fixture answers: {{sys.argv[1:]}}")
"""


def debian_tree(source_dir, work, listed, copyright_text=None):
    """A tree that debian/rules runs in, with its own linked-components,
    the real scripts that write the copyright paragraphs, and the project's
    copyright file (or COPYRIGHT_TEXT in its place)."""
    source_dir = os.path.abspath(source_dir)
    tree = os.path.join(work, "tree")
    build = os.path.join(tree, "build/package")
    for folder in ("debian", "scripts/notices", "scripts/setup", "packaging", "bin"):
        os.makedirs(os.path.join(tree, folder))
    os.makedirs(build)
    os.symlink(os.path.join(source_dir, "debian/rules"), os.path.join(tree, "debian/rules"))
    os.symlink(os.path.join(source_dir, "debian/changelog"),
               os.path.join(tree, "debian/changelog"))
    if copyright_text is None:
        os.symlink(os.path.join(source_dir, "debian/copyright"),
                   os.path.join(tree, "debian/copyright"))
    else:
        with open(os.path.join(tree, "debian/copyright"), "w", encoding="utf-8") as out:
            out.write(copyright_text)
    for name in ("write-embedded-copyright", "write-notices"):
        os.symlink(os.path.join(source_dir, "scripts/notices", name),
                   os.path.join(tree, "scripts/notices", name))
    os.symlink(os.path.join(source_dir, "packaging/licences"),
               os.path.join(tree, "packaging/licences"))
    os.symlink(os.path.join(source_dir, "scripts/setup/debian-release"),
               os.path.join(tree, "scripts/setup/debian-release"))
    listed_path = write_json(work, "listed.json", listed)
    helpers = {"bin/dh_installdocs": DH_INSTALLDOCS, "bin/dh_gencontrol": DH_GENCONTROL,
               "scripts/notices/linked-components":
                   LINKED_COMPONENTS.replace("BUILD", build).replace("LISTED", listed_path)}
    for name, text in helpers.items():
        with open(os.path.join(tree, name), "w", encoding="utf-8") as out:
            out.write(text)
        os.chmod(os.path.join(tree, name), 0o755)
    return tree, build


def run_rules(tree, build, target):
    # Not the make that runs the suite: none of its options or variables.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    env.update(PATH=os.path.join(tree, "bin") + os.pathsep + os.environ["PATH"],
               MVC_PACKAGE_DIR=build)
    return subprocess.run(["make", "-s", "-f", "debian/rules", target], cwd=tree,
                          capture_output=True, text=True, check=False, env=env)


def check_debian_rules(source_dir, verdicts):
    """The copyright file and the Static-Built-Using field that
    debian/rules makes of the link's listing."""
    kept = os.path.join(source_dir, "packaging/licences")
    paragraphs = COPYRIGHT_PARAGRAPHS
    for name in ("MIT", "GCC-exception-3.1", "GCC-exception-2.0"):
        paragraphs = paragraphs.replace(f"KEPT({name})", continuation_of(os.path.join(kept, name)))
    with open(os.path.join(source_dir, "packaging/debian/copyright"), encoding="utf-8") as own:
        own_lines = own.read().split("\n")
    source_line = COPYRIGHT_SOURCES[0][1]
    at = next(i for i, line in enumerate(own_lines) if line.startswith("Upstream-Name:")) + 1
    expected = "\n".join(own_lines[:at] + [source_line] + own_lines[at:]) + "\n" + paragraphs
    with tempfile.TemporaryDirectory() as work:
        listed = fixture_listing(work, ("both", "mimalloc"))
        tree, build = debian_tree(source_dir, work, listed)
        done = run_rules(tree, build, "override_dh_installdocs")
        made = os.path.join(tree, "debian/moon-version-check/usr/share/doc/moon-version-check/copyright")
        got = ""
        if os.path.isfile(made):
            with open(made, encoding="utf-8") as copyright_file:
                got = copyright_file.read()
        verdicts.check("rules_copyright_file", done.returncode == 0 and got == expected,
                       f"status {done.returncode}: {done.stderr}\n{differences(got, expected)}")
        read = subprocess.run(["perl", "-e", READ_PARAGRAPHS, made], capture_output=True,
                              text=True, check=False)
        try:
            header = json.loads(read.stdout)[0]
        except (ValueError, IndexError):
            header = {}
        verdicts.check("rules_copyright_header_read_back",
                       header.get("Source") == source_line[len("Source: "):]
                       and header.get("Upstream-Name") == "moon-version-check",
                       f"Debian's reader gives the header {header}: {read.stderr}")
        done = run_rules(tree, build, "override_dh_gencontrol")
        upstream = subprocess.run(["dpkg-parsechangelog", "-l", "debian/changelog", "-S", "Version"],
                                  cwd=tree, capture_output=True, text=True, check=False).stdout.strip()
        try:
            with open(os.path.join(tree, "gencontrol.json"), encoding="utf-8") as given:
                arguments = json.load(given)
        except OSError:
            arguments = []
        verdicts.check("rules_static_built_using",
                       done.returncode == 0 and len(arguments) == 3 and arguments[0] == "--"
                       and arguments[1].startswith(f"-v{upstream}-1")
                       and arguments[2] == "-Vlinked:Static-Built-Using=" + BUILT_USING.rstrip("\n"),
                       f"status {done.returncode}: {done.stderr}; dh_gencontrol was given {arguments}")
        # The listing fails: neither target goes on.
        with open(os.path.join(tree, "scripts/notices/fails"), "w", encoding="utf-8"):
            pass
        given = os.path.join(tree, "gencontrol.json")
        for target in ("override_dh_installdocs", "override_dh_gencontrol"):
            for path in (made, given):
                if os.path.exists(path):
                    os.remove(path)
            done = run_rules(tree, build, target)
            verdicts.check(f"rules_{target}_stops_when_the_listing_fails",
                           done.returncode != 0 and not os.path.exists(given)
                           and not (os.path.exists(made) and os.path.getsize(made)),
                           f"status {done.returncode}: {done.stderr}")
    # A copyright file with no Upstream-Name has nowhere to take the Source
    # field: the build fails rather than ship it without one.
    with tempfile.TemporaryDirectory() as work:
        listed = fixture_listing(work, ("both", "mimalloc"))
        tree, build = debian_tree(source_dir, work, listed,
                                  "\n".join(line for line in own_lines
                                            if not line.startswith("Upstream-Name:")))
        done = run_rules(tree, build, "override_dh_installdocs")
        verdicts.check("rules_copyright_file_without_source_fails", done.returncode != 0,
                       f"status {done.returncode}: {done.stderr}")


def check_bill_schema(source_dir, verdicts):
    """The bill written here by hand conforms to the pinned CycloneDX
    schema, as jsonschema reads it, and one that breaks it does not."""
    sbom_check = load(os.path.join(source_dir, "scripts/notices/check-sbom"), "check_sbom")
    validator = sbom_check.validator()
    bill = expected_bill("d14f2c93-27a5-57bd-963c-5f523359bc20", DIGEST, "debian-12",
                         RELEASE["PRETTY_NAME"], CHANGED_SOURCE)
    errors = [e.message for e in validator.iter_errors(bill)]
    verdicts.check("bill_conforms", not errors, f"the schema refuses the bill: {errors[:3]}")
    bill["components"][0]["licenses"] = [{"expression": 7}]
    verdicts.check("bill_schema_refuses", any(True for _ in validator.iter_errors(bill)),
                   "the schema takes a licence expression that is a number")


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
    check_own_paths(components, verdicts)
    check_run_on_own_files(source_dir, verdicts)
    check_bill(sbom, verdicts)
    check_bill_run(source_dir, verdicts)
    check_notices(source_dir, verdicts)
    check_header_terms(source_dir, verdicts)
    check_copyright(source_dir, verdicts)
    check_bill_schema(source_dir, verdicts)
    check_debian_rules(source_dir, verdicts)
    print(f"{verdicts.passed} passed, {verdicts.failed} failed")
    return 1 if verdicts.failed else 0


if __name__ == "__main__":
    sys.exit(main())
