"""Holds packaging/components to the component, source and licence of each
kind of file that a release's link takes, as written here by hand from
each project's own terms: the table's lines are data that nothing else
reads back, so a licence lost or a pattern widened there would otherwise
reach the notices, the bill and the copyright file unseen.

Usage: components_table_test.py SOURCE_DIR
"""

import os
import sys
import types

GCC_RUNTIME = "GPL-3.0-or-later WITH GCC-exception-3.1"
GLIBC = ("glibc", "glibc", "LGPL-2.1-or-later")

# A file as GNU ld's map names it (an archive's member in parentheses),
# and the component, built-from pattern and licence that it is.
EXPECTED = [
    ("libc.a(printf.o)", GLIBC),
    ("libc.a(libc-start.o)", GLIBC),
    ("libc_nonshared.a(atexit.oS)", GLIBC),
    ("libm.a(s_floor.o)", GLIBC),
    ("libm-2.36.a(e_exp.o)", GLIBC),
    ("libmvec.a(svml_d_exp2_core.o)", GLIBC),
    ("crt1.o", GLIBC),
    ("Scrt1.o", GLIBC),
    ("rcrt1.o", GLIBC),
    ("crti.o", GLIBC),
    ("crtn.o", GLIBC),
    ("libgcc.a(_divdi3.o)", ("libgcc", "gcc-*", GCC_RUNTIME)),
    ("libgcc_eh.a(unwind-dw2.o)", ("libgcc", "gcc-*", GCC_RUNTIME)),
    ("crtbeginT.o", ("libgcc", "gcc-*", GCC_RUNTIME)),
    ("crtbegin.o", ("libgcc", "gcc-*", GCC_RUNTIME)),
    ("crtend.o", ("libgcc", "gcc-*", GCC_RUNTIME)),
    ("crtendS.o", ("libgcc", "gcc-*", GCC_RUNTIME)),
    ("libstdc++.a(string-inst.o)", ("libstdc++", "gcc-*", GCC_RUNTIME)),
    ("libsupc++.a(new_op.o)", ("libstdc++", "gcc-*", GCC_RUNTIME)),
    ("libbacktrace.a(dwarf.o)", ("libbacktrace", "gcc-*", "BSD-3-Clause")),
    ("libiberty.a(cp-demangle.o)", ("libiberty", "-", "GPL-2.0-or-later WITH GCC-exception-2.0")),
    ("mimalloc.o", ("mimalloc", "-", "MIT")),
]

# Files that no line may name: a link that takes one fails until its terms
# have been read and a line added.
UNNAMED = [
    "libiberty.a(cplus-dem.o)",
    "libiberty.a(xmalloc.o)",
    "libz.a(inflate.o)",
    "libcrypt.a(crypt.o)",
    "crtfastmath.o",
    "mimalloc.a(alloc.o)",
    "libc.so.6",
]


def load(path, name):
    """The script at PATH as a module: its main is not called."""
    module = types.ModuleType(name)
    module.__file__ = path
    with open(path, encoding="utf-8") as script:
        exec(compile(script.read(), path, "exec"), module.__dict__)  # pylint: disable=exec-used
    return module


def main():
    if len(sys.argv) != 2:
        print("usage: components_table_test.py SOURCE_DIR", file=sys.stderr)
        return 2
    top = sys.argv[1]
    components = load(os.path.join(top, "scripts/notices/linked-components"), "linked_components")
    table = components.read_table(os.path.join(top, "packaging/components"))
    wrong = []
    for named, expected in EXPECTED:
        line = components.table_line(named, table)
        got = tuple(line[1:]) if line else None
        if got != expected:
            wrong.append(f"{named}: packaging/components gives {got}, not {expected}")
    for named in UNNAMED:
        line = components.table_line(named, table)
        if line is not None:
            wrong.append(f"{named}: packaging/components names it, as {tuple(line[1:])}, where no line may")
    for each in wrong:
        print(f"components table test: {each}", file=sys.stderr)
    if wrong:
        return 1
    print(f"components table test: {len(EXPECTED)} files named as written here, {len(UNNAMED)} named by no line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
