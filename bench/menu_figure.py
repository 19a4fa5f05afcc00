"""F5 to the menu item having run: the gesture against x11_menu_target, a
window whose context menu opens some milliseconds after the right click and
takes the keyboard, as GTK's does (it reads on meanwhile, so keys that come
before the menu reach the document).

A trial is right when Right, Up and Enter reach the menu, Enter runs its
last item, and the last Enter reaches the document. A contender with a pause
to set is tried with each pause in turn, smallest first, until all its
trials at every menu delay are right; the figure is the time from F5 to the
last Enter read from the target's output, over the trials at that pause."""

from statistics import median

from harness.menu_target import MenuTarget

# Away from the program's centred window and from where the pointer rests
# on the recording target, on the 1280x1024 screen.
GEOMETRY = "360x260+900+700"
LAST = "key document Return"
RIGHT_KEYS = ["key menu Right", "key menu Up", "key menu Return", LAST]
TRIAL_TIMEOUT = 3.0


def key_lines(lines):
    """The keys the target got, less F5: a hotkey that a listener only
    watches reaches the focused window too, which says nothing of the menu."""
    return [line for line in lines if line.startswith("key ") and not line.endswith(" F5")]


def is_right(lines):
    return key_lines(lines) == RIGHT_KEYS and "ran Select-All" in lines


class MenuRun:
    def __init__(self, executable, display, driver, delays, trials):
        self.executable = executable
        self.display = display
        self.driver = driver
        self.delays = delays
        self.trials = trials

    def measure(self, contender, restart):
        """The contender's menu figures; restart() starts it again once its
        pause has changed."""
        result = {"pause_ms": None, "times_ms": {}, "wrong": [], "right_trials": {}}
        for pause in contender.menu_pauses:
            if pause is not None and pause != contender.pause_ms:
                contender.pause_ms = pause
                if contender.has_process:
                    restart()
            times, wrong = self._trials_at_each_delay(contender)
            if wrong is None:
                result["pause_ms"] = pause
                result["times_ms"] = times
                break
            result["wrong"].append({"pause_ms": pause, **wrong})
            print(f"   menu, pause {pause} ms: wrong at delay {wrong['delay_ms']} ms, "
                  f"trial {wrong['trial']}: {wrong['keys']}", flush=True)
        else:
            result["failed"] = "wrong at every pause tried"
        contender.rest_pointer()
        for delay, values in result["times_ms"].items():
            print(f"   menu after {delay} ms, pause {result['pause_ms']}: median "
                  f"{median(values):.1f} ms", flush=True)
        return result

    def _trials_at_each_delay(self, contender):
        """The times at each delay, or the first wrong trial."""
        times = {}
        for delay in self.delays:
            target = MenuTarget(self.executable, self.display, "document", GEOMETRY, delay,
                                focus=True, wait="async")
            try:
                x, y = target.centre()
                self.driver.send(f"move {x} {y}")
                self.driver.send(f"focus {target.window}")
                times[delay] = []
                for trial in range(self.trials):
                    took, lines, left_open = self._trial(contender, target)
                    if took is None:
                        return None, {"delay_ms": delay, "trial": trial + 1,
                                      "keys": " ".join(k.split(" ", 1)[1]
                                                       for k in key_lines(lines)),
                                      "left_open": left_open}
                    times[delay].append(took)
            finally:
                target.stop()
        return times, None

    def _trial(self, contender, target):
        """(ms from F5 to the last Enter or None when wrong, the target's
        lines, whether the menu stayed open)."""
        sent = contender.trigger_once()
        lines = target.lines_until(LAST, TRIAL_TIMEOUT)
        right = is_right(lines)
        took = (target.last_line_ns - sent) / 1e6 if right else None
        left_open = lines.count("closed") < sum(1 for line in lines if line.startswith("open"))
        if left_open:
            # A menu that opened after the keys holds the keyboard: close it.
            self.driver.tap("Escape")
            target.quiet_lines(0.3)
        return took, lines, left_open
