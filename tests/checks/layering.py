#!/usr/bin/python3
"""Fails when the sources break the layering: a folder of src/ whose file
includes a header of a folder it may not depend on, a CMake target of a
folder that links one of such a folder, or a file of the portable core that
includes anything but the C++ standard library and the core's own headers.

Usage: layering.py SRC_FOLDER
"""

import pathlib
import re
import sys

# What each top folder of src/ may use besides itself; the only place that
# says it. A header belongs to the top folder that holds it at any depth
# (src/wayland/sway/... is wayland's).
MAY_USE = {
    "core": set(),
    "linux_base": {"core"},
    "x11": {"linux_base", "core"},
    "wayland": {"linux_base", "core"},
    "linux": {"x11", "wayland", "linux_base", "core"},
    "win32": {"core"},
}

# The headers of the C++20 standard library, the C ones in their <c...> form:
# all the core may include in angle brackets.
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

SOURCE_SUFFIXES = (".h", ".cpp", ".c", ".rc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# wayland-scanner's headers, made in the build from a folder's protocols/*.xml.
GENERATED_HEADER = "{}-client-protocol.h"
TARGET = re.compile(r"^\s*add_(?:library|executable)\(\s*([A-Za-z0-9_]+)", re.MULTILINE)
LINKS = re.compile(r"^\s*target_link_libraries\(\s*([A-Za-z0-9_]+)([^)]*)\)",
                   re.MULTILINE | re.DOTALL)


def top_folder(src, path):
    return path.relative_to(src).parts[0]


def header_owners(src):
    """Each header name (and each path below its top folder) to the top
    folders that hold it."""
    owners = {}
    for top in sorted(MAY_USE):
        for path in (src / top).rglob("*"):
            names = []
            if path.suffix == ".h":
                below = path.relative_to(src / top)
                names = ["/".join(below.parts[i:]) for i in range(len(below.parts))]
            elif path.suffix == ".xml" and path.parent.name == "protocols":
                names = [GENERATED_HEADER.format(path.stem)]
            for name in names:
                owners.setdefault(name, set()).add(top)
    return owners


def include_faults(src, owners):
    for path in sorted(src.rglob("*")):
        if not path.is_file() or not path.name.endswith(SOURCE_SUFFIXES):
            continue
        top = top_folder(src, path)
        if top not in MAY_USE:
            yield f"{path}: src/{top} is in no row of the layering table"
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            bracket, name = match.groups()
            where = f"{path}:{number}: {line.strip()}"
            if bracket == "<":
                if top == "core" and name not in STANDARD:
                    yield f"{where}: the core includes only the standard library and its own headers"
                continue
            beside = (path.parent / name).resolve()
            if beside.is_file() and src.resolve() in beside.parents:
                found = {top_folder(src.resolve(), beside)}
            else:
                found = owners.get(name, set())
            if not found:
                yield f"{where}: no header of that name under {src}"
            elif len(found) > 1:
                yield f"{where}: held by {', '.join(sorted(found))}; the name must be one folder's"
            else:
                (used,) = found
                if used != top and used not in MAY_USE[top]:
                    yield f"{where}: {top} -> {used} goes against the layering"


def link_faults(src):
    """What our own targets link, each target of the folder whose
    CMakeLists.txt makes and links it."""
    folders_of = {}
    lists = sorted(src.glob("*/CMakeLists.txt"))
    for path in lists:
        for target in TARGET.findall(path.read_text(encoding="utf-8")):
            folders_of.setdefault(target, set()).add(top_folder(src, path))
    for path in lists:
        top = top_folder(src, path)
        text = path.read_text(encoding="utf-8")
        for match in LINKS.finditer(text):
            target, arguments = match.groups()
            number = text.count("\n", 0, match.start()) + 1
            for used_target in re.findall(r"[A-Za-z0-9_:]+", arguments):
                used = folders_of.get(used_target, {top})
                if top not in used and not used & MAY_USE[top]:
                    yield (f"{path}:{number}: {target} links {used_target}: "
                           f"{top} -> {'/'.join(sorted(used))} goes against the layering")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    src = pathlib.Path(sys.argv[1])
    missing = [top for top in MAY_USE if not any((src / top).glob("*.cpp"))]
    if missing:
        sys.exit(f"layering: no sources in {', '.join(f'{src}/{top}' for top in missing)}")
    found = list(include_faults(src, header_owners(src))) + list(link_faults(src))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
