#!/usr/bin/env python3
"""banmacro.exe's window under Wine with no font mapping, on machines whose
only CJK font is one of Noto Sans CJK, WenQuanYi Zen Hei and WenQuanYi Micro
Hei (and DejaVu Sans for Latin), each in a Chinese and an English locale: every
line of the label read from a screenshot (main_window_FONT_LOCALE.png in
E2E_ARTIFACTS), as the tests with the mapped prefix read it, and its Chinese
glyphs drawn, not empty boxes.

Each font gets a copy of a bare prefix (tools/wine-prefix --bare, in
E2E_BARE_WINE_PREFIX) and a fontconfig file of its own (FONTCONFIG_FILE):
Wine records every font it has seen once in its prefix, so a prefix shared
between fonts would show the later runs the earlier fonts too. The six runs
share one Xvfb.

With no CJK font at all, the program says so on Wine's debug channel.

Needs what test_windows_program needs, and E2E_BARE_WINE_PREFIX; CTest sets them.
"""
import os
import pathlib
import subprocess
import time
import unittest

from harness import processes, settings
from harness.wine_session import WineSession, clone_prefix
from harness.xvfb import Xvfb
from test_windows_program import MacroCase, decode

LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONTS = [  # a name for the files, the family (the start of its names), its file
    ("noto", "Noto Sans CJK", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"),
    ("zenhei", "WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"),
    ("microhei", "WenQuanYi Micro Hei", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"),
]
PACKAGES = {"noto": "fonts-noto-cjk", "zenhei": "fonts-wqy-zenhei",
            "microhei": "fonts-wqy-microhei", "latin": "fonts-dejavu-core"}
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
    missing = [f"{path} (Debian package {PACKAGES[name]})"
               for name, path in [(n, p) for n, _, p in FONTS] + [("latin", LATIN)]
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

    def prepare(self, name, family, path):
        """The font's fontconfig file and its own fresh copy of the bare prefix."""
        folder = settings.ARTIFACTS / "fonts" / name
        config = fontconfig_with(folder, [LATIN, path])
        # The premise: fontconfig shows this CJK font and the Latin one, no other.
        known = set(subprocess.run(["fc-list", "-f", "%{family[0]}\\n"], capture_output=True,
                                   text=True, check=True, timeout=120,
                                   env={**os.environ, "FONTCONFIG_FILE": config})
                    .stdout.split("\n")) - {""}
        self.assertIn("DejaVu Sans", known)
        self.assertTrue(all(f == "DejaVu Sans" or f.startswith(family.split()[0])
                            for f in known), known)
        return clone_prefix(BARE_PREFIX, str(folder / "wineprefix")), config

    def run_in(self, prefix, config, name, family, chinese):
        locale = "chinese" if chinese else "english"
        with WineSession(prefix=prefix, chinese=chinese, display=self.display,
                         env={"FONTCONFIG_FILE": config}) as session:
            self.session = session
            super().setUp()
            try:
                chosen = self.recorder.reply("labelfont")
                window, _ = self.inspect()
                figures = self.check_label(window, f"main_window_{name}_{locale}.png")
                print(f"figure: {family}, {locale}: the label in {decode(chosen['face'])} at "
                      f"{chosen['pixels']} px, lines {chosen['pitch']} px apart, spaces "
                      f"{chosen['space']} px", flush=True)
                # What the recorder's process chooses is what the macro drew.
                self.assertAlmostEqual(figures["pitch"], int(chosen["pitch"]), delta=0.5)
            finally:
                self.doCleanups()

    def test_without_a_cjk_font_the_program_says_so_to_a_debugger(self):
        prefix, config = self.prepare("latin", "DejaVu Sans", LATIN)
        with WineSession(prefix=prefix, chinese=False, display=self.display,
                         env={"FONTCONFIG_FILE": config,
                              "WINEDEBUG": "-all,+debugstr"}) as session:
            self.session = session
            program = session.start(settings.BANMACRO, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE)
            said = []
            try:
                deadline = time.monotonic() + 60
                while not any("banmacro:" in line for line in said):
                    said.append(processes.read_line(program.stderr,
                                                    max(0.0, deadline - time.monotonic()),
                                                    "the program's debug output"))
            finally:
                processes.stop(program)
                program.stderr.close()
        self.assertTrue(any("banmacro: no installed font has every character" in line
                            for line in said), said)

    def test_every_line_shows_and_line_9_leaves_the_edit_box_its_gap(self):
        for name, family, path in FONTS:
            prefix, config = self.prepare(name, family, path)
            for chinese in (True, False):
                with self.subTest(font=family, chinese=chinese):
                    self.run_in(prefix, config, name, family, chinese)


if __name__ == "__main__":
    unittest.main()
