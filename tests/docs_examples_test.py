#!/usr/bin/env python3
"""Runs every example of the README and the manual page against the built
executable, with a fake moon on PATH.

Usage: docs_examples_test.py EXECUTABLE README MANUAL_PAGE

- README blocks tagged `sh` run with `sh -e` and must succeed, and those
  preceded by `<!-- needs moon -->` must fail once moon is gone; blocks tagged
  `make` are a Makefile whose first rule must succeed, and fail once moon is
  gone. Blocks tagged
  `console` are the set-up commands (build, install, package), which CI runs
  as they stand, and the download steps, which
  scripts/release/check-download runs as they stand, in one piece (in
  `make test` on a tiny signed release, in `make test-dist` on the real one).
- A `json` block preceded by
  `<!-- report: banner="..." env="K=V ..." status="N" -->` must be exactly
  what the executable prints for that banner and environment, and it must
  end with that status (0 when none is given).
- Each .EX/.EE block of the manual page runs the same way: as a Makefile when
  it holds a rule, else as a shell script.

In a cross build, MVC_TEST_EMULATOR is the emulator that runs the executable.
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

BANNER = "moon 0.1.20241202 (b5c3a1e 2024-12-02)"

# The emulator that runs a cross build's executable, or nothing.
EMULATOR = shlex.split(os.environ.get("MVC_TEST_EMULATOR", ""))


def make_bin(root: str, executable: str, banner: str) -> str:
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    moon = os.path.join(bin_dir, "moon")
    with open(moon, "w", encoding="utf-8") as script:
        script.write(f"#!/bin/sh\nprintf '%s\\n' {shlex.quote(banner)}\n")
    os.chmod(moon, 0o755)
    link = os.path.join(bin_dir, "moon-version-check")
    if not os.path.lexists(link):
        put_on_path(link, executable)
    return bin_dir


def put_on_path(link: str, executable: str) -> None:
    """A symbolic link to the executable, or a script that starts it under
    the emulator."""
    if not EMULATOR:
        os.symlink(executable, link)
        return
    with open(link, "w", encoding="utf-8") as script:
        script.write(f"#!/bin/sh\nexec {shlex.join(EMULATOR + [executable])} \"$@\"\n")
    os.chmod(link, 0o755)


def run_example(kind: str, code: str, executable: str, needs_moon: bool = False) -> str:
    """Runs one example; gives a description of the failure, or ''."""
    with tempfile.TemporaryDirectory() as root:
        bin_dir = make_bin(root, executable, BANNER)
        env = {"PATH": f"{bin_dir}:/usr/bin:/bin", "HOME": root}
        if kind == "make":
            with open(os.path.join(root, "Makefile"), "w", encoding="utf-8") as makefile:
                makefile.write(code)
            command = ["make", "-s", "-C", root]
        else:
            command = ["sh", "-e", "-c", code]
        result = subprocess.run(command, cwd=root, env=env, capture_output=True,
                                text=True, check=False, timeout=60)
        if result.returncode != 0:
            return (f"exit status {result.returncode}\n--- stdout\n{result.stdout}"
                    f"--- stderr\n{result.stderr}")
        if kind == "make" or needs_moon:
            # A rule the build depends on, or a step that needs moon, must
            # stop it when moon is missing.
            os.remove(os.path.join(bin_dir, "moon"))
            missing = subprocess.run(command, cwd=root, env=env, capture_output=True,
                                     text=True, check=False, timeout=60)
            if missing.returncode == 0:
                return "it passes with no moon on PATH"
            # It says only why it stops: no line of it reads as a result.
            if missing.stdout:
                return f"with no moon on PATH it prints:\n{missing.stdout}"
    return ""


def check_report(attributes: str, expected: str, executable: str) -> str:
    fields = dict(re.findall(r'(\w+)="([^"]*)"', attributes))
    with tempfile.TemporaryDirectory() as root:
        bin_dir = make_bin(root, executable, fields["banner"])
        env = {"PATH": bin_dir}
        env.update(item.split("=", 1) for item in fields.get("env", "").split())
        result = subprocess.run(EMULATOR + [executable], env=env, capture_output=True,
                                text=True, check=False, timeout=60)
        status = int(fields.get("status", "0"))
        if result.stdout != expected or result.stderr or result.returncode != status:
            return (f"printed:\n{result.stdout}\nexpected:\n{expected}\n"
                    f"stderr: {result.stderr}\nstatus {result.returncode}, expected {status}")
    return ""


def readme_examples(text: str):
    pattern = re.compile(r"(?:<!-- (report: .*?|needs moon) -->\n)?```(\w+)\n(.*?)```", re.S)
    for match in pattern.finditer(text):
        yield match.group(2), match.group(3), match.group(1) or ""


def unescape_roff(line: str) -> str:
    return (line.replace(r"\-", "-").replace(r"\(dq", '"').replace(r"\e", "\\")
            .replace(r"\(rs", "\\").replace(r"\(aq", "'"))


def manual_examples(text: str):
    for block in re.findall(r"^\.EX\n(.*?)^\.EE\n", text, re.S | re.M):
        code = "\n".join(unescape_roff(line) for line in block.splitlines()) + "\n"
        yield ("make" if re.match(r"^[\w-]+:", code) else "sh"), code


def main() -> int:
    executable, readme_path, manual_path = sys.argv[1:4]
    executable = os.path.abspath(executable)
    with open(readme_path, encoding="utf-8") as readme:
        readme_text = readme.read()
    with open(manual_path, encoding="utf-8") as manual:
        manual_text = manual.read()

    failures = []
    ran = 0
    for kind, code, note in readme_examples(readme_text):
        if kind in ("sh", "make"):
            problem = run_example(kind, code, executable, note == "needs moon")
        elif kind == "json" and note.startswith("report: "):
            problem = check_report(note[len("report: "):], code, executable)
        else:
            continue
        ran += 1
        if problem:
            failures.append(f"README {kind} example:\n{code}\n{problem}")
    for kind, code in manual_examples(manual_text):
        ran += 1
        problem = run_example(kind, code, executable)
        if problem:
            failures.append(f"manual page example:\n{code}\n{problem}")

    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"documentation examples: {ran - len(failures)} passed, {len(failures)} failed")
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
