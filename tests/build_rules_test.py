#!/usr/bin/env python3
"""What the presets and the CMake files decide, as CMake itself reports it.

Each configure preset's cache variables, as `cmake --preset NAME -N` resolves
them, inheritance included, and the presets of each kind, as `--list-presets`
names them, are compared with the tables below, written by hand. Then a copy
of the sources is configured in a scratch folder, with stand-ins for what a
configure looks for and this machine may lack: as the default preset; as the
static one (a stand-in mimalloc object and emulator); as the benchmark's (a
stand-in Google Benchmark); as a Debug build (a stand-in lld); and as a cross
build for a made-up processor. CMake's file API gives each one's cache and
each target's compile and link options, which are compared with the rules
below: every unit takes the project's warnings, -Werror where asked for, the
debug information and the prefix maps; the program's units build without
exceptions; the executable and the fatal-error trigger link the unwinder
in, mimalloc, lld in a Debug build, and in the static build static-PIE with
packed relocations where the linker takes them; the executable asks for its
linker's map; nothing else links so. Nothing is built.
  build_rules_test.py SOURCE_DIR CXX
"""

import copy
import json
import os
import platform
import re
import shutil
import subprocess
import sys
import tempfile

# What each configure preset sets, once inherited: {sourceDir} is the
# source folder.
CONFIGURE_PRESETS = {
    "default": {
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "MVC_WERROR": "ON",
    },
    "sanitize": {
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "CMAKE_CXX_FLAGS": "-fsanitize=address,undefined -fno-sanitize-recover=all "
                           "-fno-omit-frame-pointer -Wno-maybe-uninitialized "
                           "-D_GLIBCXX_ASSERTIONS",
        "CMAKE_EXE_LINKER_FLAGS": "-fsanitize=address,undefined",
        "MVC_WERROR": "ON",
        "MVC_WITH_MIMALLOC": "OFF",
    },
    "memcheck": {
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "MVC_MEMCHECK": "ON",
        "MVC_WERROR": "ON",
    },
    "static": {
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "MVC_MIMALLOC_OBJECT": "{sourceDir}/build/mimalloc/mimalloc.o",
        "MVC_STATIC": "ON",
        "MVC_WERROR": "ON",
    },
    "static-aarch64": {
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "CMAKE_TOOLCHAIN_FILE:FILEPATH": "{sourceDir}/cmake/toolchains/aarch64-linux-gnu.cmake",
        "MVC_MIMALLOC_OBJECT": "{sourceDir}/build/mimalloc/aarch64/mimalloc.o",
        "MVC_STATIC": "ON",
        "MVC_WERROR": "ON",
    },
    "fuzz": {
        "BUILD_TESTING": "OFF",
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "CMAKE_CXX_COMPILER": "clang++",
        "CMAKE_CXX_FLAGS": "-fsanitize=fuzzer-no-link,address,undefined "
                           "-fno-sanitize-recover=all -fno-omit-frame-pointer",
        "MVC_FUZZ": "ON",
        "MVC_WERROR": "ON",
        "MVC_WITH_MIMALLOC": "OFF",
    },
    "bench": {
        "BUILD_TESTING": "OFF",
        "CMAKE_BUILD_TYPE": "RelWithDebInfo",
        "MVC_BENCH": "ON",
        "MVC_WERROR": "ON",
    },
}
# Each build preset builds the configure preset of its name; each test
# preset tests it, with these settings.
BUILD_PRESETS = list(CONFIGURE_PRESETS)
TEST_PRESET_EXECUTION = {"noTestsAction": "error", "timeout": 120}
TEST_PRESETS = {
    "default": {"output": {"outputOnFailure": True}, "execution": TEST_PRESET_EXECUTION},
    "sanitize": {"output": {"outputOnFailure": True}, "execution": TEST_PRESET_EXECUTION},
    "static": {"output": {"outputOnFailure": True}, "execution": TEST_PRESET_EXECUTION},
    "static-aarch64": {"output": {"outputOnFailure": True}, "execution": TEST_PRESET_EXECUTION},
    "memcheck": {"output": {"outputOnFailure": True},
                 "execution": {"noTestsAction": "error", "timeout": 900},
                 "filter": {"include": {"label": "memcheck"}}},
}

# The program's own units, which build without exceptions.
PROGRAM_TARGETS = {"base", "probe", "version_check", "moon-version-check"}
# Options of one source's own, after the target's.
SOURCE_OPTIONS = {"tests/no_debug_info.cc": ["-g0"]}
# The build type's options, as CMake gives RelWithDebInfo.
BUILD_TYPE = "-O2 -g -DNDEBUG"
# A library's path, wherever the machine keeps it.
MIMALLOC = re.compile(r"/.*/libmimalloc\.so[.0-9]*")
BACKTRACE = re.compile(r"/.*/libbacktrace\.a")
IBERTY = re.compile(r"/.*/libiberty\.a")
PROGRAM_LIBRARIES = ["libversion_check.a", "probe/libprobe.a", "base/libbase.a",
                     BACKTRACE, IBERTY]
DYNAMIC_MIMALLOC = ["-Wl,--push-state,--no-as-needed", MIMALLOC, "-Wl,--pop-state"]


class Refused(Exception):
    pass


def fail(message):
    raise Refused(message)


def fragments_of(targets, name):
    return targets[name]["compileGroups"][0]["compileCommandFragments"]


def doctor_compile(name, how):
    def doctor(targets):
        fragments = fragments_of(targets, name)
        fragments[:] = how([x["fragment"] for x in fragments])
        fragments[:] = [{"fragment": x} for x in fragments]
    return doctor


def doctor_link(name, how):
    def doctor(targets):
        link = targets[name]["link"]["commandFragments"]
        link[:] = [{"fragment": x} for x in how([x["fragment"] for x in link])]
    return doctor


def without(pattern):
    return lambda fragments: [x for x in fragments if not re.search(pattern, x)]


def with_added(option):
    return lambda fragments: [*fragments, option]


# Each: what is wrong with the default build's targets, and how they are made
# so; each must be refused.
DOCTORED = [
    ("a unit without -Wconversion", doctor_compile("probe", without(r"^-Wconversion$"))),
    ("a unit without -Werror", doctor_compile("mvc_test_support", without(r"^-Werror$"))),
    ("the executable built with exceptions", doctor_compile("moon-version-check", without(r"^-fno-exceptions$"))),
    ("a test built without exceptions", doctor_compile("e2e_test", with_added("-fno-exceptions"))),
    ("a unit without the build folder's map", doctor_compile("base", without(r"build/default=\.$"))),
    ("a unit without the guards' maps", doctor_compile("version_check", without(r"^@"))),
    ("the executable without mimalloc", doctor_link("moon-version-check", without(r"libmimalloc"))),
    ("the executable without its map", doctor_link("moon-version-check", without(r"-Map="))),
    ("the fatal trigger with libgcc_s", doctor_link("fatal_trigger", without(r"^-static-libgcc$"))),
    ("a test linked as the program", doctor_link("e2e_test", with_added("-static-libgcc"))),
    ("the executable without libbacktrace", doctor_link("moon-version-check", without(r"libbacktrace"))),
]


def run(command, env, cwd):
    done = subprocess.run(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        fail(f"{' '.join(command)} failed ({done.returncode}): {done.stdout}{done.stderr}")
    return done.stdout


def preset_variables(output):
    """The variables that `cmake --preset NAME -N` lists, as NAME: value."""
    found = {}
    for line in output.splitlines():
        match = re.fullmatch(r'  ([A-Za-z_0-9]+(?::[A-Z]+)?)="(.*)"', line)
        if match:
            found[match.group(1)] = match.group(2)
    return found


def listed_presets(output):
    return re.findall(r'^  "([^"]+)"', output, re.MULTILINE)


def check_presets(source, env):
    for name, expected in CONFIGURE_PRESETS.items():
        got = preset_variables(run(["cmake", "--preset", name, "-N"], env, source))
        want = {key: value.replace("{sourceDir}", source) for key, value in expected.items()}
        if got != want:
            fail(f"preset {name} sets {got}, not {want}")
    for kind, want in (("cmake", list(CONFIGURE_PRESETS)),
                       ("cmake --build", BUILD_PRESETS), ("ctest", list(TEST_PRESETS))):
        got = listed_presets(run(kind.split() + ["--list-presets"], env, source))
        if got != want:
            fail(f"{kind} --list-presets names {got}, not {want}")
    with open(os.path.join(source, "CMakePresets.json"), encoding="utf-8") as file:
        presets = json.load(file)
    for preset in presets["buildPresets"]:
        if preset.get("configurePreset") != preset["name"] or len(preset) != 2:
            fail(f"build preset {preset} does not build its configure preset alone")
    for preset in presets["testPresets"]:
        if preset.get("configurePreset") != preset["name"]:
            fail(f"test preset {preset['name']} tests {preset.get('configurePreset')}")
        resolved = {}
        chain = [preset]
        while "inherits" in chain[-1]:
            chain.append(next(p for p in presets["testPresets"] if p["name"] == chain[-1]["inherits"]))
        for link in reversed(chain):
            for key in ("output", "execution", "filter"):
                if key in link:
                    resolved[key] = {**resolved.get(key, {}), **link[key]}
        if resolved != TEST_PRESETS[preset["name"]]:
            fail(f"test preset {preset['name']} is {resolved}, not {TEST_PRESETS[preset['name']]}")


def copy_sources(source, into):
    """The sources without any build in them."""
    def builds(folder, names):
        if os.path.samefile(folder, source):
            return [name for name in names if name in ("build", ".git")
                    or os.path.exists(os.path.join(folder, name, "CMakeCache.txt"))]
        return [name for name in names
                if os.path.exists(os.path.join(folder, name, "CMakeCache.txt"))]
    shutil.copytree(source, into, ignore=builds, symlinks=True)


def configure(source, build, env, *arguments):
    query = os.path.join(build, ".cmake", "api", "v1", "query")
    os.makedirs(query)
    for kind in ("codemodel-v2", "cache-v2"):
        open(os.path.join(query, kind), "w", encoding="utf-8").close()
    run(["cmake", *arguments], env, source)
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = sorted(name for name in os.listdir(reply) if name.startswith("index-"))[-1]
    with open(os.path.join(reply, index), encoding="utf-8") as file:
        responses = json.load(file)["reply"]

    def read(name):
        with open(os.path.join(reply, name), encoding="utf-8") as file:
            return json.load(file)
    cache = {entry["name"]: entry["value"]
             for entry in read(responses["cache-v2"]["jsonFile"])["entries"]}
    model = read(responses["codemodel-v2"]["jsonFile"])
    targets = {}
    for target in model["configurations"][0]["targets"]:
        details = read(target["jsonFile"])
        targets[details["name"]] = details
    return cache, targets


def words(fragments):
    """The link line's words, each linker option as -Xlinker gives it (GCC
    takes CMake's LINKER: as -Wl, with commas, clang as -Xlinker)."""
    said = []
    for fragment in fragments:
        if isinstance(fragment, re.Pattern):
            said.append(fragment)
            continue
        for word in fragment.split():
            if word.startswith("-Wl,"):
                for option in word[len("-Wl,"):].split(","):
                    said += ["-Xlinker", option]
            else:
                said.append(word)
    return said


def matches(got, want):
    got, want = words(got), words(want)
    return len(got) == len(want) and all(
        pattern.fullmatch(text) if isinstance(pattern, re.Pattern) else pattern == text
        for text, pattern in zip(got, want))


def shown(fragments):
    return " ".join(x.pattern if isinstance(x, re.Pattern) else x for x in fragments)


def check_compile(targets, source, build, clang, static, build_type=BUILD_TYPE, werror=True,
                  position_independent=()):
    seen = 0
    for name, target in targets.items():
        for group in target.get("compileGroups", []):
            language = group["language"]
            picture = "-fPIE" if target["type"] == "EXECUTABLE" else "-fPIC"
            own = ([picture] if static or target["type"] == "MODULE_LIBRARY"
                   or name in position_independent else [])
            want = [build_type, *own, "-Wall", "-Wextra", "-Wpedantic", "-Wconversion", "-g",
                    *(["-gdwarf-4"] if clang else []),
                    f"-ffile-prefix-map={source}=.", f"-ffile-prefix-map={build}=.",
                    f"@{build}/prefix-maps.rsp", *(["-Werror"] if werror else [])]
            if name in PROGRAM_TARGETS:
                want.append("-fno-exceptions")
            paths = [target["sources"][i]["path"] for i in group["sourceIndexes"]]
            extra = SOURCE_OPTIONS.get(paths[0], []) if len(paths) == 1 else []
            if any(path in SOURCE_OPTIONS for path in paths) and not extra:
                fail(f"{name} compiles {paths} alike, options of one's own among them")
            want_here = want + extra
            got = [x["fragment"] for x in group.get("compileCommandFragments", [])
                   if x["fragment"] and not x["fragment"].startswith("-DGTEST_")]
            # CMake gives the build type's options, and a module's -fPIC, as
            # one piece or several; where the language standard stands among
            # them is its own choice, which differs between its releases.
            got_words = " ".join(got).split()
            standards = [word for word in got_words if word.startswith("-std=")]
            if standards != (["-std=c++20"] if language == "CXX" else []):
                fail(f"{name} compiles {paths} with the standard {standards or 'of the compiler'}")
            got_words = [word for word in got_words if not word.startswith("-std=")]
            if got_words != " ".join(want_here).split():
                fail(f"{name} compiles {paths} with\n  {' '.join(got_words)}\nnot\n  {' '.join(want_here)}")
            seen += len(paths)
    for name in PROGRAM_TARGETS:
        if not targets.get(name, {}).get("compileGroups"):
            fail(f"no target {name} compiles anything")
    return seen


def link_of(target):
    return [x["fragment"] for x in target.get("link", {}).get("commandFragments", []) if x["fragment"]]


def check_links(targets, linked_like_the_program):
    """Every executable and module links exactly as the table says, or, left
    out of it, with nothing of the program's way of linking."""
    for name, want in linked_like_the_program.items():
        if name not in targets:
            fail(f"no target {name}")
        got = link_of(targets[name])
        if not matches(got, want):
            fail(f"{name} links with\n  {' '.join(got)}\nnot\n  {shown(want)}")
    program_options = re.compile(r"-static-libgcc|-static-pie|-static|-fuse-ld=.*|-Wl,-Map=.*|.*pack-relative-relocs.*|"
                                 r"-Wl,--push-state,--no-as-needed|" + MIMALLOC.pattern)
    for name, target in targets.items():
        if name in linked_like_the_program or "link" not in target:
            continue
        taken = [x for x in link_of(target) if program_options.fullmatch(x)]
        if taken:
            fail(f"{name} is linked with {taken}, which only the program's way of linking takes")
        objects = [s["path"] for s in target["sources"] if s["path"].endswith(".o")]
        if objects:
            fail(f"{name} links the objects {objects}")


def check_cache(cache, expected, what):
    for key, value in expected.items():
        if key not in cache:
            fail(f"{what}: the cache has no {key}")
        if cache[key] != value:
            fail(f"{what}: the cache's {key} is '{cache[key]}', not '{value}'")


def linker_packs_relocations(cxx, work, env):
    """Whether the compiler's linker takes -z pack-relative-relocs for a
    static-PIE without a word, asked of the compiler alone."""
    program = os.path.join(work, "probe.c")
    with open(program, "w", encoding="utf-8") as file:
        file.write("int main(void) { return 0; }\n")
    done = subprocess.run([cxx, "-x", "c", program, "-static-pie", "-fPIE",
                           "-Wl,-z,pack-relative-relocs", "-o", os.path.join(work, "probe")],
                          env=env, capture_output=True, text=True, check=False)
    return done.returncode == 0 and "warning" not in (done.stdout + done.stderr).lower()


def upstream_version(source):
    changelog = os.path.join(source, "packaging", "debian", "changelog")
    version = subprocess.run(["dpkg-parsechangelog", "-l", changelog, "-S", "Version"],
                             capture_output=True, text=True, check=True).stdout.strip()
    return re.sub(r"-[^-]*$", "", version)


def main():
    if len(sys.argv) != 3 or not all(sys.argv[1:]) or any(a.startswith("-") for a in sys.argv[1:]):
        print("usage: build_rules_test.py SOURCE_DIR CXX", file=sys.stderr)
        sys.exit(2)
    top = os.path.realpath(sys.argv[1])
    cxx = sys.argv[2]
    work = os.path.realpath(tempfile.mkdtemp())
    try:
        # Nothing of the environment's build settings (dpkg-buildflags'
        # CXXFLAGS, say) reaches these configures.
        fake_bin = os.path.join(work, "bin")
        os.makedirs(fake_bin)
        env = {"PATH": fake_bin + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               "HOME": work, "LC_ALL": "C.UTF-8", "CXX": cxx, "CC": "cc"}
        source = os.path.join(work, "source")
        copy_sources(top, source)
        check_presets(source, env)

        clang = "clang" in run([cxx, "--version"], env, work).lower()
        build = os.path.join(source, "build", "default")
        cache, targets = configure(source, build, env, "--preset", "default")
        check_cache(cache, {"CMAKE_BUILD_TYPE": "RelWithDebInfo", "MVC_WERROR": "ON",
                            "MVC_WITH_MIMALLOC": "ON", "MVC_STATIC": "OFF",
                            "MVC_MEMCHECK": "OFF", "MVC_FUZZ": "OFF", "MVC_BENCH": "OFF",
                            "MVC_MIMALLOC_OBJECT": "", "MVC_SOURCE_REPOSITORY": "",
                            "BUILD_TESTING": "ON",
                            "CMAKE_GENERATOR": "Ninja",
                            "MVC_TARGET_ARCH": platform.machine(),
                            "CMAKE_PROJECT_VERSION": upstream_version(top)}, "default")
        if not os.path.isfile(os.path.join(build, "compile_commands.json")):
            fail("the default build writes no compile_commands.json")
        default_links = {
            "moon-version-check": [BUILD_TYPE, "-static-libgcc", *DYNAMIC_MIMALLOC,
                                   f"-Wl,-Map={build}/cmd/main/moon-version-check.map",
                                   *PROGRAM_LIBRARIES],
            "fatal_trigger": [BUILD_TYPE, "-static-libgcc", *DYNAMIC_MIMALLOC,
                              "base/libbase.a", BACKTRACE, IBERTY],
        }
        units = check_compile(targets, source, build, clang, static=False)
        check_links(targets, default_links)
        for what, doctor in DOCTORED:
            doctored = copy.deepcopy(targets)
            doctor(doctored)
            try:
                check_compile(doctored, source, build, clang, static=False)
                check_links(doctored, default_links)
            except Refused:
                continue
            fail(f"targets with {what} are taken")

        # The static build, with a stand-in for mimalloc's object and for
        # the emulator that its tests run the executable under.
        row = subprocess.run([os.path.join(top, "scripts", "release", "arch"), "row"],
                             env={**env, "ARCH": platform.machine()},
                             capture_output=True, text=True, check=True).stdout.rstrip("\n").split("\t")
        emulator = os.path.join(fake_bin, row[4] + "-static")
        with open(emulator, "w", encoding="utf-8") as file:
            file.write("#!/bin/sh\nexit 0\n")
        os.chmod(emulator, 0o755)
        os.makedirs(os.path.join(source, "build", "mimalloc"))
        mimalloc_object = os.path.join(source, "build", "mimalloc", "mimalloc.o")
        run([cxx, "-x", "c", "-c", "-o", mimalloc_object, "-"], env, work)
        build = os.path.join(source, "build", "static")
        cache, targets = configure(source, build, env, "--preset", "static")
        check_cache(cache, {"MVC_STATIC": "ON", "MVC_MIMALLOC_OBJECT": mimalloc_object}, "static")
        units += check_compile(targets, source, build, clang, static=True)
        packed = ["-Wl,-z,pack-relative-relocs"] if linker_packs_relocations(cxx, work, env) else []
        static = [BUILD_TYPE, "-static-libgcc", "-static-pie", *packed]
        check_links(targets, {
            "moon-version-check": [*static, f"-Wl,-Map={build}/cmd/main/moon-version-check.map",
                                   *PROGRAM_LIBRARIES],
            "fatal_trigger": [*static, "base/libbase.a", BACKTRACE, IBERTY],
            "floor": static,
        })
        for name in ("moon-version-check", "fatal_trigger", "floor"):
            objects = [s["path"] for s in targets[name]["sources"] if s["path"].endswith(".o")]
            if objects != ["build/mimalloc/mimalloc.o"]:
                fail(f"the static {name} links the objects {objects}, not mimalloc's alone")

        # The benchmark's build, with a stand-in for Google Benchmark's
        # package: the floor linked as the dynamic program is, its static
        # twin as the static release is but with the C library's allocator,
        # and the fake moon static.
        package = os.path.join(work, "benchmark")
        os.makedirs(package)
        with open(os.path.join(package, "benchmarkConfig.cmake"), "w", encoding="utf-8") as file:
            file.write("add_library(benchmark::benchmark INTERFACE IMPORTED)\n")
        build = os.path.join(source, "build", "bench")
        cache, targets = configure(source, build, env, "--preset", "bench",
                                   f"-Dbenchmark_DIR={package}")
        check_cache(cache, {"MVC_BENCH": "ON", "BUILD_TESTING": "OFF"}, "bench")
        units += check_compile(targets, source, build, clang, static=False,
                               position_independent={"static_floor"})
        check_links(targets, {
            "moon-version-check": [BUILD_TYPE, "-static-libgcc", *DYNAMIC_MIMALLOC,
                                   f"-Wl,-Map={build}/cmd/main/moon-version-check.map",
                                   *PROGRAM_LIBRARIES],
            "floor": [BUILD_TYPE, "-static-libgcc", *DYNAMIC_MIMALLOC],
            "static_floor": [BUILD_TYPE, "-static-pie"],
            "fake_moon": [BUILD_TYPE, "-static"],
        })
        moon = targets["fake_moon"]["artifacts"][0]["path"]
        if moon != "bench/bin/moon":
            fail(f"the fake moon is {moon}, not bench/bin/moon")

        # A Debug build links the executables that list a call stack with
        # lld, where there is one (here a stand-in).
        lld = os.path.join(fake_bin, "ld.lld")
        with open(lld, "w", encoding="utf-8") as file:
            file.write("#!/bin/sh\nexit 0\n")
        os.chmod(lld, 0o755)
        build = os.path.join(source, "build", "debug")
        cache, targets = configure(source, build, env, "-S", source, "-B", build, "-G", "Ninja",
                                   "-DCMAKE_BUILD_TYPE=Debug")
        check_cache(cache, {"MVC_LLD": lld, "MVC_WERROR": "OFF"}, "Debug")
        units += check_compile(targets, source, build, clang, static=False, build_type="-g",
                               werror=False)
        check_links(targets, {
            "moon-version-check": ["-g", "-static-libgcc", "-fuse-ld=lld", *DYNAMIC_MIMALLOC,
                                   f"-Wl,-Map={build}/cmd/main/moon-version-check.map",
                                   *PROGRAM_LIBRARIES],
            "fatal_trigger": ["-g", "-static-libgcc", "-fuse-ld=lld", *DYNAMIC_MIMALLOC,
                              "base/libbase.a", BACKTRACE, IBERTY],
        })

        # A cross build names its architecture by the processor that its
        # toolchain file gives, not by the machine's; and the repository
        # that the build is told of is kept as given.
        toolchain = os.path.join(work, "made-up.cmake")
        with open(toolchain, "w", encoding="utf-8") as file:
            file.write(f"set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR mvc-made-up)\n"
                       f"set(CMAKE_CXX_COMPILER {cxx})\n")
        build = os.path.join(work, "cross")
        cache, targets = configure(source, build, env, "-S", source, "-B", build, "-G", "Ninja",
                                   f"-DCMAKE_TOOLCHAIN_FILE={toolchain}", "-DBUILD_TESTING=OFF",
                                   "-DMVC_SOURCE_REPOSITORY=https://example.invalid/a b")
        check_cache(cache, {"MVC_TARGET_ARCH": "mvc-made-up", "CMAKE_BUILD_TYPE": "RelWithDebInfo",
                            "MVC_WERROR": "OFF",
                            "MVC_SOURCE_REPOSITORY": "https://example.invalid/a b"}, "cross")
        print(f"build rules test: passed ({len(CONFIGURE_PRESETS)} presets, {units} units "
              f"in the default, static, benchmark and Debug builds, {len(DOCTORED)} doctored "
              "builds refused)")
    except Refused as fault:
        sys.exit(f"build rules test: {fault}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
