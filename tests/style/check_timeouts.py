#!/usr/bin/env python3
"""Fails when a test registered in a build tree could run without an end.

Usage: check_timeouts.py CTEST BUILD_DIR

Every test needs a TIMEOUT of its own; a GoogleTest case also needs
ORVANE_TEST_TIMEOUT set to it, which arms the watchdog inside the test
executable. A label in capitals (TIMEOUT, ENVIRONMENT...) is a property name
that a list shifted into the labels. An executable that is not built yet
registers no cases to check: those are counted, not failed.
"""
import json
import subprocess
import sys


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def faults(test):
    props = properties(test)
    timeout = props.get("TIMEOUT", 0)
    found = []
    if timeout <= 0:
        found.append("no TIMEOUT")
    if any(arg.startswith("--gtest_filter=") for arg in test.get("command", [])):
        wanted = "ORVANE_TEST_TIMEOUT=%d" % timeout
        if timeout > 0 and wanted not in props.get("ENVIRONMENT", []):
            found.append("no %s in ENVIRONMENT, so no watchdog" % wanted)
    for label in props.get("LABELS", []):
        if label.isupper():
            found.append("a label named %s" % label)
    return found


def main(ctest, build_dir):
    listing = subprocess.run([ctest, "-N", "--show-only=json-v1"], cwd=build_dir, check=True,
                             capture_output=True, text=True)
    tests = json.loads(listing.stdout)["tests"]
    unbuilt = [t["name"] for t in tests if t["name"].endswith("_NOT_BUILT")]
    checked = [t for t in tests if t["name"] not in unbuilt]
    failures = [(t["name"], f) for t in checked for f in faults(t)]
    for name, fault in failures:
        print("%s: %s" % (name, fault), file=sys.stderr)
    print("%d tests checked, %d without a sound timeout" % (len(checked), len({n for n, _ in failures})))
    if unbuilt:
        print("not built, so not checked: " + ", ".join(n[: -len("_NOT_BUILT")] for n in unbuilt))
    if not checked:
        print("no test registered in " + build_dir, file=sys.stderr)
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
