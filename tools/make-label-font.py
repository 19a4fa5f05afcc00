#!/usr/bin/python3
"""Makes the face the programs carry for their label: Noto Sans CJK SC
(Debian package fonts-noto-cjk, SIL Open Font License 1.1) cut down to the
label's characters and what the interval box may show (printable ASCII and
the full-width forms the box's parser folds), renamed, as OFL asks of a
modified font, and its licence written beside it.

  tools/make-label-font.py resources/label_font/label_font.otf

writes that file and label_font.LICENSE.txt next to it. Needs python3-fonttools.
The label's text is read from src/core/main_window.h, so that the face has
exactly the characters it shows.
"""
import pathlib
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
SOURCE_FAMILY = "Noto Sans CJK SC"
DEBIAN_COPYRIGHT = "/usr/share/doc/fonts-noto-cjk/copyright"
FAMILY = "BanMacro Label"
ROOT = pathlib.Path(__file__).resolve().parent.parent
MAIN_WINDOW = ROOT / "src" / "core" / "main_window.h"


def label_characters():
    """The characters of kInstructionText, a C string of GBK bytes."""
    source = MAIN_WINDOW.read_text(encoding="utf-8")
    body = re.search(r"kInstructionText =(.*?);", source, re.S).group(1)
    text = bytearray()
    for literal in re.findall(r'"((?:[^"\\]|\\.)*)"', body):
        text += re.sub(rb"\\x([0-9A-Fa-f]{2})", lambda m: bytes([int(m.group(1), 16)]),
                       literal.encode("ascii"))
    return set(bytes(text).decode("gbk")) - {"\r", "\n"}


def box_characters():
    """What a user types into the interval box: ASCII, full-width digits,
    signs and letters, the ideographic space."""
    return {chr(c) for c in range(0x20, 0x7F)} | {chr(c) for c in range(0xFF01, 0xFF5F)} | {"\u3000"}


def source_font():
    for font in TTCollection(SOURCE).fonts:
        if font["name"].getDebugName(1) == SOURCE_FAMILY:
            return font
    raise SystemExit(f"{SOURCE} has no {SOURCE_FAMILY}: install fonts-noto-cjk")


def rename(font):
    """The family and its full and PostScript names as FAMILY, everywhere the
    name table says them; the copyright and licence records stay."""
    names = {1: FAMILY, 2: "Regular", 3: f"{FAMILY.replace(' ', '')}-Regular",
             4: FAMILY, 6: f"{FAMILY.replace(' ', '')}-Regular", 16: FAMILY, 17: "Regular"}
    table = font["name"]
    table.names = [n for n in table.names if n.nameID not in names]
    for name_id, value in names.items():
        table.setName(value, name_id, 3, 1, 0x409)
        table.setName(value, name_id, 1, 0, 0)
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [names[6]]
        top = cff.topDictIndex[0]
        for key in ("FullName", "FamilyName"):
            if hasattr(top, key):
                setattr(top, key, FAMILY)


def licence_text(font):
    """The font's own copyright and licence records, then OFL 1.1 as Debian
    ships it."""
    name = font["name"]
    lines = [f"{FAMILY} is a subset of {SOURCE_FAMILY}, renamed, made by tools/make-label-font.py.",
             ""]
    for name_id in (0, 13, 14):
        record = name.getDebugName(name_id)
        if record:
            lines += [record, ""]
    copyright_file = pathlib.Path(DEBIAN_COPYRIGHT).read_text(encoding="utf-8")
    stanza = copyright_file.split("\nLicense: SIL-1.1\n", 2)[-1].split("\nLicense: ", 1)[0]
    for line in stanza.splitlines():
        line = line[1:] if line.startswith(" ") else line
        lines.append("" if line == "." else line)
    return "\n".join(lines).rstrip() + "\n"


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    output = pathlib.Path(sys.argv[1])
    font = source_font()
    licence = licence_text(font)
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = True
    options.desubroutinize = False
    subsetter = subset.Subsetter(options)
    characters = label_characters() | box_characters()
    subsetter.populate(unicodes=[ord(c) for c in characters])
    subsetter.subset(font)
    rename(font)
    font.save(output)
    output.with_suffix(".LICENSE.txt").write_text(licence, encoding="utf-8")
    print(f"{output}: {len(characters)} characters, {output.stat().st_size} bytes")


if __name__ == "__main__":
    main()
