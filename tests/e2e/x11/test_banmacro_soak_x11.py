"""Long and hostile runs of the Linux program on a private Xvfb: a megabyte
pasted into the interval box, the X server killed under it, a flood of
gestures at a period of 1 ms, thousands of F5 presses, and a desktop busy
with typing and moving windows while the program idles.

Counts and durations are shortened unless BANMACRO_SOAK=full (make soak).
Each test writes what it measured to E2E_ARTIFACTS/soak_figures.txt.
"""

import collections
import os
import random
import signal
import subprocess
import tempfile
import time
import unittest

from harness import processes, settings
from harness.settings import soak
from harness.x11_session import SelectionOwner, Session
from harness.xvfb import Xvfb
from test_banmacro_x11 import (ARTIFACTS, GESTURE_EVENTS, PROGRAM, RECORDER, WAIT, E2ETestCase,
                               gesture_starts, without_hotkey_releases)

SELECTION_OWNER = settings.X11_SELECTION_OWNER


def record_figure(name, text):
    """Keeps a measured figure for the report, and shows it in the test's output."""
    line = f"{name} ({'full' if settings.FULL_SOAK else 'shortened'}): {text}"
    print(line, flush=True)
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with open(ARTIFACTS / "soak_figures.txt", "a", encoding="utf-8") as figures:
        figures.write(line + "\n")


class LongPasteTest(E2ETestCase):
    MEGABYTE = 1 << 20
    INCREMENT = 64 * 1024  # a step of the incremental transfer, as large programs send them

    def test_a_pasted_megabyte_keeps_the_program_responsive_and_f1_reads_it_whole(self):
        texts = [("a number, then a megabyte of letters", "150" + "x" * self.MEGABYTE, 150),
                 ("a megabyte of spaces, then a number", " " * self.MEGABYTE + "250", 250)]
        transfers = [("in one piece", 0), ("incrementally", self.INCREMENT)]
        timings = []
        for text_name, text, period in texts:
            for transfer, chunk in transfers:
                with self.subTest(text=text_name, transfer=transfer):
                    owner = SelectionOwner(SELECTION_OWNER, self.session.xvfb.display, text,
                                           chunk)
                    try:
                        took = self.session.paste_interval(owner, WAIT)
                    finally:
                        owner.stop()
                    timings.append(took)
                    self.session.point_at_target(600, 800)
                    self.press("F1")
                    starts = self.run_automatic(1.5)
                    self.x.ping(self.session.program.window, WAIT)  # answers while it runs
                    self.assertPeriod(starts, period, 1.5)
                    self.assertStopsAfter(self.press("F2"), period)
        record_figure("1 MB paste", "Ctrl+V to the answer of the next ping: " +
                      ", ".join(f"{t * 1000:.0f} ms" for t in timings))


def rss_kib(pid):
    """A process's resident memory (VmRSS) in KiB."""
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc")


class IdleBacklogTest(E2ETestCase):
    """While the program waits for a hotkey, other programs type and move
    windows. Whatever it selects to watch a gesture must not pile up in the
    server meanwhile (the server keeps unread events without bound), and the
    next F5 must not have to read a backlog first."""

    KEYS = soak(200_000, 50_000)
    MOVES = soak(300_000, 50_000)

    def test_a_busy_desktop_leaves_nothing_waiting_for_the_idle_program(self):
        xvfb = self.session.xvfb.process.pid
        program = self.session.program.process.pid
        self.session.point_at_target(600, 800)
        self.x.focus(0)  # the keys typed go nowhere: only the program could keep them
        figures = []
        for what, busy in (("keys typed", lambda: self.x.tap_many("a", self.KEYS)),
                           ("window moves", lambda: self.x.move_about(self.MOVES))):
            with self.subTest(what):
                server_before, program_before = rss_kib(xvfb), rss_kib(program)
                busy()
                self.x.ping(self.session.program.window, WAIT)
                time.sleep(0.5)  # the program's desktop thread reads on its own time
                grown_kib = rss_kib(xvfb) - server_before
                self.x.focus(self.target.window)
                mark = self.target.mark()
                pressed = time.monotonic_ns()
                self.x.key_down("F5")
                self.assertTrue(self.target.wait_for(mark, 1, WAIT), "F5 gave no click")
                to_click_ms = (self.target.events_since(mark)[0].monotonic_ns - pressed) / 1e6
                self.x.key_up("F5")
                self.target.wait_quiet(0.3, WAIT)
                self.x.focus(0)
                figures.append(f"{self.KEYS if what == 'keys typed' else self.MOVES} {what}: "
                               f"server {grown_kib:+d} KiB, program "
                               f"{rss_kib(program) - program_before:+d} KiB, next F5 to its "
                               f"click {to_click_ms:.1f} ms")
                self.assertLess(grown_kib, 1024, f"the server kept {grown_kib} KiB")
        record_figure("idle backlog", "; ".join(figures))


class DisplayLostTest(unittest.TestCase):
    """The X server goes away under the program, in every state it can be in."""

    # Programs started one after another, so that each way the loss can be
    # noticed first (a tick's round trip, the desktop's socket, Qt's own
    # connection) gets its turn.
    ROUNDS = soak(30, 1)
    EXIT_WITHIN = 1.0

    def test_ends_at_once_with_one_line_and_status_1(self):
        states = [("stopped", None), ("automatic at 1 ms", "1"), ("automatic at 2000 ms", "2000")]
        ways = [("killed", signal.SIGKILL), ("shut down", signal.SIGTERM)]
        slowest = 0.0
        trials = 0
        for _ in range(self.ROUNDS):
            for state, interval in states:
                for way, signum in ways:
                    with self.subTest(state=state, server=way):
                        slowest = max(slowest, self.lose_display(interval, signum))
                        trials += 1
        record_figure("display lost", f"{trials} trials, slowest exit {slowest * 1000:.1f} ms "
                                      "after the signal to the server")

    def test_lost_while_the_program_starts(self):
        # Between the program's own check of the display and Qt's connection
        # the server may go too: one line at most (the program's), never Qt's
        # abort with its lines. Gone before the program reached it, the
        # display is not there at all.
        said = collections.Counter()
        wrong = []
        for trial in range(soak(100, 20)):
            # A number apart from the other suites': this server goes while
            # the program may still be about to connect.
            number = random.randrange(3000, 4000)
            try:
                xvfb = Xvfb(number=number)
            except RuntimeError:
                continue  # that number is taken
            with xvfb, tempfile.TemporaryDirectory(prefix="runtime-") as runtime:
                process = subprocess.Popen(
                    [PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                    env={**os.environ, "DISPLAY": xvfb.display, "XDG_RUNTIME_DIR": runtime})
                time.sleep(random.uniform(0, 0.2))
                xvfb.process.send_signal(random.choice([signal.SIGKILL, signal.SIGTERM]))
                try:
                    _, errors = process.communicate(timeout=WAIT)
                finally:
                    processes.stop(process, gently=False)
            lines = errors.splitlines()
            said[(process.returncode, lines[0].replace(xvfb.display, ":N") if lines else "")] += 1
            if len(lines) > 1 or any("Qt platform plugin" in line for line in lines):
                wrong.append((trial, process.returncode, lines))
        record_figure("display lost at start", "; ".join(
            f"{count} x status {status} {line!r}" for (status, line), count in said.items()))
        self.assertEqual(wrong, [])

    def lose_display(self, interval, signum):
        """Returns the seconds from the signal to the server to the program's end."""
        session = Session(PROGRAM, RECORDER)
        try:
            if interval:
                session.set_interval(interval)
                session.point_at_target(300, 300)
                session.x.tap("F1")
                if interval == "1":
                    session.target.wait_for(session.target.mark(), 10 * GESTURE_EVENTS, WAIT)
                else:
                    time.sleep(0.2)
            # The tests' own connection goes first: Xlib would end this process too.
            session.x.close()
            process = session.program.process
            sent = time.monotonic()
            session.xvfb.process.send_signal(signum)
            status = process.wait(timeout=WAIT)
            took = time.monotonic() - sent
            display = session.xvfb.display
            lines = session.program.stderr()
        finally:
            session.close()
        # A negative status is a signal: an abort or a crash, with or without a core.
        self.assertEqual(status, 1, "the program did not exit with status 1")
        self.assertEqual(lines, [f'banmacro: lost the connection to X display "{display}"'])
        self.assertLess(took, self.EXIT_WITHIN)
        return took


class FloodTest(E2ETestCase):
    SECONDS = soak(60.0, 5.0)
    WARM_UP = soak(5.0, 1.0)
    # Resident memory may move a little as the allocator and Qt's caches
    # settle. Over the full run's 55 s after the warm-up, some 35,000
    # gestures or more, a leak of 30 bytes a gesture goes beyond this. The
    # ThreadSanitizer build allows more (its shadow memory grows with what
    # the program touches: 990 to 1040 KiB over the shortened run).
    RSS_GROWTH_KIB = settings.number("FLOOD_RSS_GROWTH_KIB", 1024)

    def test_a_period_of_1_ms_then_f2_stops_at_once_and_the_window_takes_typing(self):
        self.session.set_interval("1")
        self.session.point_at_target(150, 850)
        mark = self.target.mark()
        self.press("F1")
        time.sleep(self.WARM_UP)
        rss_warm = self.session.program.rss_kib()
        time.sleep(self.SECONDS - self.WARM_UP)
        rss_end = self.session.program.rss_kib()

        stopped = self.press("F2")
        # The server has handled F2's press when it passes this mark on.
        self.x.send_mark(self.target.window, 2)
        self.assertTrue(self.target.wait_quiet(0.5, WAIT), "gestures go on after F2")
        events = self.target.events_since(mark)
        marked = next(i for i, e in enumerate(events) if e.type == "mark")
        gestures = without_hotkey_releases(events[:marked] + events[marked + 1:])
        count = len(gestures) // GESTURE_EVENTS
        self.assertGestures(gestures, 150, 850, count)
        # At most the tick under way when F2 came: its gesture, or the one
        # its clock fired just before the program read F2.
        begun_after = gesture_starts(events[marked:])
        last_ms = (events[-1].monotonic_ns - stopped) / 1e6
        record_figure("flood", f"{count} whole gestures in {self.SECONDS:.0f} s at 1 ms "
                               f"({count / self.SECONDS:.0f}/s); {len(begun_after)} begun after "
                               f"the server had F2; the last event {last_ms:.2f} ms after F2 "
                               f"was sent; VmRSS {rss_warm} KiB after {self.WARM_UP:.0f} s, "
                               f"{rss_end} KiB at the end")
        self.assertLessEqual(len(begun_after), 1, "gestures began after F2")
        self.assertLessEqual(rss_end - rss_warm, self.RSS_GROWTH_KIB, "resident memory grew")

        # Still responsive, and the box still takes typing: a new interval works.
        self.x.ping(self.session.program.window, WAIT)
        self.session.set_interval("40")
        self.session.point_at_target(150, 850)
        self.assertRepeatsThenStops(40, 1.0)


class ManyPressesTest(E2ETestCase):
    PRESSES = soak(10000, 500)

    def test_each_press_is_one_whole_gesture(self):
        # The next press goes as soon as the last gesture is whole at the
        # target: the fastest rate at which each press stays its own.
        self.session.point_at_target(640, 200)
        mark = self.target.mark()
        began = time.monotonic()
        for press in range(1, self.PRESSES + 1):
            press_mark = self.target.mark()
            self.x.tap("F5")
            arrived = self.target.wait_until(
                press_mark,
                lambda events: len(without_hotkey_releases(events)) >= GESTURE_EVENTS, WAIT)
            self.assertGreaterEqual(len(without_hotkey_releases(arrived)), GESTURE_EVENTS,
                                    f"press {press} gave no whole gesture")
        elapsed = time.monotonic() - began
        self.target.wait_quiet(0.3, WAIT)
        events = without_hotkey_releases(self.target.events_since(mark))
        record_figure("many presses", f"{self.PRESSES} F5 presses sent, "
                                      f"{len(gesture_starts(events))} gestures received "
                                      f"({len(events)} events) in {elapsed:.1f} s, "
                                      f"{self.PRESSES / elapsed:.0f} presses/s")
        self.assertGestures(events, 640, 200, self.PRESSES)


if __name__ == "__main__":
    unittest.main()
