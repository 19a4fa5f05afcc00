"""F5 to the menu item having run: the gesture against x11_menu_target, a
window whose context menu opens some milliseconds after the right click and
takes the keyboard, as GTK's does (it reads on meanwhile, so keys that come
before the menu reach the document).

A trial is right when Right, Up and Enter reach the menu, Enter runs its
last item, and the last Enter reaches the document. A contender with a pause
to set is tried with each pause in turn, smallest first, until all its
trials at every menu delay are right; the figure is the time from F5 to the
last Enter read from the target's output, over the trials at that pause.

F5 to the dialog confirmed is the same with a target whose last item opens
a confirmation dialog some milliseconds after it ran, made while the target
reads nothing: the last Enter must reach the dialog, and the figure runs to
the target's line saying the dialog took it."""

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


def describe_menu(delay):
    return f"menu after {delay} ms"


def dialog_key(menu_delay, dialog_delay):
    """One condition of the dialog figure, as its times are kept."""
    return f"{menu_delay}/{dialog_delay}"


def describe_dialog(key):
    menu_delay, dialog_delay = key.split("/")
    return f"menu after {menu_delay} ms, dialog {dialog_delay} ms after the item"


class MenuRun:
    name = "menu"
    right_keys = RIGHT_KEYS
    last = LAST
    describe = staticmethod(describe_menu)

    def __init__(self, executable, display, driver, delays, trials):
        self.executable = executable
        self.display = display
        self.driver = driver
        self.delays = delays
        self.trials = trials

    def conditions(self):
        """(key of its times, the target's options) for each condition."""
        return [(delay, {"delay_ms": delay}) for delay in self.delays]

    def pauses(self, contender):
        return contender.menu_pauses

    def is_right(self, lines):
        return key_lines(lines) == self.right_keys and "ran Select-All" in lines

    def left_open(self, lines):
        """Whether a menu that opened after the keys still holds the keyboard."""
        return lines.count("closed") < sum(1 for line in lines if line.startswith("open"))

    def measure(self, contender, restart):
        """The contender's figures; restart() starts it again once its pause
        has changed."""
        result = {"pause_ms": None, "times_ms": {}, "wrong": [], "right_trials": {}}
        for pause in self.pauses(contender):
            if pause is not None and pause != contender.pause_ms:
                contender.pause_ms = pause
                if contender.has_process:
                    restart()
            times, wrong = self._trials_at_each_condition(contender)
            if wrong is None:
                result["pause_ms"] = pause
                result["times_ms"] = times
                break
            result["wrong"].append({"pause_ms": pause, **wrong})
            print(f"   {self.name}, pause {pause} ms: wrong with the {wrong['condition']}, "
                  f"trial {wrong['trial']}: {wrong['keys']}", flush=True)
        else:
            result["failed"] = "wrong at every pause tried"
        contender.rest_pointer()
        for key, values in result["times_ms"].items():
            print(f"   {self.name}, {self.describe(key)}, pause {result['pause_ms']}: median "
                  f"{median(values):.1f} ms", flush=True)
        return result

    def _trials_at_each_condition(self, contender):
        """The times under each condition, or the first wrong trial."""
        times = {}
        for key, options in self.conditions():
            target = MenuTarget(self.executable, self.display, "document", GEOMETRY,
                                focus=True, wait="async", **options)
            try:
                x, y = target.centre()
                self.driver.send(f"move {x} {y}")
                self.driver.send(f"focus {target.window}")
                times[key] = []
                for trial in range(self.trials):
                    took, lines, left_open = self._trial(contender, target)
                    if took is None:
                        return None, {"condition": self.describe(key), "trial": trial + 1,
                                      "keys": " ".join(k.split(" ", 1)[1]
                                                       for k in key_lines(lines)),
                                      "left_open": left_open}
                    times[key].append(took)
            finally:
                target.stop()
        return times, None

    def _trial(self, contender, target):
        """(ms from F5 to the last line or None when wrong, the target's
        lines, whether a window stayed open that holds the keys)."""
        sent = contender.trigger_once()
        lines = target.lines_until(self.last, TRIAL_TIMEOUT)
        right = self.is_right(lines)
        took = (target.last_line_ns - sent) / 1e6 if right else None
        left_open = self.left_open(lines)
        if left_open:
            self.driver.tap("Escape")
            target.quiet_lines(0.3)
        return took, lines, left_open


class DialogRun(MenuRun):
    """The menu's last item opens a dialog after each of dialog_delays (ms),
    made while the target reads nothing; right when the last Enter confirms
    it."""

    name = "dialog"
    right_keys = RIGHT_KEYS[:-1] + ["key dialog Return"]
    last = "confirmed"
    describe = staticmethod(describe_dialog)
    # Past the menu's pauses, in steps of the longest dialog delay: the last
    # Enter's pause must outlast the dialog's making.
    LONGER = (1.1, 1.2, 1.5, 2, 3)

    def __init__(self, executable, display, driver, menu_delays, dialog_delays, trials):
        super().__init__(executable, display, driver, menu_delays, trials)
        self.dialog_delays = dialog_delays

    def conditions(self):
        """The longest dialog delay first: a pause too short for it is found
        wrong at its first trial, without the trials of the others before."""
        return [(dialog_key(delay, dialog), {"delay_ms": delay, "dialog_ms": dialog,
                                             "dialog_wait": "busy"})
                for delay in self.delays
                for dialog in sorted(self.dialog_delays, reverse=True)]

    def pauses(self, contender):
        pauses = contender.menu_pauses
        if pauses[-1:] == (None,):
            return pauses
        longest = max(self.dialog_delays)
        return pauses + tuple(round(longest * f) for f in self.LONGER
                              if longest * f > pauses[-1])

    def is_right(self, lines):
        return super().is_right(lines) and "dialog" in lines and self.last in lines

    def left_open(self, lines):
        """A menu still open, or a dialog that came after the last Enter."""
        dialog_open = "dialog" in lines and not {"confirmed", "dismissed"} & set(lines)
        return super().left_open(lines) or dialog_open
