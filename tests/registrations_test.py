#!/usr/bin/env python3
"""Every test on disk is registered, as ctest itself lists the build's tests.

ctest's own list of the build's tests (`ctest --show-only=json-v1`) is
compared with the files in the source folder: each script test of tests/
is run by a test, each test program of tests/ has its cases registered, and
each fuzz target of fuzz/ replays its own committed seeds, which are there.
The end-to-end cases are registered once more with SIGCHLD ignored; in the
static build, once more on the baseline CPU under the emulator; and with
MVC_MEMCHECK, the end-to-end and fatal-error cases once more under
valgrind, labelled for the memcheck preset, with the options written below.
Every path that a test is given is there.
  registrations_test.py SOURCE_DIR BUILD_DIR
"""

import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

# The options that valgrind runs each suite with, besides its own path.
MEMCHECK_OPTIONS = {
    "e2e_test": "-q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite "
                "--soname-synonyms=somalloc=*mimalloc*",
    "fatal_test": "-q --error-exitcode=1 --leak-check=no --soname-synonyms=somalloc=*mimalloc*",
}
SCRIPT_TEST = re.compile(r".+_test\.(sh|py|cmake)")
# The script tests that only some builds run, and which, by their cache.
SOME_BUILDS = {
    "static_test.sh": lambda cache: on(cache.get("MVC_STATIC", "OFF")),
    # The package is built and checked on the machine's own architecture.
    "package_check_test.sh": lambda cache: not cache.get("CMAKE_TOOLCHAIN_FILE"),
    # The presets are configured with the machine's own compiler.
    "build_rules_test.py": lambda cache: not cache.get("CMAKE_TOOLCHAIN_FILE"),
    # The sanitizers' start-up objects and lld's map are not what the
    # release links.
    "sbom_lies_test.py": lambda cache: "-fsanitize" not in cache.get("CMAKE_CXX_FLAGS", "")
    and not (cache.get("CMAKE_BUILD_TYPE") == "Debug"
             and not cache.get("MVC_LLD", "").endswith("NOTFOUND")),
}


class Refused(Exception):
    pass


def fail(message):
    raise Refused(message)


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def cached(build):
    """The build's cache, as `cmake -N -LA` lists it."""
    listed = subprocess.run(["cmake", "-N", "-LA", build], capture_output=True, text=True,
                            check=True).stdout
    return dict(re.findall(r"^([A-Za-z_0-9]+):[A-Z]+=(.*)$", listed, re.MULTILINE))


def on(value):
    return value.upper() in ("ON", "1", "TRUE", "YES", "Y")


def program_of(test, build):
    """The test program that a test runs, under an emulator or not, by its
    path from the build folder, and the arguments after it."""
    for at, word in enumerate(test["command"]):
        if word.startswith(build + os.sep):
            return os.path.relpath(word, build), test["command"][at + 1:]
    return None, []


def check_twins(tests, build, suite, prefix, environment, labels):
    """Each case of SUITE is registered once more as PREFIX.CASE, running
    the same, with ENVIRONMENT and LABELS."""
    cases = {}
    twins = {}
    for test in tests:
        program, arguments = program_of(test, build)
        if program != f"tests/{suite}":
            continue
        filters = [a[len("--gtest_filter="):] for a in arguments if a.startswith("--gtest_filter=")]
        if len(filters) != 1:
            fail(f"{test['name']} runs {suite} with no single --gtest_filter: {arguments}")
        if test["name"] == filters[0]:
            cases[filters[0]] = test
        elif test["name"] == f"{prefix}.{filters[0]}":
            twins[filters[0]] = test
    if not cases:
        fail(f"no case of {suite} is registered")
    if sorted(twins) != sorted(cases):
        missing = sorted(set(cases) - set(twins))
        fail(f"{len(twins)} of the {len(cases)} cases of {suite} are registered as {prefix}.*; "
             f"missing: {' '.join(missing[:5])}")
    for case, twin in twins.items():
        if twin["command"] != cases[case]["command"]:
            fail(f"{twin['name']} runs {twin['command']}, not {cases[case]['command']}")
        got = properties(twin)
        if not environment(got.get("ENVIRONMENT", [])):
            fail(f"{twin['name']} has the environment {got.get('ENVIRONMENT')}")
        if got.get("LABELS", []) != labels:
            fail(f"{twin['name']} has the labels {got.get('LABELS')}, not {labels}")
    return len(twins)


def registered(build):
    """ctest's list of the tests that BUILD registers. ctest writes a log of
    every call over the build's own, which the run this test is part of is
    writing, and which is read as its verdict: so it lists a copy of the
    build's test files, which name every command and file by its whole path."""
    with tempfile.TemporaryDirectory() as listing:
        for folder, _, files in os.walk(build):
            if "CTestTestfile.cmake" in files:
                copy = os.path.join(listing, os.path.relpath(folder, build))
                os.makedirs(copy, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), copy)
        return subprocess.run(["ctest", "--test-dir", listing, "--show-only=json-v1"],
                              capture_output=True, text=True, check=True).stdout


def main():
    if len(sys.argv) != 3 or not all(sys.argv[1:]) or any(a.startswith("-") for a in sys.argv[1:]):
        print("usage: registrations_test.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        sys.exit(2)
    source, build = (os.path.realpath(a) for a in sys.argv[1:])
    listed = registered(build)
    tests = json.loads(listed)["tests"]
    cache = cached(build)
    try:
        said = check(tests, cache, source, build)
    except Refused as fault:
        sys.exit(f"registrations test: {fault}")
    # The same list, each time with one registration lost or changed, must
    # be refused.
    refused = 0
    for what, doctor in DOCTORED:
        doctored = json.loads(listed)["tests"]
        if not doctor(doctored, build):
            continue
        refused += 1
        try:
            check(doctored, cache, source, build)
        except Refused:
            continue
        sys.exit(f"registrations test: a list of tests with {what} is taken")
    said.append(f"{refused} doctored lists refused")
    print(f"registrations test: passed ({', '.join(said)})")


def check(tests, cache, source, build):
    """The list's faults, raised as Refused; what it checked, as phrases."""
    said = []

    # Every path that a test is given is there, and each script test of
    # tests/ is given to one.
    arguments = set()
    for test in tests:
        for word in test["command"]:
            if word.startswith("/") and not os.path.exists(word.split("=", 1)[0]):
                fail(f"{test['name']} is given {word}, which is not there")
            arguments.add(word)
    scripts = sorted(n for n in os.listdir(os.path.join(source, "tests")) if SCRIPT_TEST.fullmatch(n))
    for name in scripts:
        wanted = SOME_BUILDS.get(name, lambda cache: True)(cache)
        if (os.path.join(source, "tests", name) in arguments) != wanted:
            fail(f"tests/{name} is {'run by no test' if wanted else 'run'} in this build")
    said.append(f"{len(scripts)} scripts")

    # Each test program's cases are registered.
    programs = sorted(n[:-3] for n in os.listdir(os.path.join(source, "tests")) if n.endswith("_test.cc"))
    run = {program_of(test, build)[0] for test in tests}
    for name in programs:
        if f"tests/{name}" not in run:
            fail(f"no case of tests/{name}.cc is registered")
    said.append(f"{len(programs)} test programs")

    # Each fuzz target replays its own seeds, which are committed beside it.
    fuzz = os.path.join(source, "fuzz")
    targets = sorted(n[:-3] for n in os.listdir(fuzz) if n.endswith(".cc") and n != "replay_main.cc")
    corpora = sorted(os.listdir(os.path.join(fuzz, "corpus")))
    if targets != corpora:
        fail(f"the fuzz targets {targets} have the seed folders {corpora}")
    for name in targets:
        replay = [t for t in tests if t["name"] == f"seeds.{name}"]
        if len(replay) != 1:
            fail(f"fuzz/{name}.cc has {len(replay)} replays of its seeds registered")
        program, given = program_of(replay[0], build)
        seeds = os.path.join(fuzz, "corpus", name)
        if program != f"fuzz/{name}" or given != [seeds]:
            fail(f"seeds.{name} runs {replay[0]['command']}, not fuzz/{name} on {seeds}")
        if not os.listdir(seeds):
            fail(f"{seeds} holds no seed")
    said.append(f"{len(targets)} fuzz targets")

    count = check_twins(tests, build, "e2e_test", "sigchld-ignored",
                        lambda env: env == ["MVC_TEST_IGNORE_SIGCHLD=1"], [])
    said.append(f"{count} cases with SIGCHLD ignored")

    if on(cache.get("MVC_STATIC", "OFF")) and not cache.get("CMAKE_TOOLCHAIN_FILE"):
        row = subprocess.run([os.path.join(source, "scripts", "release", "arch"), "row"],
                             env={**os.environ, "ARCH": platform.machine()},
                             capture_output=True, text=True, check=True).stdout.rstrip("\n").split("\t")
        emulator, cpu = row[4], row[5]

        def on_the_baseline(env):
            if len(env) != 1 or not env[0].startswith("MVC_TEST_EMULATOR="):
                return False
            words = env[0][len("MVC_TEST_EMULATOR="):].split(" ")
            return (len(words) == 3 and os.path.isabs(words[0])
                    and os.path.basename(words[0]) in (emulator, f"{emulator}-static")
                    and words[1:] == ["-cpu", cpu])
        count = check_twins(tests, build, "e2e_test", "baseline-cpu", on_the_baseline, [])
        said.append(f"{count} cases on the {cpu} CPU")
    elif any(t["name"].startswith("baseline-cpu.") for t in tests):
        fail("a build other than the machine's own static one runs cases on the baseline CPU")

    if on(cache.get("MVC_MEMCHECK", "OFF")):
        valgrind = cache.get("MVC_VALGRIND", "")
        for suite, options in MEMCHECK_OPTIONS.items():
            want = [f"MVC_TEST_WRAPPER={valgrind} {options}"]
            count = check_twins(tests, build, suite, "memcheck", lambda env, w=want: env == w,
                                ["memcheck"])
            said.append(f"{count} cases of {suite} under valgrind")
    elif any(t["name"].startswith("memcheck.") for t in tests):
        fail("a build without MVC_MEMCHECK runs cases under valgrind")

    return said


def named(prefix):
    return lambda test: test["name"].startswith(prefix)


def script(name):
    return lambda test: any(word.endswith(f"/{name}") for word in test["command"])


def lose(wanted, every=False):
    """Loses the first test that WANTED picks, or EVERY one; False where
    there is none."""
    def doctor(tests, build):
        del build
        picked = [at for at, test in enumerate(tests) if wanted(test)]
        for at in reversed(picked if every else picked[:1]):
            del tests[at]
        return bool(picked)
    return doctor


def change(wanted, how):
    """Changes the first test that WANTED picks by HOW(test, build)."""
    def doctor(tests, build):
        picked = [test for test in tests if wanted(test)]
        if picked:
            how(picked[0], build)
        return bool(picked)
    return doctor


def set_environment(value):
    def how(test, build):
        del build
        test["properties"] = [p for p in test.get("properties", []) if p["name"] != "ENVIRONMENT"]
        if value is not None:
            test["properties"].append({"name": "ENVIRONMENT", "value": value})
    return how


def set_labels(test, build):
    del build
    test["properties"] = [p for p in test.get("properties", []) if p["name"] != "LABELS"]


def other_case(test, build):
    del build
    at = next(i for i, word in enumerate(test["command"]) if word.startswith("--gtest_filter="))
    test["command"][at] = "--gtest_filter=Other.Case"


def all_seeds(test, build):
    del build
    test["command"][-1] = os.path.dirname(test["command"][-1])


def missing_path(test, build):
    del build
    test["command"].append("/nonexistent/mvc-registrations-test")


def without_cpu(test, build):
    del build
    environment = next(p for p in test["properties"] if p["name"] == "ENVIRONMENT")
    environment["value"] = [environment["value"][0].split(" ")[0]]


# Each: what is wrong with the list, and how it is made so (False where this
# build has nothing to make so).
DOCTORED = [
    ("a script test left out", lose(script("usage_test.sh"))),
    ("a test program's cases left out", lose(lambda t: "/tests/text_test" in " ".join(t["command"]),
                                                  every=True)),
    ("a fuzz target's replay left out", lose(named("seeds.utf8_fuzz"))),
    ("a replay given the seeds of all the targets", change(named("seeds.utf8_fuzz"), all_seeds)),
    ("a path that is not there", change(script("usage_test.sh"), missing_path)),
    ("an end-to-end case without its SIGCHLD twin", lose(named("sigchld-ignored."))),
    ("a SIGCHLD twin without its environment", change(named("sigchld-ignored."), set_environment(None))),
    ("a SIGCHLD twin running another case", change(named("sigchld-ignored."), other_case)),
    ("a case without its twin on the baseline CPU", lose(named("baseline-cpu."))),
    ("a twin on the baseline CPU run on any CPU", change(named("baseline-cpu."), without_cpu)),
    ("a case without its twin under valgrind", lose(named("memcheck.EndToEnd."))),
    ("a fatal-error case without its twin under valgrind", lose(named("memcheck.FatalError."))),
    ("a twin under valgrind without its label", change(named("memcheck."), set_labels)),
    ("a twin under valgrind that leaks unseen",
     change(named("memcheck.EndToEnd."), set_environment(["MVC_TEST_WRAPPER=valgrind -q"]))),
]

if __name__ == "__main__":
    main()
