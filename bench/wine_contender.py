"""The Windows build under Wine, on the benchmark's Xvfb, against the Win32
recording target of the end-to-end tests under the same Wine.

The hotkeys are pressed through XTest like every other contender's, so they
enter Wine the way a user's keys do. The target stamps its messages with the
performance counter, which Wine takes from CLOCK_MONOTONIC_RAW; the stream
turns those stamps into CLOCK_MONOTONIC with an offset that the XTest driver
reads back to back."""

import contextlib
import os
import subprocess
import time

from contenders import Contender
from harness import gesture, processes
from harness.wine_session import Recorder, WineSession
from x_session import EventStream

HERE = os.path.dirname(os.path.abspath(__file__))

# Window messages as the X recorder would name them.
MESSAGES = {
    "WM_RBUTTONDOWN": "ButtonPress",
    "WM_RBUTTONUP": "ButtonRelease",
    "WM_KEYDOWN": "KeyPress",
    "WM_KEYUP": "KeyRelease",
}
KEYS = {hex(code): name for name, code in gesture.VIRTUAL_KEYS.items()}


class WineProgram(Contender):
    key = "wine"
    title = "banmacro.exe (Windows build, Wine)"
    menu_pauses = ()
    no_menu_reason = ("its input goes into Wine's own queue and reaches Wine's windows only, "
                      "not the X11 menu target; Windows' queue hands a menu the keys after the "
                      "click that opened it")

    def __init__(self, build, prefix, work_dir, driver, display):
        # A prefix and a folder of the benchmark's own (the Windows tests make
        # theirs afresh on every run), on the benchmark's display.
        self.session = WineSession(work_dir, prefix, display=display)
        self.build = build
        self.recorder = None
        self.raw_minus_mono_ns = 0
        self._stack = contextlib.ExitStack()
        super().__init__(driver, EventStream(), None)

    def prepare(self):
        prefix = self.session.prefix
        if not os.path.isfile(os.path.join(prefix, "system.reg")):
            tools = os.path.join(os.path.dirname(HERE), "tools", "wine-prefix")
            subprocess.run([tools, prefix], check=True)
        self._stack.enter_context(self.session)
        self.recorder = Recorder(
            self.session, os.path.join(self.build, "tests", "e2e", "win32",
                                       "win32_input_recorder.exe"), on_event=self._feed)
        self._stack.callback(self.recorder.close)
        self.sync_clock()

    def _feed(self, event):
        """Hands a gesture message on to the stream, stamped on CLOCK_MONOTONIC."""
        kind = MESSAGES.get(event.get("msg"))
        if kind is None:
            return
        detail = "3" if kind.startswith("Button") else KEYS.get(event.get("wparam"))
        if detail is None:
            return
        self.stream.add(kind, detail, int(event["t"]) * 1000 - self.raw_minus_mono_ns)

    def sync_clock(self):
        mono, raw = self.driver.clocks()
        self.raw_minus_mono_ns = raw - mono

    def rest_pointer(self):
        # The target takes the foreground and puts the pointer on its centre,
        # and keeps them: without a window manager a window just shown may
        # take the focus back a moment later.
        self.recorder.take_focus()
        self.recorder.forget()  # the stream has what the benchmark needs
        # Keys go to whatever X window the pointer is in: the target's, under Wine.
        self.driver.send("focus 1")

    def launch(self):
        t0 = time.monotonic_ns()
        self.process = self.session.start(os.path.join(self.build, "banmacro.exe"),
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return t0

    def pid(self):
        return self.process.pid

    def set_interval(self, milliseconds):
        reply = self.recorder.reply(f"settext {milliseconds}")
        if reply.get("ok") != "1":
            raise RuntimeError(f"could not set the interval: {reply}")

    def helper_stats_pid(self):
        """The wineserver of this prefix, which every Wine process in it talks to."""
        wanted = f"WINEPREFIX={self.session.prefix}".encode()
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if not f.read().startswith("wineserver"):
                        continue
                with open(f"/proc/{pid}/environ", "rb") as f:
                    if wanted in f.read().split(b"\0"):
                        return int(pid)
            except OSError:
                pass
        return None

    def shutdown(self):
        if self.process is not None and self.process.poll() is None:
            try:
                self.recorder.reply("close", timeout=10)
                self.process.wait(timeout=10)
            except Exception:
                pass
        processes.stop(self.process)
        self.process = None
        self.interval = None

    def finish(self):
        self._stack.close()
