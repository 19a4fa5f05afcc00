"""The Debian package of the Linux program (make package-linux): what
lintian, desktop-file-validate and appstreamcli say of it, what it holds,
and the program it installs, started on a private Xvfb and pressed F5; and
the icons, drawn from the same source as the Windows icon.

Needs BANMACRO_DEB (the package), X11_INPUT_RECORDER, BANMACRO and
E2E_ARTIFACTS in the environment; CTest sets them.
"""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

from harness import settings
from harness.desktop_tools import rgb_rows
from harness.gesture import LENGTH as GESTURE_EVENTS
from harness.x11_session import Session
from test_banmacro_x11 import WAIT, gesture_at, shape, without_hotkey_releases

DEB = pathlib.Path(os.environ.get("BANMACRO_DEB", ""))
PROGRAM = pathlib.Path(settings.BANMACRO)
RECORDER = settings.X11_INPUT_RECORDER
ARTIFACTS = settings.ARTIFACTS
SOURCE = pathlib.Path(__file__).resolve().parents[3]
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def tool(*command, check=True):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=120,
                          check=check)


class PackageTestCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(DEB.is_file(), f"no package at {DEB}: make package-linux builds it")
        self.assertGreaterEqual(DEB.stat().st_mtime, PROGRAM.stat().st_mtime,
                                "the package is older than the program: make package-linux")
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="banmacro-root-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        tool("dpkg-deb", "-x", str(DEB), str(self.root))


class PackageTest(PackageTestCase):
    def test_lintian_reports_no_error(self):
        result = tool("lintian", "--fail-on", "error", "--display-info", str(DEB), check=False)
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        (ARTIFACTS / "lintian.txt").write_text(result.stdout + result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("E: ", result.stdout)

    def test_holds_the_program_its_entry_icons_metadata_and_documents(self):
        usr = self.root / "usr"
        self.assertTrue(os.access(usr / "bin/banmacro", os.X_OK))
        desktop = usr / "share/applications/banmacro.desktop"
        for size in ICON_SIZES:
            icon = usr / f"share/icons/hicolor/{size}x{size}/apps/banmacro.png"
            self.assertEqual(tool("identify", "-format", "%w %h", str(icon)).stdout,
                             f"{size} {size}")
        self.assertTrue((usr / "share/icons/hicolor/scalable/apps/banmacro.svg").is_file())
        metainfo = list((usr / "share/metainfo").glob("*.metainfo.xml"))
        self.assertEqual(len(metainfo), 1)

        self.assertEqual(tool("desktop-file-validate", str(desktop)).stdout, "")
        tool("appstreamcli", "validate", "--no-net", str(metainfo[0]))
        entry = dict(line.split("=", 1) for line in desktop.read_text().splitlines()
                     if "=" in line)
        # The whole path: KWin finds the entry by it to grant its fake input.
        self.assertEqual(entry["Exec"], "/usr/bin/banmacro")
        self.assertEqual(entry["X-KDE-Wayland-Interfaces"], "org_kde_kwin_fake_input")
        self.assertEqual(entry["Icon"], "banmacro")
        self.assertEqual(entry["StartupWMClass"], "banmacro")  # the window's WM_CLASS
        self.assertIn("Utility", entry["Categories"].split(";"))
        self.assertIn("<launchable type=\"desktop-id\">banmacro.desktop</launchable>",
                      metainfo[0].read_text())
        self.assertIn("<screenshot type=\"default\">", metainfo[0].read_text())

        man = tool("man", "--warnings", "-l", str(usr / "share/man/man1/banmacro.1.gz"),
                   check=True)
        self.assertIn("F5", man.stdout)
        self.assertEqual(man.stderr, "")
        copyright_text = (usr / "share/doc/banmacro/copyright").read_text()
        for line in (SOURCE / "LICENSE").read_text().splitlines()[2:]:
            self.assertIn(" " + line if line else " .", copyright_text.splitlines())
        # The Open Font License of the face the program carries, whole, in its own stanza.
        face_licence = (SOURCE / "resources/label_font/label_font.LICENSE.txt").read_text()
        stanza = copyright_text.split("\nLicense: OFL-1.1\n", 1)[1].splitlines()
        self.assertEqual(stanza, [" " + line if line else " ." for line in
                                  face_licence.splitlines()])
        self.assertIn("SIL OPEN FONT LICENSE Version 1.1", face_licence)
        self.assertTrue((usr / "share/doc/banmacro/changelog.gz").is_file())

        # The GNOME Shell extension, where GNOME Shell looks for a system's
        # extensions: a folder named by its UUID.
        extensions = usr / "share/gnome-shell/extensions"
        self.assertEqual([p.name for p in extensions.iterdir()], ["banmacro@banmacro.github.io"])
        extension = extensions / "banmacro@banmacro.github.io"
        metadata = json.loads((extension / "metadata.json").read_text())
        self.assertEqual(metadata["uuid"], extension.name)
        self.assertEqual(metadata["shell-version"], ["43"])
        self.assertEqual((extension / "extension.js").read_text(),
                         (SOURCE / "src/wayland/gnome/shell-extension/extension.js").read_text())

    def test_depends_on_its_libraries_and_a_cjk_font(self):
        depends = tool("dpkg-deb", "-f", str(DEB), "Depends").stdout
        for package in ("libqt6widgets6", "libx11-6", "libxtst6", "libfontconfig1", "libc6"):
            self.assertIn(package, depends)
        self.assertIn("fonts-wqy-microhei | fonts-noto-cjk", depends)

    def test_installed_program_performs_f5(self):
        session = Session(str(self.root / "usr/bin/banmacro"), RECORDER)
        self.addCleanup(session.close)
        session.point_at_target()
        mark = session.target.mark()
        session.x.tap("F5")
        session.target.wait_for(mark, GESTURE_EVENTS, WAIT)
        session.target.wait_quiet(0.3, WAIT)
        self.assertEqual(shape(without_hotkey_releases(session.target.events_since(mark))),
                         gesture_at(200, 150))

    def test_installs_and_removes_leaving_no_file(self):
        """With dpkg into a scratch root of its own, then purged again."""
        target = pathlib.Path(tempfile.mkdtemp(prefix="banmacro-dpkg-"))
        self.addCleanup(shutil.rmtree, target, True)
        admin = target / "var/lib/dpkg"
        for folder in ("info", "updates", "triggers"):
            (admin / folder).mkdir(parents=True)
        for file in ("status", "available"):
            (admin / file).touch()
        dpkg = ["dpkg", f"--root={target}", "--force-depends", "--force-script-chrootless",
                "--force-not-root"]
        tool(*dpkg, "-i", str(DEB))
        self.assertTrue((target / "usr/bin/banmacro").is_file())
        tool(*dpkg, "--purge", "banmacro")
        left = [p for p in target.rglob("*")
                if p.is_file() and admin not in p.parents and p != admin]
        self.assertEqual(left, [])


class IconTest(unittest.TestCase):
    def test_icons_are_the_drawing_as_it_is_now(self):
        """tools/make-icon.py writes today what is committed, and the SVG looks
        like the PNG of the same drawing."""
        out = pathlib.Path(tempfile.mkdtemp(prefix="icons-"))
        self.addCleanup(shutil.rmtree, out, True)
        tool("/usr/bin/python3", str(SOURCE / "tools/make-icon.py"), str(out / "banmacro.ico"))
        tool("/usr/bin/python3", str(SOURCE / "tools/make-icon.py"), "--hicolor",
             str(out / "hicolor"))
        self.assertEqual((out / "banmacro.ico").read_bytes(),
                         (SOURCE / "src/win32/resources/banmacro.ico").read_bytes())
        committed = SOURCE / "src/linux/data/icons/hicolor"
        for size in ICON_SIZES:
            name = f"{size}x{size}/apps/banmacro.png"
            self.assertEqual(rgb_rows(out / "hicolor" / name, "rgba"),
                             rgb_rows(committed / name, "rgba"), name)
        svg = "scalable/apps/banmacro.svg"
        self.assertEqual((out / "hicolor" / svg).read_text(), (committed / svg).read_text())
        tool("rsvg-convert", "-w", "256", "-h", "256", str(committed / svg), "-o",
             str(out / "svg.png"))
        drawn = [p for row in rgb_rows(out / "svg.png", "rgba") for p in row]
        raster = [p for row in rgb_rows(committed / "256x256/apps/banmacro.png", "rgba")
                  for p in row]
        differing = sum(max(abs(a - b) for a, b in zip(p, q)) > 64 for p, q in zip(drawn, raster))
        # Only edge pixels differ, anti-aliased differently by the two renderers.
        self.assertLess(differing / len(raster), 0.02)


if __name__ == "__main__":
    unittest.main()
