"""A window manager of Debian's on the tests' private Xvfb."""

import os
import shutil
import subprocess
import tempfile
import time

from harness import processes
from harness.desktop_tools import root_prop
from harness.waiting import wait_until
from harness.xlib_client import XClient, XError

START_TIMEOUT = 20.0


def _framed_probe(display, timeout):
    """True once a window manager has put a frame around a new window. A
    window mapped while a manager is still starting may be left unframed, so
    each probe window has a short while before the next one is tried."""
    env = {**os.environ, "DISPLAY": display}
    deadline = time.monotonic() + timeout
    with XClient(display) as x:
        def framed_window(window):
            try:
                return x.top_level(window) != window
            except XError:  # a probe window of an earlier try, gone meanwhile
                return False

        while time.monotonic() < deadline:
            probe = subprocess.Popen(["xmessage", "-name", "wmprobe", "probe"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=env)
            try:
                def framed():
                    found = subprocess.run(["xdotool", "search", "--classname", "wmprobe"],
                                           capture_output=True, text=True, timeout=10,
                                           env=env).stdout.split()
                    return any(framed_window(int(w)) for w in found)
                try:
                    return wait_until(framed, 2.0, "a frame around a probe window")
                except TimeoutError:
                    continue
            finally:
                processes.stop(probe, gently=False)
    raise TimeoutError(f"no frame around a probe window within {timeout} s")


class WindowManager:
    """`name` (openbox, fluxbox) on `display`, with a fresh home so that no
    user configuration reaches it; ready once it manages windows: it has put
    a frame around a probe window, as a manager that has long been running
    would at once. stop() ends it."""

    def __init__(self, name, display, timeout=START_TIMEOUT):
        self.name = name
        self._home = tempfile.mkdtemp(prefix=f"{name}-home-")
        self.process = subprocess.Popen(
            [name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env={**os.environ, "DISPLAY": display, "HOME": self._home,
                 "XDG_CONFIG_HOME": os.path.join(self._home, ".config")})
        try:
            wait_until(lambda: self.process.poll() is not None
                       or root_prop(display, "_NET_SUPPORTING_WM_CHECK"),
                       timeout, f"{name} to start")
            if self.process.poll() is not None:
                raise RuntimeError(f"{name} exited with status {self.process.returncode}")
            _framed_probe(display, timeout)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        processes.stop(self.process)
        shutil.rmtree(self._home, ignore_errors=True)
