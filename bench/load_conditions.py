"""The Linux build and the floor side by side under load: every CPU busy
with a spinning process, text typed into the program's box while measuring,
and a long text in the program's focused box (its cursor blink repaints it).
In each: gesture latency and precision at 50 ms.

The program runs in every condition, for the floor too, so that the floor
meets the same box, focus and repaints with no hotkey in between."""

import json
import os
import subprocess
import threading
import time

from bench_stats import CLOCK_TICKS, Figures, process_stats
from contenders import EDIT_CENTRE_X, EDIT_CENTRE_Y, REST_X, REST_Y, LinuxProgram, type_into_box
from harness.stats import percentile
from harness.x11_session import SelectionOwner
from harness.xlib_client import XClient
from x_session import XtestDriver

PERIOD_MS = 50
# A spinner ends by itself after this long if the benchmark cannot stop it.
SPIN_BOUND_S = 600
# Between two typed keys: a fast typist's pace.
TYPING_PAUSE_S = 0.05
# Until the box has handled the paste and laid the text out.
BOX_WAIT_S = 15
LONG_TEXTS = (("long100k", "100 KB", 100 * 1000), ("long1m", "1 MB", 1000 * 1000))


class Spinners:
    """One process spinning on each CPU this process may run on; each ends by
    itself after SPIN_BOUND_S, and stop() ends them all at once."""

    CODE = ("import time, sys\n"
            "end = time.monotonic() + float(sys.argv[1])\n"
            "while time.monotonic() < end:\n"
            "    pass\n")

    def __init__(self):
        self.processes = []
        for cpu in sorted(os.sched_getaffinity(0)):
            process = subprocess.Popen(["/usr/bin/python3", "-c", self.CODE, str(SPIN_BOUND_S)])
            os.sched_setaffinity(process.pid, {cpu})
            self.processes.append(process)

    def stop(self):
        for process in self.processes:
            process.kill()
        for process in self.processes:
            process.wait()


class Typist:
    """A second XTest client typing into whatever has the focus: a letter, then
    BackSpace, so that the text keeps its length, until stop()."""

    def __init__(self, driver_path, env):
        self.driver = XtestDriver(driver_path, env)
        self.keys = 0
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._type, daemon=True)
        self._thread.start()

    def _type(self):
        while not self._stop.is_set():
            self.driver.send("type x")
            self._stop.wait(TYPING_PAUSE_S)
            self.driver.tap("BackSpace")
            self.keys += 2
            self._stop.wait(TYPING_PAUSE_S)

    def stop(self):
        self._stop.set()
        self._thread.join(timeout=10)
        self.driver.close()


class Condition:
    """What surrounds a measurement. The default: the target has the focus."""

    key = ""
    title = ""
    # Whether the gesture's keys reach the recording target (it has the focus).
    keys_at_target = True
    # Whether the load may run when F1 reads the box.
    during_f1 = True

    def enter(self, bench, program):
        """Sets the condition up around a started program."""

    def measuring(self, bench):
        """Starts what runs only while figures are taken."""

    def paused(self):
        """Stops what measuring() started."""

    def leave(self):
        """Takes down what enter() set up."""


class BusyCpus(Condition):
    key = "busy"
    title = "every CPU busy (one spinner per CPU)"

    def __init__(self):
        self.spinners = None

    def measuring(self, bench):
        self.spinners = Spinners()
        time.sleep(0.5)  # every spinner running

    def paused(self):
        if self.spinners:
            self.spinners.stop()
            self.spinners = None


class FocusedBox(Condition):
    """The program's window has the focus and its box the cursor; the
    gesture's click still lands on the target under the pointer, its keys go
    to the box."""

    keys_at_target = False

    def focus_program(self, bench, program):
        """Gives the program's window the focus afresh: Qt takes its window
        for active, and blinks the box's cursor, on a FocusIn it sees."""
        bench.driver.send(f"move {REST_X} {REST_Y}")
        bench.driver.send(f"focus {bench.recorder.window}")
        time.sleep(0.3)
        bench.driver.send(f"focus {program.window[0]}")
        time.sleep(0.3)


class TypingIntoBox(FocusedBox):
    key = "typing"
    title = "text typed into the program's box"
    during_f1 = False  # F1 is to read the period, not a letter typed after it

    def __init__(self):
        self.typist = None

    def enter(self, bench, program):
        self.focus_program(bench, program)

    def measuring(self, bench):
        self.typist = Typist(bench.driver_path, bench.env)

    def paused(self):
        if self.typist:
            self.typist.stop()
            self.typist = None


class LongText(FocusedBox):
    def __init__(self, key, title, size):
        self.key = key
        self.title = f"{title} in the focused box"
        self.size = size

    @staticmethod
    def click_box(bench, program):
        xid, x, y = program.window[:3]
        bench.driver.send(f"move {x + EDIT_CENTRE_X} {y + EDIT_CENTRE_Y}")
        bench.driver.send(f"focus {xid}")
        bench.driver.send("click 1")

    def enter(self, bench, program):
        # The box holds 0 until the paste lands; the text begins with the
        # period, which F1 then reads.
        xid, x, y = program.window[:3]
        type_into_box(bench.driver, xid, x + EDIT_CENTRE_X, y + EDIT_CENTRE_Y, 0)
        self.paste(bench, program, str(PERIOD_MS) + "x" * (self.size - len(str(PERIOD_MS))))
        if not (self.box_took_keys(bench) and self.box_reads_period(bench, program)):
            raise RuntimeError("the pasted text is not in the box")
        # The box repaints the text at each blink of its cursor only while its
        # window is active: the condition holds once the program's CPU time grows.
        self.focus_program(bench, program)
        before = process_stats(program.pid())["cpu_ticks"]
        time.sleep(1.0)
        if process_stats(program.pid())["cpu_ticks"] == before:
            raise RuntimeError("the box does not repaint: its window is not active")

    def paste(self, bench, program, text):
        owner = SelectionOwner(bench.selection_owner, bench.display, text)
        try:
            self.click_box(bench, program)
            bench.driver.send("chord Control_L a")
            bench.driver.send("chord Control_L v")
            served = owner.next_served(60)
            if served < self.size:
                raise RuntimeError(f"only {served} of {self.size} bytes pasted")
        finally:
            owner.stop()

    @staticmethod
    def box_took_keys(bench):
        """Returns once the box has handled every key before, the paste
        included: it selects all on Ctrl+A and then claims PRIMARY. False when
        no claim comes: an empty box has nothing to select, and a box whose
        selection stays the same claims nothing anew."""
        with XClient(bench.display) as x:
            try:
                x.claim_of_primary_after(lambda: x.chord("Control_L", "a"), BOX_WAIT_S)
            except TimeoutError:
                return False
        return True

    @staticmethod
    def box_reads_period(bench, program):
        """Whether F1 starts the repeat: the first tick comes one period after
        it, the check waits twenty."""
        bench.driver.send(f"move {REST_X} {REST_Y}")  # the tick's click lands on the target
        index = bench.stream.count()
        program.driver.tap("F1")
        ticked = bench.stream.wait_for(lambda g: len(g) > index, PERIOD_MS * 20 / 1000)
        program.driver.tap("F2")
        bench.stream.wait_quiet(0.3, 5)
        return ticked


def conditions():
    return [BusyCpus(), TypingIntoBox()] + [LongText(*t) for t in LONG_TEXTS]


class LoadBench:
    """Runs every condition for the Linux build and for the floor."""

    def __init__(self, build, env, display, driver, stream, recorder, presses, ticks):
        self.driver_path = os.path.join(build, "bench", "xtest_driver")
        self.selection_owner = os.path.join(build, "tests", "e2e", "x11", "x11_selection_owner")
        self.executable = os.path.join(build, "banmacro")
        self.env = env
        self.display = display
        self.driver = driver
        self.stream = stream
        self.recorder = recorder
        self.presses = presses
        self.ticks = ticks

    def run(self):
        """{condition key: {"title", "linux": figures, "floor": figures}}."""
        results = {}
        for condition in conditions():
            print(f"== load: {condition.title}", flush=True)
            results[condition.key] = {"title": condition.title,
                                      "keys_at_target": condition.keys_at_target}
            for side in ("linux", "floor"):
                try:
                    results[condition.key][side] = self._measure(condition, side)
                except Exception as error:  # one failure must not lose the others
                    results[condition.key][side] = {"failed": f"{type(error).__name__}: {error}"}
                    print(f"   {side} failed: {error}", flush=True)
        return results

    def _measure(self, condition, side):
        program = LinuxProgram(self.executable, self.env, self.driver, self.stream,
                               self.recorder)
        try:
            Figures(program)._start_up()
            program.set_interval(PERIOD_MS)
            program.window = self._window_of(program)
            condition.enter(self, program)
            before = process_stats(program.pid())
            started = time.monotonic()
            try:
                condition.measuring(self)
                try:
                    figures = self._latency(program, side, condition.keys_at_target)
                finally:
                    condition.paused()
                figures.update(self._repeat(program, side, condition))
            finally:
                condition.paused()
                condition.leave()
            # What the program's window costs it meanwhile (repaints, typing).
            used = process_stats(program.pid())["cpu_ticks"] - before["cpu_ticks"]
            figures["cpu_share"] = used / CLOCK_TICKS / (time.monotonic() - started)
        finally:
            program.shutdown()
        print(f"   {side}: {summary_line(figures)}", flush=True)
        return figures

    def _window_of(self, program):
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            window = self.driver.window_of(program.pid())
            if window:
                return window
        raise RuntimeError("the program's window is not mapped")

    def _trigger(self, side):
        return self.driver.tap("F5") if side == "linux" else self.driver.send("gesture")

    def _latency(self, program, side, keys_at_target):
        """Press (or the floor's first request) to the gesture's first event,
        and to its last where the keys reach the target."""
        first_us, last_us, lost = [], [], 0
        for _ in range(self.presses):
            index = self.stream.count()
            sent = self._trigger(side)
            if keys_at_target:
                gesture = self.stream.complete_gesture_after(index, 5.0)
            else:
                arrived = self.stream.wait_for(lambda g: len(g) > index, 5.0)
                gesture = self.stream.gestures_since(index)[0] if arrived else None
            if gesture is None or gesture.first_ns < sent:
                lost += 1
                self.stream.wait_quiet(0.3, 5)
                continue
            first_us.append((gesture.first_ns - sent) / 1000)
            if keys_at_target:
                last_us.append((gesture.last_ns - sent) / 1000)
            if keys_at_target:
                time.sleep(0.015)
            else:
                time.sleep(0.06)  # the keys, unseen here, come within the program's pacing
        return {"first_us": first_us, "last_us": last_us, "lost": lost}

    def _repeat(self, program, side, condition):
        index = self.stream.count()
        expected_s = PERIOD_MS * self.ticks / 1000
        if side == "linux":
            if condition.during_f1:
                condition.measuring(self)
            program.driver.tap("F1")
            if not condition.during_f1:
                condition.measuring(self)
            try:
                self.stream.wait_for(lambda g: len(g) >= index + self.ticks, expected_s * 2 + 10)
            finally:
                condition.paused()
            program.driver.tap("F2")
        else:
            condition.measuring(self)
            try:
                self.driver.send(f"repeat {PERIOD_MS} {self.ticks}", timeout=expected_s * 3 + 30)
                self.stream.wait_for(lambda g: len(g) >= index + self.ticks, 5)
            finally:
                condition.paused()
        self.stream.wait_quiet(0.5, 10)
        starts = [g.first_ns for g in self.stream.gestures_since(index)[:self.ticks]]
        errors = [(b - a) / 1e6 - PERIOD_MS for a, b in zip(starts, starts[1:])]
        return {"ticks": len(starts), "errors": errors}


def summary_line(f):
    if f.get("failed"):
        return f"failed: {f['failed']}"
    parts = []
    if f["first_us"]:
        parts.append(f"latency to the click median {percentile(f['first_us'], 0.5):.0f} us")
    if f["last_us"]:
        parts.append(f"to the last key median {percentile(f['last_us'], 0.5):.0f} us")
    if f["errors"]:
        abs_errors = [abs(e) for e in f["errors"]]
        parts.append(f"{f['ticks']} ticks, |error| median {percentile(abs_errors, 0.5):.3f} ms, "
                     f"p99 {percentile(abs_errors, 0.99):.3f} ms")
    parts.append(f"program's CPU {f['cpu_share'] * 100:.0f} %")
    return "; ".join(parts)


def _cells(f):
    """Table cells for one side of one condition, in row order."""
    if f.get("failed"):
        return ["failed"] * len(ROWS)
    def us(values, p):
        return f"{percentile(values, p):.0f}" if values else "n/a"
    abs_errors = [abs(e) for e in f["errors"]]
    def ms(p):
        return f"{percentile(abs_errors, p):.3f}" if abs_errors else "n/a"
    return [us(f["first_us"], 0.5), us(f["first_us"], 0.99), us(f["last_us"], 0.5),
            us(f["last_us"], 0.99), str(f["ticks"]), ms(0.5), ms(0.99),
            f"{f['cpu_share'] * 100:.0f}"]


ROWS = ("F5 to the click, median, us", "F5 to the click, p99, us",
        "F5 to the last key, median, us", "F5 to the last key, p99, us",
        "ticks at 50 ms that came", "50 ms: median abs(interval - period), ms",
        "50 ms: p99 abs(interval - period), ms",
        "the program's CPU time over the measurement, % of one CPU")


def format_load(results, presses, ticks):
    """The conditions as a table: one column pair (program, floor) each."""
    keys = list(results)
    header = ["| figure |"] + [f" {results[k]['title']}: program \\| floor |" for k in keys]
    lines = ["## Under load", "",
             f"The Linux build and the floor in each condition, {presses} presses and "
             f"{ticks} ticks at {PERIOD_MS} ms each (floor: the benchmark's XTest "
             "sends the gesture itself, beside the same program and box). Where the "
             "program's box has the focus the gesture's keys go to the box, so only "
             "the click is timed. Percentiles nearest-rank.", "",
             "".join(header), "|---|" + "---|" * len(keys)]
    cells = {k: (_cells(results[k].get("linux", {"failed": "not run"})),
                 _cells(results[k].get("floor", {"failed": "not run"}))) for k in keys}
    for row, label in enumerate(ROWS):
        values = [f"{cells[k][0][row]} \\| {cells[k][1][row]}" for k in keys]
        lines.append(f"| {label} | " + " | ".join(values) + " |")
    failures = [f"- {results[k]['title']}, {side}: {results[k][side]['failed']}"
                for k in keys for side in ("linux", "floor")
                if results[k].get(side, {}).get("failed")]
    if failures:
        lines += ["", "Failed:"] + failures
    return "\n".join(lines) + "\n"


def save_load(path, results):
    with open(path, "w") as f:
        json.dump(results, f)
