"""The program's end other than through its window: killed with SIGKILL,
after which its watcher gives back at once what the program had bound; or
its compositor lost, which it says in one line."""

import os
import signal
import time

from recorded_gestures import F5

LOST_COMPOSITOR = "banmacro: lost the connection to the Wayland compositor"
# How soon after the program's end its keys are the user's again.
KEYS_BACK_WITHIN = 1.0
# How much later a process of the program's may end than it would: under
# ThreadSanitizer a process sleeps a second in its exit (atexit_sleep_ms).
EXIT_SLACK = int(os.environ.get("WAYLAND_EXIT_SLACK_MS", "0")) / 1000
# How long each press is given to show that F5 is back before the next.
PRESS_EFFECT_SECONDS = 0.05


class ProgramEnd:
    """A mixin for the compositors' test cases: self.session, self.sender,
    self.program, self.program_lines and self.stderr_lines."""

    def kill_program(self):
        """SIGKILL; the time it had ended."""
        self.program.send_signal(signal.SIGKILL)
        self.program.wait(timeout=10)
        return time.monotonic()

    def seconds_until_f5_is_back(self, back):
        """Kills the program, then presses F5 until back() holds (what the
        key does without the program); the time from the end to the press
        that did it."""
        self.ended = ended = self.kill_program()
        while time.monotonic() - ended < KEYS_BACK_WITHIN + 2:
            pressed = time.monotonic()
            self.sender.press(F5)
            effect_by = time.monotonic() + PRESS_EFFECT_SECONDS
            while time.monotonic() < effect_by:
                if back():
                    return pressed - ended
                time.sleep(0.005)
        self.fail(f"F5 was not back within {KEYS_BACK_WITHIN + 2} s of the program's end")

    def assert_f5_back_within_a_second(self, back):
        seconds = self.seconds_until_f5_is_back(back)
        self.assertLessEqual(seconds, KEYS_BACK_WITHIN)
        return seconds

    def assert_watcher_done_within_a_second(self):
        """Once F5 is back: the watcher gives back the rest and ends, within a
        second of the program's end."""
        while self.watchers():
            self.assertLess(time.monotonic() - self.ended, KEYS_BACK_WITHIN + EXIT_SLACK,
                            "the watcher still runs")
            time.sleep(0.01)

    def f5_reached_the_window(self):
        return any(event[:3] == ("key", F5, "pressed") for event in self.recorded())

    def watchers(self):
        """The pids of the program's watchers in this session (found by the
        HOME the session gives its clients)."""
        home = f"HOME={self.session.runtime}".encode()
        found = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/comm") as comm:
                    if comm.read().strip() != "banmacro-watch":
                        continue
                with open(f"/proc/{pid}/environ", "rb") as environ:
                    if home in environ.read().split(b"\0"):
                        found.append(int(pid))
            except OSError:
                continue
        return found

    def assert_compositor_loss_is_one_line(self, compositor):
        """Kills the compositor (the process of that name): the program ends
        with status 1 and one line."""
        said = len(self.stderr_lines)
        os.kill(self.session.process_named(compositor), signal.SIGKILL)
        self.assertEqual(self.program.wait(timeout=15), 1)
        self.program_lines.join(10)
        self.assertEqual(self.stderr_lines[said:], [LOST_COMPOSITOR])
