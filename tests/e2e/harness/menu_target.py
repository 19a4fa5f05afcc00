"""Target programs that say what reached them, one line each on standard
output, read on a thread and handed out one by one: x11_menu_target, a
window with a context menu, among them."""

import os
import subprocess
import time

from harness import processes
from harness.x11_session import START_TIMEOUT


class LineTarget:
    """A target program run with its standard output read on a thread."""

    def __init__(self, args, env):
        self.process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE)
        self._lines = processes.Lines(self.process.stdout)

    def next_line(self, timeout):
        return self._lines.next(timeout, "a line")

    def lines_until(self, last, timeout):
        """Its lines up to and including `last`, then any that follow within
        a short quiet time; stops at the timeout."""
        lines = []
        deadline = time.monotonic() + timeout
        try:
            while not lines or lines[-1] != last:
                lines.append(self._lines.next(max(0.0, deadline - time.monotonic()), last))
        except TimeoutError:
            return lines
        self.last_line_ns = time.monotonic_ns()  # when `last` came
        return lines + self.quiet_lines(0.3)

    def quiet_lines(self, quiet, limit=10.0):
        """The lines that come until none has come for `quiet` seconds, or
        `limit` seconds have passed."""
        lines = []
        deadline = time.monotonic() + limit
        try:
            while time.monotonic() < deadline:
                lines.append(self._lines.next(quiet, "a line"))
        except TimeoutError:
            pass
        return lines

    def lines_during(self, seconds, last, timeout):
        """Its lines for `seconds`, and then up to the next `last`."""
        lines = []
        start = time.monotonic()
        while time.monotonic() - start < seconds or not lines or lines[-1] != last:
            lines.append(self._lines.next(max(0.0, start + timeout - time.monotonic()), last))
        return lines

    def stop(self):
        processes.stop(self.process, gently=False)
        self._lines.close()


class MenuTarget(LineTarget):
    """One x11_menu_target window."""

    def __init__(self, executable, display, name, geometry, delay_ms=0, grab="xi2",
                 focus=False, wait="busy", dialog_ms=None, dialog_wait="busy"):
        args = [executable, "--name", name, "--geometry", geometry, "--delay-ms",
                str(delay_ms), "--wait", wait, "--grab", grab] + (["--focus"] if focus else [])
        if dialog_ms is not None:
            args += ["--dialog-ms", str(dialog_ms), "--dialog-wait", dialog_wait]
        super().__init__(args, {**os.environ, "DISPLAY": display})
        fields = self._lines.next(START_TIMEOUT, f"{name}'s ready line").split()
        self.window = int(fields[1])
        self.x, self.y, self.width, self.height = map(int, fields[2:6])

    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2
