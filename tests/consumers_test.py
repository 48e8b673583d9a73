"""Reads the report of a banner full of ill-formed UTF-8 the way strict
consumers do: Python's text-mode subprocess with json.loads, jq, and CMake's
string(JSON). Each must accept it and find the version and the text.

Usage: consumers_test.py EXECUTABLE (under MVC_TEST_EMULATOR, the emulator of
a cross build, when set)
"""

import json
import os
import shlex
import subprocess
import sys
import tempfile

# Encoded surrogates, lead bytes F5 to FF and a value above U+10FFFF, around
# a version that must still be read.
BANNER = b"\xed\xa0\x80 moon 1.2.3 \xed\xbf\xbf \xf5\x80\x80\x80 \xf4\x90\x80\x80\n"
VERSION_TEXT = "\ufffd moon 1.2.3 \ufffd \ufffd\ufffd \ufffd\ufffd"

CMAKE_SCRIPT = """
file(READ "${REPORT}" report)
string(JSON text GET "${report}" moon_version)
string(JSON major GET "${report}" semver major)
if(NOT major EQUAL 1)
  message(FATAL_ERROR "major is ${major}")
endif()
file(WRITE "${OUT}" "${text}")
"""


def main() -> int:
    executable = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as root:
        moon = os.path.join(root, "moon")
        with open(os.path.join(root, "banner"), "wb") as banner:
            banner.write(BANNER)
        with open(moon, "w", encoding="ascii") as script:
            script.write(f"#!/bin/sh\nexec /bin/cat '{root}/banner'\n")
        os.chmod(moon, 0o755)
        env = {"PATH": root}

        # Strict decoding: any byte that is not UTF-8 raises here.
        emulator = shlex.split(os.environ.get("MVC_TEST_EMULATOR", ""))
        run = subprocess.run(emulator + [executable], env=env, capture_output=True,
                             text=True, encoding="utf-8", check=False)
        report = json.loads(run.stdout)
        if run.returncode != 0 or run.stderr or report["moon_version"] != VERSION_TEXT:
            failures.append(f"python: status {run.returncode}, {report!r}, {run.stderr!r}")

        path = os.path.join(root, "report.json")
        with open(path, "w", encoding="utf-8") as out:
            out.write(run.stdout)

        jq = subprocess.run(["jq", "-e", "-r", "select(.semver.patch == 3) | .moon_version", path],
                            capture_output=True, check=False)
        if jq.returncode != 0 or jq.stdout.decode("utf-8") != VERSION_TEXT + "\n":
            failures.append(f"jq: status {jq.returncode}, {jq.stdout!r}, {jq.stderr!r}")

        script_path = os.path.join(root, "read.cmake")
        with open(script_path, "w", encoding="ascii") as script:
            script.write(CMAKE_SCRIPT)
        text_path = os.path.join(root, "text")
        cmake = subprocess.run(["cmake", f"-DREPORT={path}", f"-DOUT={text_path}", "-P", script_path],
                               capture_output=True, text=True, check=False)
        text = ""
        if os.path.exists(text_path):
            with open(text_path, encoding="utf-8") as got:
                text = got.read()
        if cmake.returncode != 0 or text != VERSION_TEXT:
            failures.append(f"cmake: status {cmake.returncode}, {text!r}, {cmake.stderr}")

    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"report consumers: {3 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
