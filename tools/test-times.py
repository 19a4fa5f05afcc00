#!/usr/bin/python3
"""Writes BUILD/test-times.txt from the JUnit file the last test run of that
build wrote (BUILD/test-results.xml, which the test presets name): each
test's wall time, slowest first, with its outcome.

Usage: tools/test-times.py BUILD_FOLDER
"""

import pathlib
import sys
import xml.etree.ElementTree as ElementTree


def rows(results):
    for case in ElementTree.parse(results).getroot().iter("testcase"):
        status = {"run": "passed", "fail": "failed"}.get(case.get("status"), case.get("status"))
        if case.find("failure") is not None:
            status = "failed"
        yield float(case.get("time", 0)), status, case.get("name")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    build = pathlib.Path(sys.argv[1])
    results = build / "test-results.xml"
    if not results.is_file():
        sys.exit(f"test-times: no {results}: run the tests with the build's test preset")
    found = sorted(rows(results), key=lambda row: -row[0])
    lines = [f"{seconds:9.2f} s  {status:7}  {name}" for seconds, status, name in found]
    total = sum(seconds for seconds, _, _ in found)
    lines.append(f"{total:9.2f} s  in all, {len(found)} tests (the run's wall time is less: "
                 "they run in parallel)")
    (build / "test-times.txt").write_text("\n".join(lines) + "\n")
    print(f"test-times: {build / 'test-times.txt'}; the slowest:")
    print("\n".join(lines[:5]))


if __name__ == "__main__":
    main()
