"""The layering check against a small src/ tree: sound as made, and each
kind of back arrow added to it found, with the file and line named."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).with_name("layering.py")

TREE = {
    "core/desktop_services.h": "#include <string>\n",
    "core/desktop_services.cpp": '#include "desktop_services.h"\n',
    "linux_base/warning.h": '#include "desktop_services.h"\n',
    "linux_base/warning.cpp": '#include "warning.h"\n',
    "x11/x11_keysyms.h": '#include "desktop_services.h"\n',
    "x11/x11_keysyms.cpp": '#include "warning.h"\n#include <X11/Xlib.h>\n',
    "wayland/protocols/fake-input.xml": "<protocol/>\n",
    "wayland/wayland_keys.cpp": '#include "fake-input-client-protocol.h"\n',
    "wayland/sway/sway_session.h": '#include "desktop_services.h"\n',
    "wayland/sway/sway_session.cpp": '#include "sway_session.h"\n#include "sway/sway_session.h"\n',
    "linux/qt_main_window.h": "#include <QWidget>\n",
    "linux/main.cpp": '#include "qt_main_window.h"\n#include "sway_session.h"\n',
    "win32/win32_main.cpp": '#include "desktop_services.h"\n',
    "x11/CMakeLists.txt": "add_library(x11_backend STATIC x11_keysyms.cpp)\n"
                          "target_link_libraries(x11_backend PUBLIC banmacro_core\n"
                          "                      PRIVATE X11::X11)\n",
    "linux/CMakeLists.txt": "add_library(linux_program STATIC main.cpp)\n"
                            "target_link_libraries(linux_program PUBLIC x11_backend)\n",
    "core/CMakeLists.txt": "add_library(banmacro_core STATIC desktop_services.cpp)\n",
}

# A line added to a file of the tree, and what the check must then say.
BACK_ARROWS = [
    ("x11/x11_keysyms.cpp", '#include "qt_main_window.h"',
     'x11_keysyms.cpp:3: #include "qt_main_window.h": x11 -> linux goes against the layering'),
    ("wayland/sway/sway_session.cpp", '#include "warning.h"\n#include "x11_keysyms.h"',
     'sway_session.cpp:4: #include "x11_keysyms.h": wayland -> x11 goes against the layering'),
    ("linux/main.cpp", '#include "moved_away.h"', "main.cpp:3: #include \"moved_away.h\": no header"),
    ("x11/x11_keysyms.cpp", '#include "fake-input-client-protocol.h"',
     "x11 -> wayland goes against the layering"),
    ("wayland/sway/sway_session.h", '#include "qt_main_window.h"',
     'sway_session.h:2: #include "qt_main_window.h": wayland -> linux goes against'),
    ("linux_base/warning.cpp", '#include "sway/sway_session.h"',
     "linux_base -> wayland goes against the layering"),
    ("win32/win32_main.cpp", '#include "warning.h"', "win32 -> linux_base goes against"),
    ("core/desktop_services.cpp", '#include "warning.h"', "core -> linux_base goes against"),
    ("core/desktop_services.cpp", "#include <unistd.h>",
     "the core includes only the standard library and its own headers"),
    ("x11/CMakeLists.txt", "target_link_libraries(x11_backend PRIVATE\n  linux_program)",
     "x11/CMakeLists.txt:4: x11_backend links linux_program: x11 -> linux goes against"),
]


def run_check(changes=()):
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder)
        for name, text in TREE.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        for name, line in changes:
            with open(src / name, "a") as file:
                file.write(line + "\n")
        run = subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True,
                             text=True)
        return run.returncode, run.stdout + run.stderr


class LayeringTest(unittest.TestCase):
    def test_the_tree_as_made_passes(self):
        self.assertEqual(run_check(), (0, ""))

    def test_each_back_arrow_fails_and_is_named(self):
        for name, line, said in BACK_ARROWS:
            with self.subTest(name=name, line=line):
                code, output = run_check([(name, line)])
                self.assertEqual(code, 1, output)
                self.assertIn(said, output)
                self.assertEqual(len(output.splitlines()), 1, output)

    def test_a_header_name_in_two_layers_is_refused(self):
        code, output = run_check([("x11/desktop_services.h", "")])
        self.assertEqual(code, 1)
        self.assertIn('win32_main.cpp:1: #include "desktop_services.h": held by core, x11', output)


if __name__ == "__main__":
    unittest.main()
