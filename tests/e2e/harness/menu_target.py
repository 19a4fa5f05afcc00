"""x11_menu_target: a window with a context menu that says what reached it."""

import os
import subprocess

from harness.line_target import LineTarget
from harness.x11_session import START_TIMEOUT


class MenuTarget(LineTarget):
    """One x11_menu_target window."""

    def __init__(self, executable, display, name, geometry, delay_ms=0, grab="xi2",
                 focus=False, wait="busy", dialog_ms=None, dialog_wait="busy",
                 dialog_fresh=False, panel_ms=None, panel_source=1, panel_names="own"):
        args = [executable, "--name", name, "--geometry", geometry, "--delay-ms",
                str(delay_ms), "--wait", wait, "--grab", grab] + (["--focus"] if focus else [])
        if dialog_ms is not None:
            args += ["--dialog-ms", str(dialog_ms), "--dialog-wait", dialog_wait]
            args += ["--dialog-fresh"] if dialog_fresh else []
        if panel_ms is not None:
            args += ["--panel-ms", str(panel_ms), "--panel-source", str(panel_source),
                     "--panel-names", panel_names]
        super().__init__(subprocess.Popen(args, env={**os.environ, "DISPLAY": display},
                                          stdout=subprocess.PIPE))
        fields = self.next_line(START_TIMEOUT, f"{name}'s ready line").split()
        self.window = int(fields[1])
        self.x, self.y, self.width, self.height = map(int, fields[2:6])

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2
