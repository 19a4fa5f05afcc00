"""The contenders: each one starts, answers F1/F2/F5 (or, for the floor, the
benchmark's own calls) and lands its gestures on a recording target."""

import ctypes
import os
import signal
import subprocess
import time

from harness import processes

# Where the pointer rests for every gesture: on the full-screen target, clear
# of the program's centred window.
REST_X, REST_Y = 200, 200
# The interval box's centre, relative to the window's client area.
EDIT_CENTRE_X, EDIT_CENTRE_Y = 120 + 80 // 2, 104 + 40 // 2
LIBC = ctypes.CDLL(None, use_errno=True)
PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Run in the child before exec: its descendants that lose their parent
    come back to it rather than to init."""
    if LIBC.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class Contender:
    key = ""
    title = ""
    has_process = True
    # Why figures that need a process of the contender's own are missing.
    no_process_reason = ""
    # Figures the contender leaves out, with the reason: row key -> reason.
    missing = {}
    # Repeat periods that the contender is not run at.
    skip_periods = ()
    # The pauses (ms) it is tried with at a context menu, after the click and
    # before the last Enter, smallest first; (None,) for one that has no
    # pause to set, () for one that cannot meet the menu target.
    menu_pauses = (0, 1, 2, 3, 5, 7, 10, 15, 20, 30, 50, 100)
    # Why it cannot meet the menu target.
    no_menu_reason = ""

    def __init__(self, driver, stream, target_window):
        self.driver = driver
        self.stream = stream
        self.target_window = target_window
        self.process = None
        self.interval = None
        self.pause_ms = 0

    def prepare(self):
        """Sets up what the contender needs before its first start."""

    def finish(self):
        """Takes down what prepare() set up."""

    def sync_clock(self):
        """Refreshes any conversion of the target's time stamps."""

    def helper_stats_pid(self):
        """A process of the contender's besides its own, measured for a note."""
        return None

    # Start-up: launch() spawns and returns the exec time; ready() is called
    # once the hotkeys answer.
    def launch(self):
        raise NotImplementedError

    def ready(self):
        self.rest_pointer()

    def rest_pointer(self):
        self.driver.send(f"move {REST_X} {REST_Y}")
        self.driver.send(f"focus {self.target_window}")

    def pid(self):
        return self.process.pid

    def trigger_once(self):
        """One gesture through F5; returns the press's send time."""
        return self.driver.tap("F5")

    def set_interval(self, milliseconds):
        raise NotImplementedError

    def start_repeat(self, milliseconds):
        if self.interval != milliseconds:
            self.set_interval(milliseconds)
            self.interval = milliseconds
        return self.driver.tap("F1")

    def stop_repeat(self):
        return self.driver.tap("F2")

    def shutdown(self):
        processes.stop(self.process)
        self.process = None
        self.interval = None


class LinuxProgram(Contender):
    key = "linux"
    title = "banmacro (Linux, Qt + X11)"
    menu_pauses = (None,)  # it waits for what the click opened

    def __init__(self, executable, env, driver, stream, recorder):
        super().__init__(driver, stream, recorder.window)
        self.executable = executable
        self.env = env

    def launch(self):
        t0 = time.monotonic_ns()
        self.process = subprocess.Popen([self.executable], env=self.env)
        return t0

    def set_interval(self, milliseconds):
        window = None
        deadline = time.monotonic() + 10
        while window is None and time.monotonic() < deadline:
            window = self.driver.window_of(self.process.pid)
        if window is None:
            raise RuntimeError("the program's window is not mapped")
        xid, x, y, _, _ = window
        type_into_box(self.driver, xid, x + EDIT_CENTRE_X, y + EDIT_CENTRE_Y, milliseconds)
        self.rest_pointer()


def type_into_box(driver, window, x, y, milliseconds):
    """Replaces an edit box's text as a user would: click, select all, type."""
    driver.send(f"move {x} {y}")
    driver.send(f"focus {window}")
    driver.send("click 1")
    driver.send("chord Control_L a")
    driver.send(f"type {milliseconds}")
    time.sleep(0.1)  # the program reads its queue on its own time


class PynputMacro(Contender):
    key = "pynput"
    title = "Python pynput script"

    def __init__(self, script, env, driver, stream, recorder, workdir):
        super().__init__(driver, stream, recorder.window)
        self.script = script
        self.env = env
        self.interval_file = os.path.join(workdir, "pynput-interval")

    def launch(self):
        self.set_interval(2000)
        t0 = time.monotonic_ns()
        self.process = subprocess.Popen(["/usr/bin/python3", self.script, self.interval_file,
                                         str(self.pause_ms)], env=self.env)
        return t0

    def set_interval(self, milliseconds):
        with open(self.interval_file, "w") as f:
            f.write(f"{milliseconds}\n")


class XbindkeysMacro(Contender):
    def __init__(self, template, repeat_script, env, driver, stream, recorder, workdir,
                 zero_delay):
        super().__init__(driver, stream, recorder.window)
        self.zero_delay = zero_delay
        self.key = "xdotool0" if zero_delay else "xdotool"
        if not zero_delay:
            self.missing = {"rss_after": "10,000 gestures at about 0.15 s each would take 25 "
                            "min; the xbindkeys process is the same as with --delay 0, where "
                            "it is measured: the delay only changes the short-lived xdotool"}
        self.title = ("xbindkeys + xdotool --delay 0" if zero_delay else
                      "xbindkeys + xdotool (default delay)")
        self.env = env
        self.state = os.path.join(workdir, self.key)
        os.makedirs(self.state, exist_ok=True)
        with open(template) as f:
            self.template = f.read()
        self.repeat_script = repeat_script
        self.rc = os.path.join(self.state, "xbindkeysrc")

    def gesture_command(self):
        delay = "--delay 0 " if self.zero_delay else ""
        if not self.pause_ms:
            return f"xdotool click {delay}3 key {delay}Right Up Return Return"
        pause = f"sleep {self.pause_ms / 1000:g} "
        return f"xdotool click {delay}3 {pause}key {delay}Right Up Return {pause}key {delay}Return"

    def launch(self):
        rc = (self.template.replace("@F5@", self.gesture_command())
              .replace("@SCRIPT@", self.repeat_script).replace("@STATE@", self.state)
              .replace("@DELAY@", "--delay 0 " if self.zero_delay else ""))
        with open(self.rc, "w") as f:
            f.write(rc)
        self.set_interval(2000)
        t0 = time.monotonic_ns()
        # xbindkeys runs each command in a grandchild that init would reap;
        # as their subreaper it waits for them itself (it reaps every child
        # that ends), so the xdotool of each gesture counts in its CPU.
        self.process = subprocess.Popen(["xbindkeys", "-n", "-f", self.rc], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=become_subreaper)
        return t0

    def set_interval(self, milliseconds):
        with open(os.path.join(self.state, "interval"), "w") as f:
            f.write(f"{milliseconds}\n")

    def shutdown(self):
        pid_file = os.path.join(self.state, "loop.pid")
        if os.path.exists(pid_file):
            with open(pid_file) as f:
                try:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
                except (ValueError, ProcessLookupError):
                    pass
            os.remove(pid_file)
        super().shutdown()


class MinimalClient(Contender):
    """bench/minimal_hotkey_client: F5 grabbed, one poll loop, the ten events
    back to back. What the least a hotkey macro costs a gesture, in its own
    CPU and the X server's, for the program to be measured against."""

    key = "minimal"
    title = "minimal hotkey client (grab, poll, ten XTest events)"
    menu_pauses = ()
    no_menu_reason = ("it sends the ten events back to back, with no wait and no pause to set; "
                      "it is here for the cost per gesture")

    def __init__(self, executable, env, driver, stream, recorder, periods):
        super().__init__(driver, stream, recorder.window)
        self.executable = executable
        self.env = env
        only_f5 = "it answers F5 only, with no repeat to start or stop"
        self.skip_periods = tuple(periods)
        self.missing = {f"{figure}_{period}": only_f5 for period in periods
                        for figure in ("mean", "med", "p99", "drift")}
        self.missing.update({row: only_f5 for row in ("stop_after", "stop_ms", "stop_rate")})
        self.missing["rss_after"] = ("it has no heap of its own to grow: one event on the "
                                     "stack and Xlib's buffers")

    def launch(self):
        t0 = time.monotonic_ns()
        self.process = subprocess.Popen([self.executable], env=self.env,
                                        stdout=subprocess.DEVNULL)
        return t0


class FloorContender(Contender):
    """The benchmark itself sending the ten events, with no hotkey and no
    program in between; its repeat runs on absolute deadlines."""

    key = "floor"
    title = "floor: XTest from the benchmark"
    has_process = False
    no_process_reason = "no program runs"
    # Its deadlines are the benchmark's own: the 50 ms run already shows how
    # finely the target's stamps resolve them, and 100 s more would add nothing.
    skip_periods = (1000,)
    missing = {f"{figure}_1000": "the benchmark's own deadlines; see 50 ms"
               for figure in ("mean", "med", "p99", "drift")}

    def __init__(self, driver, stream, recorder):
        super().__init__(driver, stream, recorder.window)

    def ready(self):
        self.rest_pointer()

    def trigger_once(self):
        return self.driver.send(f"gesture {self.pause_ms * 1000}")

    def repeat_ticks(self, milliseconds, ticks):
        """Runs the whole repeat in the driver; returns its first deadline."""
        return self.driver.send(f"repeat {milliseconds} {ticks}",
                                timeout=milliseconds * ticks / 1000 + 30)

    def shutdown(self):
        pass
