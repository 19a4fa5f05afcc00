#!/usr/bin/env python3
"""banmacro.exe's window under Wine with no font mapping, on machines whose
only CJK font is one of Noto Sans CJK, WenQuanYi Zen Hei, WenQuanYi Micro Hei
and Droid Sans Fallback, with every one of those and AR PL UKai and UMing, and
with none (DejaVu Sans for Latin in each), each in a Chinese and an English
locale: every line of the label read from a screenshot
(main_window_FONT_LOCALE.png in E2E_ARTIFACTS), as the tests with the mapped
prefix read it, each character compared with the same character drawn by the
label's face outside Wine, and the face the one the case calls for: the best
installed face that draws every character whole, else the program's own.

Each font gets a copy of a bare prefix (tools/wine-prefix --bare, in
E2E_BARE_WINE_PREFIX) and a fontconfig file of its own (FONTCONFIG_FILE):
Wine records every font it has seen once in its prefix, so a prefix shared
between fonts would show the later runs the earlier fonts too. The runs share
one Xvfb.

Needs what test_windows_program needs, and E2E_BARE_WINE_PREFIX; CTest sets them.
"""
import os
import pathlib
import subprocess
import unittest

from harness import settings
from harness.wine_session import WineSession, clone_prefix
from harness.xvfb import Xvfb
from test_windows_program import MacroCase, decode

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
NOTO = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
NOTO_SERIF = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
ZEN_HEI = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
MICRO_HEI = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
DROID = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
UKAI = "/usr/share/fonts/truetype/arphic/ukai.ttc"
UMING = "/usr/share/fonts/truetype/arphic/uming.ttc"
CARRIED = "BanMacro Label"
# A name for the files, the families fontconfig may show (the start of their
# names), the CJK font files, and the face the label must take in the
# Chinese and the English locale. Zen Hei draws strokes dropped at the
# label's sizes, Droid has no Latin: the program's own face then.
FONTS = [
    ("noto", ["Noto Sans"], [NOTO], ("Noto Sans Mono CJK SC",) * 2),
    ("zenhei", ["WenQuanYi Zen Hei"], [ZEN_HEI], (CARRIED,) * 2),
    ("microhei", ["WenQuanYi Micro Hei"], [MICRO_HEI],
     ("文泉驿等宽微米黑", "WenQuanYi Micro Hei Mono")),
    ("droid", ["Droid Sans"], [DROID], (CARRIED,) * 2),
    ("all", ["Noto", "WenQuanYi", "Droid", "AR PL"],
     [NOTO, NOTO_SERIF, ZEN_HEI, MICRO_HEI, DROID, UKAI, UMING], ("Noto Sans Mono CJK SC",) * 2),
    ("none", [], [], (CARRIED,) * 2),
]
PACKAGES = {NOTO: "fonts-noto-cjk", NOTO_SERIF: "fonts-noto-cjk", ZEN_HEI: "fonts-wqy-zenhei",
            MICRO_HEI: "fonts-wqy-microhei", DROID: "fonts-droid-fallback",
            UKAI: "fonts-arphic-ukai", UMING: "fonts-arphic-uming", LATIN: "fonts-dejavu-core"}
BARE_PREFIX = os.environ.get("E2E_BARE_WINE_PREFIX", "")


def fontconfig_with(folder, font_files):
    """A fontconfig file that knows only `font_files`."""
    fonts = pathlib.Path(folder, "fonts")
    fonts.mkdir(parents=True, exist_ok=True)
    for path in font_files:
        link = fonts / pathlib.Path(path).name
        if not link.exists():
            link.symlink_to(path)
    config = pathlib.Path(folder, "fonts.conf")
    config.write_text(f"""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>{fonts}</dir>
  <cachedir>{folder}/cache</cachedir>
</fontconfig>
""")
    return str(config)


def setUpModule():
    missing = [f"{path} (Debian package {package})" for path, package in PACKAGES.items()
               if not os.path.isfile(path)]
    if missing:
        raise RuntimeError("missing fonts: " + ", ".join(missing) +
                           "; run tools/install-deps windows")
    if not BARE_PREFIX:
        raise RuntimeError("no bare Wine prefix: E2E_BARE_WINE_PREFIX is not set")
    FontTest.display = unittest.enterModuleContext(Xvfb(1024, 768)).display


class FontTest(MacroCase):
    """Each font in each locale, in a session of its own on the module's display."""

    display = None

    def setUp(self):
        """Nothing yet: each run starts its own session and macro (run)."""

    def prepare(self, name, families, paths):
        """The case's fontconfig file and its own fresh copy of the bare prefix."""
        folder = settings.ARTIFACTS / "fonts" / name
        config = fontconfig_with(folder, [LATIN] + paths)
        # The premise: fontconfig shows these CJK fonts and the Latin one, no other.
        known = set(subprocess.run(["fc-list", "-f", "%{family[0]}\\n"], capture_output=True,
                                   text=True, check=True, timeout=120,
                                   env={**os.environ, "FONTCONFIG_FILE": config})
                    .stdout.split("\n")) - {""}
        self.assertIn("DejaVu Sans", known)
        self.assertTrue(all(f.startswith("DejaVu Sans") or
                            any(f.startswith(family) for family in families)
                            for f in known), known)
        return clone_prefix(BARE_PREFIX, str(folder / "wineprefix")), config

    def run_in(self, prefix, config, name, chinese, face, dpi=96):
        locale = "chinese" if chinese else "english"
        with WineSession(prefix=prefix, chinese=chinese, display=self.display,
                         env={"FONTCONFIG_FILE": config}) as session:
            if dpi != 96:
                session.run_windows(["reg", "add", r"HKCU\Control Panel\Desktop", "/v",
                                     "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])
                subprocess.run(["wineserver", "-w"], env=session.env, timeout=60)
            self.session = session
            super().setUp()
            try:
                chosen = self.recorder.reply(f"labelfont {dpi}")
                window, _ = self.inspect()
                figures = self.check_label(window, f"main_window_{name}_{locale}_{dpi}.png", dpi)
                print(f"figure: {name}, {locale}, {dpi} DPI: the label in {decode(chosen['face'])} at "
                      f"{chosen['pixels']} px, lines {chosen['pitch']} px apart, spaces "
                      f"{chosen['space']} px", flush=True)
                self.assertEqual(decode(chosen["face"]), face)
                # What the recorder's process chooses is what the macro drew.
                self.assertAlmostEqual(figures["pitch"], int(chosen["pitch"]), delta=0.5)
            finally:
                self.doCleanups()

    def test_every_character_shows_whole_and_line_9_leaves_the_edit_box_its_gap(self):
        for name, families, paths, faces in FONTS:
            for chinese, face in zip((True, False), faces):
                with self.subTest(fonts=name, chinese=chinese):
                    # A prefix for each run: the locale's first run records
                    # the fonts it sees under its names.
                    prefix, config = self.prepare(name, families, paths)
                    self.run_in(prefix, config, name, chinese, face)

    def test_at_150_percent_the_characters_show_whole_at_their_size(self):
        # At 18 px Zen Hei draws its strokes whole; Droid still has no Latin.
        faces = {"zenhei": "文泉驿等宽正黑", "droid": CARRIED, "none": CARRIED}
        for name, families, paths, _ in FONTS:
            if name in faces:
                with self.subTest(fonts=name):
                    prefix, config = self.prepare(name, families, paths)
                    self.run_in(prefix, config, name, True, faces[name], dpi=144)


if __name__ == "__main__":
    unittest.main()
