#!/usr/bin/env python3
"""Checks that every test of a build folder has a time limit of its own.

check_time_limits.py <ctest> <build folder> <name of this check's test>

A test without one runs as long as it hangs: the run never ends and never
says which test it was. Lists what CTest knows of the folder (the tests
discovered in the test programs included), names each test without a
positive TIMEOUT and exits 1 if there is any. The listing must hold this
check's own test, so that an empty or broken listing never passes.
"""

import json
import subprocess
import sys


def has_time_limit(test):
    for prop in test.get("properties", []):
        if prop["name"] == "TIMEOUT":
            return float(prop["value"]) > 0
    return False


def main():
    ctest, folder, own_name = sys.argv[1:4]
    listing = subprocess.run([ctest, "--show-only=json-v1"], cwd=folder, check=True, capture_output=True, text=True)
    tests = json.loads(listing.stdout)["tests"]
    if own_name not in (test["name"] for test in tests):
        print("the listing of %s does not hold %s" % (folder, own_name))
        return 1
    unlimited = [test["name"] for test in tests if not has_time_limit(test)]
    for name in unlimited:
        print("no time limit: " + name)
    return 1 if unlimited else 0


if __name__ == "__main__":
    sys.exit(main())
