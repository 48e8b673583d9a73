"""Runs check-licence-headers on a source tree made here, one file with a
header written out below, against a table line for its member: the check
must pass where the header states the table's terms and fail, naming both,
where it states others or none that it can read, where a sentence of it
speaks of the terms otherwise than a grant, an exception or their notices
do, and where Debian's licensecheck reads other terms in it; and where the
listing names no member to read. The fetch of Debian's source package,
with apt-get and dpkg-source stood in for, makes the calls written here,
reads the tree it made, once, and leaves nothing where a step fails.

Usage: licence_headers_test.py SOURCE_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import types

GPL2_LINKING = """/* Demangler.
   Copyright (C) 2003-2023 Free Software Foundation, Inc.

   This file is free software; you can redistribute it and/or modify
   it under the terms of the GNU General Public License as published by
   the Free Software Foundation; either version 2 of the License, or
   (at your option) any later version.

   In addition to the permissions in the GNU General Public License, the
   Free Software Foundation gives you unlimited permission to link the
   compiled version of this file into combinations with other programs,
   and to distribute those combinations without any restriction coming
   from the use of this file.  */
int demangle;
"""

GPL2 = """/* Copyright (C) 1991 Free Software Foundation, Inc.

This program is free software; you can redistribute it and/or modify
it under the terms of the GNU General Public License as published by
the Free Software Foundation; either version 2, or (at your option)
any later version.  */
int plain;
"""

LGPL21 = """/* Copyright (C) 2005 Free Software Foundation, Inc.

   This library is free software; you can redistribute it and/or
   modify it under the terms of the GNU Lesser General Public
   License as published by the Free Software Foundation; either
   version 2.1 of the License, or (at your option) any later version.  */
int lesser;
"""

LGPL21_LINES = """// Copyright (C) 2005 Free Software Foundation, Inc.
// This library is free software; you can redistribute it and/or
// modify it under the terms of the GNU Lesser General Public
// License as published by the Free Software Foundation; either
// version 2.1 of the License, or (at your option) any later version.
int lesser;
"""

GPL3_RUNTIME = """/* Copyright (C) 2009 Free Software Foundation, Inc.

This file is free software; you can redistribute it and/or modify it under
the terms of the GNU General Public License as published by the Free
Software Foundation; either version 3, or (at your option) any later
version.

Under Section 7 of GPL version 3, you are granted additional
permissions described in the GCC Runtime Library Exception, version
3.1, as published by the Free Software Foundation.  */
int runtime;
"""

NONE = """/* A helper with no notice at all.  */
int helper;
"""

# Version 3 alone is granted; the old grant is quoted, and that is no grant.
GPL3_QUOTING_GPL2 = """/* Copyright (C) 2009 Free Software Foundation, Inc.

This file is free software; you can redistribute it and/or modify it under
the terms of the GNU General Public License as published by the Free
Software Foundation, version 3 of the License.  Earlier releases of this
file were distributed under the terms of version 2 of the License, or
(at your option) any later version; that no longer holds.  */
int quoting;
"""

EXCEPTION_WITHDRAWN = GPL2_LINKING.replace(
    "from the use of this file.  */",
    "from the use of this file.\n\n   That permission is withdrawn: this file no longer carries it.  */")

AFTER_INCLUDE = '#include "config.h"\n\n' + GPL2_LINKING

AFTER_TITLE_COMMENT = "/* Demangler for g++ V3 ABI.  */\n\n" + GPL2_LINKING.replace("/* Demangler.\n", "/*")

AFTER_TITLE_LINE = "// Demangler for g++ V3 ABI.\n" + GPL2_LINKING.replace("/* Demangler.\n", "/*")

# Two exceptions, each adding other permissions.
TWO_EXCEPTIONS = GPL2_LINKING.replace(
    "from the use of this file.  */",
    "from the use of this file.\n\n   Under Section 7 of GPL version 3, you are granted additional\n"
    "   permissions described in the GCC Runtime Library Exception, version\n"
    "   3.1, as published by the Free Software Foundation.  */")

# Two grants, of different terms, in two comments.
TWO_GRANTS = GPL2_LINKING.replace("int demangle;\n", "") + LGPL21

DEMANGLER = "GPL-2.0-or-later WITH GCC-exception-2.0"

# What the check says it read, where it passes.
READ = ("check-licence-headers: 1 source file(s) state the terms the table gives them: "
        "libmixed.a(member.o): lib/member.c")

# The header of member.c, the table's terms, the status, and the words
# that a refusal must hold.
CASES = [
    ("gpl2_linking_as_stated", GPL2_LINKING, DEMANGLER, 0, READ),
    ("gpl2_linking_as_lgpl", GPL2_LINKING, "LGPL-2.1-or-later", 1,
     f"states {DEMANGLER}, packaging/components gives LGPL-2.1-or-later"),
    ("gpl2_without_exception", GPL2, DEMANGLER, 1,
     f"states GPL-2.0-or-later, packaging/components gives {DEMANGLER}"),
    ("lgpl21_as_stated", LGPL21, "LGPL-2.1-or-later", 0, READ),
    ("lgpl21_in_line_comments", LGPL21_LINES, "LGPL-2.1-or-later", 0, READ),
    ("lgpl21_as_gpl2", LGPL21, "GPL-2.0-or-later", 1,
     "states LGPL-2.1-or-later, packaging/components gives GPL-2.0-or-later"),
    # licensecheck names the runtime library's exception by its own text
    # alone, which no header holds.
    ("gpl3_runtime_as_stated", GPL3_RUNTIME, "GPL-3.0-or-later WITH GCC-exception-3.1", 1,
     "and GPL-3.0-or-later as Debian's licensecheck reads it"),
    ("gpl3_runtime_without_exception", GPL3_RUNTIME, "GPL-3.0-or-later", 1,
     "states GPL-3.0-or-later WITH GCC-exception-3.1"),
    ("no_notice", NONE, "MIT", 1, "cannot tell the terms that the header of lib/member.c states"),
    ("gpl3_quoting_gpl2", GPL3_QUOTING_GPL2, "GPL-2.0-or-later", 1,
     'cannot tell the terms that the header of lib/member.c states: it says "Earlier releases'),
    ("exception_withdrawn", EXCEPTION_WITHDRAWN, DEMANGLER, 1,
     'cannot tell the terms that the header of lib/member.c states: it says "That permission is withdrawn'),
    ("gpl2_linking_after_include", AFTER_INCLUDE, DEMANGLER, 0, READ),
    ("gpl2_linking_after_title_comment", AFTER_TITLE_COMMENT, DEMANGLER, 0, READ),
    ("gpl2_linking_after_title_line", AFTER_TITLE_LINE, DEMANGLER, 0, READ),
    ("after_include_as_lgpl", AFTER_INCLUDE, "LGPL-2.1-or-later", 1,
     f"states {DEMANGLER}, packaging/components gives LGPL-2.1-or-later"),
    ("two_exceptions", TWO_EXCEPTIONS, DEMANGLER, 1,
     "cannot tell the terms that the header of lib/member.c states: it adds the exceptions "
     "GCC-exception-2.0 and GCC-exception-3.1"),
    ("two_grants", TWO_GRANTS, DEMANGLER, 1,
     "cannot tell the terms that the header of lib/member.c states: it grants "
     "GPL-2.0-or-later and LGPL-2.1-or-later"),
]


def run(script, work, header_text, licence, member="member.o", path=None, second=None):
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "lib"), exist_ok=True)
    with open(os.path.join(tree, "lib/member.c"), "w", encoding="utf-8") as source:
        source.write(header_text)
    if second:
        os.makedirs(os.path.join(tree, os.path.dirname(second)), exist_ok=True)
        with open(os.path.join(tree, second), "w", encoding="utf-8") as source:
            source.write(header_text)
    # quilt's copies of the files before Debian's patches, and Debian's own
    # folder, are not the source that was built: never read.
    for other in (".pc/fix.patch/lib", "debian"):
        os.makedirs(os.path.join(tree, other), exist_ok=True)
        with open(os.path.join(tree, other, "member.c"), "w", encoding="utf-8") as source:
            source.write(NONE)
    listed = os.path.join(work, "components.json")
    with open(listed, "w", encoding="utf-8") as out:
        json.dump({"components": [
            {"name": "libthing", "files": ["libc.a"], "licence": "LGPL-2.1-or-later",
             "source": "never-fetched", "source_version": "0"},
            {"name": "libmixed", "files": [f"libmixed.a({member})" if member else "libmixed.a"],
             "licence": licence,
             "source": "never-fetched", "source_version": "0"}]}, out)
    env = dict(os.environ, PATH=path) if path else None
    done = subprocess.run([script, listed, tree], capture_output=True, text=True, check=False, env=env)
    return done.returncode, (done.stdout + done.stderr).strip()


# apt-get and dpkg-source as the fetch calls them, writing each call down:
# update, then source --download-only, which leaves the .dsc where it
# runs; dpkg-source -x unpacks a tree holding lib/member.c. FAIL names the
# step that fails.
FAKE_APT_GET = r"""import json, os, sys
folder = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(folder, "calls"), "a", encoding="utf-8") as calls:
    calls.write(json.dumps(["apt-get", os.getcwd()] + sys.argv[1:]) + "\n")
step = [a for a in sys.argv[1:] if not a.startswith("-") and "::" not in a and "=" not in a]
if os.path.exists(os.path.join(folder, "fail-" + step[0])):
    sys.exit("E: the fixture's archive is not there")
if step[0] == "source":
    # As many source packages' descriptions as the fixture asks for.
    for number in range(int(open(os.path.join(folder, "dsc-count")).read())):
        open(f"libmixed_1.0-{number + 1}.dsc", "w").close()
"""
FAKE_DPKG_SOURCE = r"""import json, os, sys
folder = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(folder, "calls"), "a", encoding="utf-8") as calls:
    calls.write(json.dumps(["dpkg-source", os.getcwd()] + sys.argv[1:]) + "\n")
os.makedirs(os.path.join(sys.argv[3], "lib"))
with open(os.path.join(folder, "header"), encoding="utf-8") as header, \
        open(os.path.join(sys.argv[3], "lib/member.c"), "w", encoding="utf-8") as out:
    out.write(header.read())
"""
APT_SOURCES = """#!/bin/sh
[ "$#" = 2 ] && [ "$1" = deb-src ] || exit 2
echo "deb-src http://archive.invalid/debian fixture main" >"$2/fixture.list"
"""


def load(path, name):
    """The script at PATH as a module: its main is not called."""
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding="utf-8") as script:
        exec(compile(script.read(), path, "exec"), module.__dict__)  # pylint: disable=exec-used
    return module


def check_fetch(script):
    """The fetch of a member's source from Debian, apt and dpkg-source stood
    in for: the calls it makes, written by hand, the tree it reads, once,
    and nothing left behind where a step fails. The failures it finds."""
    headers = load(script, "check_licence_headers")
    problems = []
    with tempfile.TemporaryDirectory() as work:
        top = os.path.join(work, "top")
        bin_folder = os.path.join(work, "bin")
        os.makedirs(os.path.join(top, "scripts/setup"))
        os.makedirs(bin_folder)
        for name, text in (("bin/apt-get", f"#!{sys.executable}\n{FAKE_APT_GET}"),
                           ("bin/dpkg-source", f"#!{sys.executable}\n{FAKE_DPKG_SOURCE}"),
                           ("bin/header", GPL2_LINKING),
                           ("top/scripts/setup/apt-sources", APT_SOURCES)):
            with open(os.path.join(work, name), "w", encoding="utf-8") as out:
                out.write(text)
            os.chmod(os.path.join(work, name), 0o755)
        headers.TOP = top
        listed = {"components": [{"name": "libmixed", "files": ["libmixed.a(member.o)"],
                                  "licence": DEMANGLER, "source": "libmixed",
                                  "source_version": "1.0-1"}]}
        path = os.environ["PATH"]
        os.environ["PATH"] = bin_folder + os.pathsep + path
        try:
            with open(os.path.join(bin_folder, "dsc-count"), "w", encoding="utf-8") as out:
                out.write("1")
            for step in ("update", "source"):
                marker = os.path.join(bin_folder, "fail-" + step)
                open(marker, "w", encoding="utf-8").close()
                try:
                    headers.check(listed, None)
                    problems.append(f"the fetch goes on when apt-get {step} fails")
                except headers.Problem as problem:
                    if f"apt-get {step} says E: the fixture's archive is not there" not in str(problem):
                        problems.append(f"where apt-get {step} fails: {problem}")
                os.remove(marker)
                sources = os.path.join(top, "build/sources")
                if os.listdir(sources):
                    problems.append(f"a failed apt-get {step} leaves {os.listdir(sources)}")
            # apt leaving no description of the source, or two, is no
            # single source to read.
            for count in (0, 2):
                with open(os.path.join(bin_folder, "dsc-count"), "w", encoding="utf-8") as out:
                    out.write(str(count))
                try:
                    headers.check(listed, None)
                    problems.append(f"the fetch goes on when apt fetches {count} .dsc files")
                except headers.Problem as problem:
                    if "apt fetched no single .dsc of libmixed 1.0-1" not in str(problem):
                        problems.append(f"where apt fetches {count} .dsc files: {problem}")
            with open(os.path.join(bin_folder, "dsc-count"), "w", encoding="utf-8") as out:
                out.write("1")
            os.remove(os.path.join(bin_folder, "calls"))
            read = [headers.check(listed, None) for _ in range(2)]
        except headers.Problem as problem:
            read = [str(problem)]
        finally:
            os.environ["PATH"] = path
        expected = ["libmixed.a(member.o): lib/member.c"]
        if read != [expected, expected]:
            problems.append(f"the fetched tree read twice gives {read}, expected {expected} twice")
        made = []
        if os.path.exists(os.path.join(bin_folder, "calls")):
            with open(os.path.join(bin_folder, "calls"), encoding="utf-8") as calls:
                made = [json.loads(line) for line in calls]
        # The scratch folder that update runs in, under build/sources.
        scratch = made[0][1] if made else ""
        apt = os.path.join(scratch, "apt")
        options = ["-o", f"Dir::Etc::SourceList={apt}/sources.list",
                   "-o", f"Dir::Etc::SourceParts={apt}/sources.list.d",
                   "-o", f"Dir::State::Lists={apt}/lists", "-o", f"Dir::Cache={apt}/cache",
                   "-o", "APT::Sandbox::User=root", "-q"]
        calls = [["apt-get", scratch, *options, "update"],
                 ["apt-get", f"{scratch}/download", *options, "source", "--download-only",
                  "libmixed=1.0-1"],
                 ["dpkg-source", os.getcwd(), "-x",
                  f"{scratch}/download/libmixed_1.0-1.dsc", f"{scratch}/source"]]
        if made != calls or os.path.dirname(scratch) != os.path.join(top, "build/sources"):
            problems.append(f"the fetch calls {made}, expected {calls}")
        listed_sources = sorted(os.listdir(os.path.join(top, "build/sources")))
        if listed_sources != ["libmixed_1.0-1"]:
            problems.append(f"build/sources holds {listed_sources}, expected libmixed_1.0-1 alone")
    return problems


def main():
    if len(sys.argv) != 2:
        print("usage: licence_headers_test.py SOURCE_DIR", file=sys.stderr)
        return 2
    script = os.path.join(sys.argv[1], "scripts/notices/check-licence-headers")
    failed = 0
    cases = [(n, h, lic, s, w, "member.o", False, None) for n, h, lic, s, w in CASES]
    # A member whose name two source files have: each is read, and named.
    cases.append(("member_of_two_sources", GPL2_LINKING, DEMANGLER, 0,
                  "check-licence-headers: 2 source file(s) state the terms the table gives them: "
                  "libmixed.a(member.o): lib/member.c, libmixed.a(member.o): sub/member.cc",
                  "member.o", False, "sub/member.cc"))
    cases.append(("member_without_source", GPL2_LINKING, DEMANGLER, 1,
                  "libmixed.a(other.o) of libmixed: no source file of it", "other.o", False, None))
    # A listing whose files are all whole archives leaves no header to read.
    cases.append(("no_member_listed", GPL2_LINKING, DEMANGLER, 1,
                  "the listing names no member that packaging/components gives terms of its own",
                  None, False, None))
    # Where licensecheck is not installed, nothing is taken unread by it.
    cases.append(("licensecheck_missing", GPL2_LINKING, DEMANGLER, 1,
                  "licensecheck, which reads each header too, is missing", "member.o", True, None))
    # Where licensecheck reads no terms in a header that states some, the
    # two readers disagree, and that is no agreement.
    cases.append(("licensecheck_reads_nothing", GPL2_LINKING, DEMANGLER, 1,
                  f"states {DEMANGLER} as read here, and no terms as Debian's licensecheck reads it",
                  "member.o", "blind", None))
    for name, header_text, licence, status, words, member, alone, second in cases:
        with tempfile.TemporaryDirectory() as work:
            path = None
            if alone:
                # A PATH that holds Python and nothing else, or beside it a
                # licensecheck that reads no terms anywhere.
                path = os.path.join(work, "bin")
                os.mkdir(path)
                os.symlink(sys.executable, os.path.join(path, "python3"))
                if alone == "blind":
                    with open(os.path.join(path, "licensecheck"), "w", encoding="utf-8") as stand_in:
                        stand_in.write('#!/bin/sh\nfor last; do :; done\nprintf \'%s\\tUNKNOWN\\n\' "$last"\n')
                    os.chmod(os.path.join(path, "licensecheck"), 0o755)
            got, said = run(script, work, header_text, licence, member, path, second)
        if got != status or words not in said or len(said.splitlines()) != 1:
            failed += 1
            print(f"FAIL {name}: status {got} (expected {status}), said: {said}")
        else:
            print(f"ok {name}: {said}")
    problems = check_fetch(script)
    for problem in problems:
        print(f"FAIL fetch: {problem}")
    if not problems:
        print("ok fetch")
    failed += bool(problems)
    print(f"{len(cases) + 1 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
