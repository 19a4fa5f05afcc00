#!/usr/bin/python3
"""Fails when a file of the portable core includes anything but the C++
standard library and the core's own headers.

Usage: core_includes.py CORE_FOLDER
"""

import pathlib
import re
import sys

# The headers of the C++20 standard library, the C ones in their <c...> form.
STANDARD = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
concepts condition_variable coroutine deque exception execution filesystem format
forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
istream iterator latch limits list locale map memory memory_resource mutex new numbers
numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal
cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
""".split())

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def violations(core):
    headers = {path.name for path in core.glob("*.h")}
    for path in sorted(core.iterdir()):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            allowed = name in STANDARD if bracket == "<" else name in headers
            if not allowed:
                yield f"{path}:{number}: {line.strip()}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    core = pathlib.Path(sys.argv[1])
    if not any(core.glob("*.cpp")):
        sys.exit(f"core_includes: no sources in {core}")
    found = list(violations(core))
    for line in found:
        print(f"{line}: the core includes only the standard library and its own headers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
