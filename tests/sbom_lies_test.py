"""Feeds check-sbom bills of the build's own link that each tell one lie,
some written as text that JSON readers may read two ways, and some that
are no bill of this project's shape at all: each must be refused with
status 1 and one line that says what is wrong (the words given here),
never a traceback. The true bill must pass first, or the refusals would
prove nothing.

Usage: sbom_lies_test.py SOURCE_DIR BUILD_DIR
"""

import copy
import json
import os
import subprocess
import sys
import tempfile

EPOCH = "1700000000"


def component(bom, name):
    return next(c for c in bom["components"] if c["name"] == name)


def project(bom):
    return bom["metadata"]["component"]


def set_purl_part(bom, name, old, new):
    entry = component(bom, name)
    assert old in entry["purl"], (old, entry["purl"])
    entry["purl"] = entry["purl"].replace(old, new)


def glibc_purl_version(bom):
    entry = component(bom, "glibc")
    entry["purl"] = entry["purl"].replace("@", "@1%3A", 1)


def glibc_purl_package(bom):
    package = next(p["value"] for p in component(bom, "glibc")["properties"]
                   if p["name"] == "debian:package")
    set_purl_part(bom, "glibc", f"/{package}@", "/libc6@")


def glibc_purl_distro(bom):
    entry = component(bom, "glibc")
    entry["purl"] = entry["purl"].split("&distro=")[0] + "&distro=debian-11"


def glibc_purl_arch(bom):
    entry = component(bom, "glibc")
    arch = entry["purl"].split("arch=")[1].split("&")[0]
    entry["purl"] = entry["purl"].replace(f"arch={arch}", "arch=i386")


def glibc_purl_arch_all(bom):
    # A cross toolchain's glibc is a package for all architectures: there
    # the lie names it for one.
    entry = component(bom, "glibc")
    arch = entry["purl"].split("arch=")[1].split("&")[0]
    entry["purl"] = entry["purl"].replace(f"arch={arch}", "arch=all" if arch != "all" else "arch=arm64")


def glibc_version_and_purl(bom):
    entry = component(bom, "glibc")
    entry["purl"] = entry["purl"].replace("@", "@1%3A", 1)
    entry["version"] = "1:" + entry["version"]


def other_supplier(bom):
    component(bom, "glibc")["supplier"] = {"name": "Someone Else"}


def project_version(bom):
    project(bom)["version"] = "9.9.9"


def project_purl(bom):
    project(bom)["purl"] = "pkg:generic/moon-version-check@9.9.9"


def project_licence(bom):
    project(bom)["licenses"] = [{"expression": "Apache-2.0"}]


def second_hash(bom):
    project(bom)["hashes"].append({"alg": "SHA-256", "content": "0" * 64})


def other_hash_alg(bom):
    project(bom)["hashes"].append({"alg": "SHA-512", "content": "0" * 128})


def wrong_hash(bom):
    project(bom)["hashes"] = [{"alg": "SHA-256", "content": "0" * 64}]


def spec_1_4(bom):
    bom["specVersion"] = "1.4"


def unlisted_dependency(bom):
    bom["dependencies"][0]["dependsOn"].append("ghost@nowhere")


def unlisted_dependency_ref(bom):
    bom["dependencies"].append({"ref": "ghost@nowhere"})


def listed_twice(bom):
    first = copy.deepcopy(component(bom, "glibc"))
    first["licenses"] = [{"expression": "MIT"}]
    bom["components"].insert(0, first)


def listed_twice_other_ref(bom):
    first = copy.deepcopy(component(bom, "glibc"))
    first["licenses"] = [{"expression": "MIT"}]
    first["bom-ref"] = "glibc-again"
    bom["components"].insert(0, first)


def licence_object(bom):
    component(bom, "glibc")["licenses"] = [{"license": {"id": "LGPL-2.1-or-later"}}]


def licence_changed(bom):
    component(bom, "glibc")["licenses"] = [{"expression": "MIT"}]


def component_dropped(bom):
    dropped = bom["components"].pop(0)
    bom["dependencies"] = [d for d in bom["dependencies"] if d["ref"] != dropped["bom-ref"]]
    bom["dependencies"][0]["dependsOn"].remove(dropped["bom-ref"])


def description(bom):
    component(bom, "glibc")["description"] = "glibc as linked in: libc.a"


def serial(bom):
    bom["serialNumber"] = "urn:uuid:00000000-0000-4000-8000-000000000000"


def local_time(bom):
    bom["metadata"]["timestamp"] = "2023-11-14T23:13:20+01:00"


def other_time(bom):
    bom["metadata"]["timestamp"] = "2030-01-01T00:00:00Z"


def a_second_later(bom):
    bom["metadata"]["timestamp"] = "2023-11-14T22:13:21Z"


def commit(bom):
    facts = project(bom).setdefault("properties", [])
    facts[:] = [{"name": "vcs:commit", "value": "0" * 40}] + [p for p in facts if p["name"] != "vcs:commit"]


def purl_dropped(bom):
    del component(bom, "glibc")["purl"]


def source_version(bom):
    for prop in component(bom, "glibc")["properties"]:
        if prop["name"] == "debian:source-version":
            prop["value"] = "0.0-0"


def dependency_dropped(bom):
    bom["dependencies"][0]["dependsOn"].pop()


def components_not_a_list(bom):
    bom["components"] = {"glibc": component(bom, "glibc")}


def components_of_strings(bom):
    bom["components"] = ["glibc"]


def no_metadata(bom):
    del bom["metadata"]


# Each lie, the words that the refusal must hold (each of them, for a
# tuple).
LIES = [
    (glibc_purl_version, "as the package URL of libc6-dev"),
    (glibc_purl_package, "as the package URL of libc6-dev"),
    (glibc_purl_distro, "release as debian-11, not this system's"),
    (glibc_purl_arch, "i386"),
    (glibc_purl_arch_all, "libc6-dev"),
    (glibc_version_and_purl, "dpkg reports"),
    (other_supplier, "supplier as {\"name\": \"Someone Else\"}, not Debian"),
    (project_version, "project's version as \"9.9.9\"; the build has"),
    (project_purl, "project's purl as \"pkg:generic/moon-version-check@9.9.9\"; the build has"),
    (project_licence, "project's licenses as [{\"expression\": \"Apache-2.0\"}]; the build has"),
    (second_hash, "not its one SHA-256"),
    (other_hash_alg, "not its one SHA-256"),
    (wrong_hash, "not its one SHA-256"),
    (spec_1_4, "is CycloneDX 1.4, not 1.6"),
    (unlisted_dependency, "names a dependency on ghost@nowhere"),
    (unlisted_dependency_ref, "names a dependency on ghost@nowhere"),
    (listed_twice, ("lists the component glibc@libc6-dev", " twice")),
    (listed_twice_other_ref, ("lists glibc of libc6-dev", " twice")),
    (licence_object, "is not shaped as this project's bills are"),
    (licence_changed, "the link took"),
    (component_dropped, "the link took"),
    (description, "the link took"),
    (serial, "serialNumber"),
    (local_time, "not a UTC time to the second"),
    (other_time, "is dated 2030-01-01T00:00:00Z, not 2023-11-14T22:13:20Z"),
    (a_second_later, "is dated 2023-11-14T22:13:21Z, not 2023-11-14T22:13:20Z"),
    (commit, "$.metadata.component.properties"),
    (purl_dropped, "names None as a package URL"),
    (source_version, "dpkg reports"),
    (dependency_dropped, "dependsOn"),
    (components_not_a_list, "CycloneDX 1.6"),
    (components_of_strings, "CycloneDX 1.6"),
    (no_metadata, "is not shaped as this project's bills are"),
]

# Documents that are not bills, as text.
NOT_BILLS = [
    ("not JSON", "{ no", "not a JSON document"),
    ("a list", "[]", "CycloneDX 1.6"),
    ("a number", "7", "CycloneDX 1.6"),
    ("nested deep", "[" * 100000 + "]" * 100000, "not a JSON document: nests deeper"),
    ("a number of 5,000 digits", "1" + "0" * 4999, "not a JSON document: holds a number of more than 4300 digits"),
    ("not a number", "NaN", "not a JSON document: holds NaN"),
]


def key_twice(text):
    """The bill's serial number given twice, the true one last, which is the
    one that Python's reader keeps and another reader may not."""
    return text.replace("{", '{"serialNumber": "urn:uuid:00000000-0000-4000-8000-000000000000", ', 1)


def component_name_twice(text):
    return text.replace('"name": "glibc"', '"name": "musl", "name": "glibc"', 1)


def nested_deep_inside(text):
    return text.replace('"bomFormat": "CycloneDX"', '"bomFormat": ' + "[" * 100000 + "]" * 100000, 1)


def nested_as_deep_as_read(text):
    return text.replace('"bomFormat": "CycloneDX"', '"bomFormat": ' + "[" * 900 + "]" * 900, 1)


def version_of_5000_digits(text):
    return text.replace('"version": 1,', '"version": 1' + "0" * 4999 + ",", 1)


def version_as_infinity(text):
    return text.replace('"version": 1,', '"version": Infinity,', 1)


# The true bill's text changed, and the words of its refusal.
TEXT_LIES = [
    (key_twice, 'holds the key "serialNumber" twice in one object'),
    (component_name_twice, 'holds the key "name" twice in one object'),
    (nested_deep_inside, "not a JSON document: nests deeper"),
    (nested_as_deep_as_read, "nests deeper than this project's bills do"),
    (version_of_5000_digits, "not a JSON document: holds a number of more than 4300 digits"),
    (version_as_infinity, "not a JSON document: holds Infinity"),
]


def main():
    if len(sys.argv) != 3:
        print("usage: sbom_lies_test.py SOURCE_DIR BUILD_DIR", file=sys.stderr)
        return 2
    scripts = os.path.join(sys.argv[1], "scripts", "notices")
    build_dir = sys.argv[2]
    executable = os.path.join(build_dir, "cmd/main/moon-version-check")
    with tempfile.TemporaryDirectory() as work:
        return run(scripts, build_dir, executable, work)


def run(scripts, build_dir, executable, work):
    listed = os.path.join(work, "components.json")
    with open(listed, "w", encoding="utf-8") as out:
        subprocess.run([os.path.join(scripts, "linked-components"), build_dir], stdout=out, check=True)
    true_bill = subprocess.run([os.path.join(scripts, "write-sbom"), build_dir, listed],
                               capture_output=True, text=True, check=True,
                               env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH)).stdout
    bom = json.loads(true_bill)
    names = [c["name"] for c in bom["components"]]
    if "glibc" not in names:
        print(f"the link of {build_dir} took no glibc member to lie about: {names}")
        return 1

    def refusal(text, map_path=None):
        path = os.path.join(work, "bill.json")
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        done = subprocess.run([os.path.join(scripts, "check-sbom"), path, executable, build_dir]
                              + ([map_path] if map_path else []),
                              capture_output=True, text=True, check=False,
                              env=dict(os.environ, SOURCE_DATE_EPOCH=EPOCH))
        return done.returncode, done.stderr

    status, said = refusal(true_bill)
    if status != 0:
        print(f"check-sbom refuses the true bill: {said}")
        return 1
    cases = []
    for lie, words in LIES:
        changed = copy.deepcopy(bom)
        lie(changed)
        cases.append((lie.__name__, json.dumps(changed, indent=2), words, None))
    for lie, words in TEXT_LIES:
        changed = lie(true_bill)
        assert changed != true_bill, lie.__name__
        cases.append((lie.__name__, changed, words, None))
    cases.extend((name, text, words, None) for name, text, words in NOT_BILLS)
    # A bill of nothing, against a link that took nothing of another
    # project, agrees with it and proves nothing.
    own_map = os.path.join(work, "own.map")
    with open(own_map, "w", encoding="utf-8") as out:
        out.write("Archive member included to satisfy reference by file (symbol)\n\n"
                  "libversion_check.a(version_check.cc.o)\n"
                  "                              main.cc.o (mvc::detect())\n\n")
    empty = copy.deepcopy(bom)
    empty["components"] = []
    empty["dependencies"] = [{"ref": "moon-version-check", "dependsOn": []}]
    cases.append(("link_of_nothing", json.dumps(empty, indent=2),
                  "the link it is compared with took no code of another project", own_map))
    failed = 0
    # Where the link cannot be read, the true bill proves nothing either;
    # linked-components says why, and check-sbom what it could not do.
    status, said = refusal(true_bill, os.path.join(work, "no.map"))
    if status != 1 or not said.splitlines() or \
            not said.splitlines()[-1].startswith(f"check-sbom: cannot tell what the link of {build_dir} took"):
        failed += 1
        print(f"FAIL unreadable_link: status {status}, said: {said}")
    else:
        print(f"ok unreadable_link: {said.splitlines()[-1]}")
    for name, text, words, map_path in cases:
        status, said = refusal(text, map_path)
        lines = said.splitlines()
        words = (words,) if isinstance(words, str) else words
        if status != 1 or len(lines) != 1 or not lines[0].startswith("check-sbom: ") \
                or any(w not in lines[0] for w in words):
            failed += 1
            print(f"FAIL {name}: status {status}, expected 1 and one line with '{words}': {said}")
        else:
            print(f"ok {name}: {lines[0]}")
    print(f"{len(cases) + 1 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
