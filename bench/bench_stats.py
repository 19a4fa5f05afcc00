"""What the benchmark measures for one contender, and the table of results."""

import json
import os
import random
import time
from dataclasses import asdict, dataclass
from statistics import median
from types import SimpleNamespace

from harness.stats import percentile
from menu_figure import describe_dialog, dialog_key

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


@dataclass(frozen=True)
class Config:
    startups: int = 3
    presses: int = 200
    periods: tuple = (50, 1000)
    # Enough that p99 is not the single worst interval.
    ticks: int = 500
    stop_period: int = 1
    stop_trials: int = 50
    stop_run_s: float = 0.5
    idle_s: float = 30.0
    memory_gestures: int = 10_000
    menu_delays: tuple = (0, 5)
    menu_trials: int = 20
    # The dialog figure: the menu after each of these, its last item's
    # dialog after each of these; as many trials as at the menu.
    dialog_menu_delays: tuple = (0,)
    dialog_delays: tuple = (0, 100)


def load_config(quick=False):
    if quick:
        return Config(startups=1, presses=20, periods=(50, 1000), ticks=6, stop_trials=2,
                      idle_s=3.0, memory_gestures=200, menu_trials=5)
    return Config()


def config_from(data):
    tuples = {k: tuple(data[k]) for k in ("periods", "menu_delays", "dialog_menu_delays",
                                          "dialog_delays") if k in data}
    return Config(**{**data, **tuples})


FIGURE_FIELDS = ("failed", "startup_ms", "rss_start_kib", "rss_before_kib", "rss_after_kib",
                 "memory_lost", "idle", "latency_us", "latency_first_us", "latency_lost", "cost",
                 "repeat", "stop", "stop_rates", "menu", "dialog", "notes")
CONTENDER_FIELDS = ("key", "title", "has_process", "no_process_reason", "missing",
                    "no_menu_reason")


def save_raw(path, results, machine, config, load=None):
    """Every figure of the run, the conditions under load included, so that
    the tables can be written again from it."""
    data = {"machine": machine, "config": asdict(config), "results": [
        {"contender": {f: getattr(r.contender, f) for f in CONTENDER_FIELDS},
         **{f: getattr(r, f) for f in FIGURE_FIELDS}} for r in results.values()],
        "load": load}
    with open(path, "w") as f:
        json.dump(data, f)


def load_raw(path):
    with open(path) as f:
        data = json.load(f)
    results = {}
    for entry in data["results"]:
        contender = SimpleNamespace(**entry.pop("contender"))
        entry["repeat"] = {int(k): v for k, v in entry["repeat"].items()}
        menu = entry.setdefault("menu", None)
        if menu:
            menu["times_ms"] = {int(k): v for k, v in menu["times_ms"].items()}
        # Figures that runs before these rows did not keep.
        for field, empty in (("latency_first_us", []), ("cost", None), ("dialog", None)):
            entry.setdefault(field, empty)
        contender.__dict__.setdefault("no_menu_reason", "")
        results[contender.key] = SimpleNamespace(contender=contender, **entry)
    return results, data["machine"], config_from(data["config"]), data.get("load")


def process_stats(pid):
    """CPU ticks (utime+stime) and RSS of the process, and the ticks of the
    children it has waited for; context switches and run time summed over
    its threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu_ticks = int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)
    child_ticks = int(fields[13]) + int(fields[14])  # cutime, cstime (fields 16 and 17)
    switches = 0
    run_ns = 0
    threads = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                run_ns += int(f.read().split()[0])
            threads += 1
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    rss_kib = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss_kib = int(line.split()[1])
    return {"cpu_ticks": cpu_ticks, "child_ticks": child_ticks, "switches": switches,
            "run_ns": run_ns, "threads": threads, "rss_kib": rss_kib}


def cost_per_gesture(before, after, gestures):
    """The CPU (us) and context switches a gesture, from two readings of
    process_stats: the run time of the threads, and the CPU of the children
    waited for meanwhile (xdotool, run anew for each gesture)."""
    children_us = (after["child_ticks"] - before["child_ticks"]) * 1e6 / CLOCK_TICKS
    return {"cpu_us": ((after["run_ns"] - before["run_ns"]) / 1000 + children_us) / gestures,
            "children_us": children_us / gestures,
            "switches": (after["switches"] - before["switches"]) / gestures}


def cost_summary(cost):
    """The cost per gesture in one line."""
    pieces = []
    if "cpu_us" in cost:
        pieces.append(f"program {cost['cpu_us']:.0f} us CPU" +
                     (f" ({cost['children_us']:.0f} us of it its children's)"
                      if cost["children_us"] else "") +
                     f" and {cost['switches']:.1f} context switches")
    if "server_cpu_us" in cost:
        pieces.append(f"X server {cost['server_cpu_us']:.0f} us CPU")
    return f"a gesture over {cost['presses']} presses: " + ", ".join(pieces)


class Figures:
    def __init__(self, contender, server_pid=None):
        """server_pid: the X server's, for its CPU per gesture."""
        self.contender = contender
        self.server_pid = server_pid
        self.failed = None
        self.startup_ms = []
        self.rss_start_kib = None
        self.rss_before_kib = None
        self.rss_after_kib = None
        self.memory_lost = 0
        self.idle = None
        self.latency_us = []  # press to the gesture's last event
        self.latency_first_us = []  # press to its first event, the click
        self.latency_lost = 0
        self.cost = None  # CPU and switches per gesture over the latency presses
        self.repeat = {}  # period -> dict
        self.stop = []  # (gestures after F2, ms from F2 to the last event or None)
        self.stop_rates = []  # gestures a second while the 1 ms repeat ran
        self.menu = None  # at the menu target: see menu_figure
        self.dialog = None  # at the menu target with a dialog: see menu_figure
        self.notes = []

    # ----- the phases
    def measure(self, config, menu=None, dialog=None):
        c = self.contender
        if c.has_process:
            for attempt in range(config.startups):
                self.startup_ms.append(self._start_up())
                if attempt + 1 < config.startups:
                    c.shutdown()
                    time.sleep(0.5)
            print(f"   start-up {self.startup_ms} ms", flush=True)
            time.sleep(1.0)
            self.rss_start_kib = process_stats(c.pid())["rss_kib"]
            self._idle(config.idle_s)
        else:
            c.ready()
        self._latency(config.presses)
        for period in config.periods:
            if period not in c.skip_periods:
                self._repeat(period, config.ticks)
        if c.has_process:
            if "stop_ms" not in c.missing:
                self._stop(config)
            if "rss_after" not in c.missing:
                self._memory(config.memory_gestures)
        if menu:
            self.menu = self._at_menu_target(menu)
        if dialog:
            self.dialog = self._at_menu_target(dialog)

    def measure_latency(self, presses):
        """The gesture latency alone: one start-up, then the presses."""
        self._start_once()
        self._latency(presses)

    def measure_menu(self, menu):
        """The menu figure alone: one start-up, then the menu's trials."""
        self._start_once()
        self.menu = self._at_menu_target(menu)

    def measure_dialog(self, dialog):
        """The dialog figure alone: one start-up, then its trials."""
        self._start_once()
        self.dialog = self._at_menu_target(dialog)

    def _start_once(self):
        if self.contender.has_process:
            self.startup_ms.append(self._start_up())
        else:
            self.contender.ready()

    def _at_menu_target(self, run):
        """A MenuRun's figures, its wrong trials noted; None for a contender
        that cannot meet the menu target."""
        c = self.contender
        if not c.menu_pauses:
            return None

        def restart():
            c.shutdown()
            self._start_up()

        result = run.measure(c, restart)
        for wrong in result["wrong"]:
            self.notes.append(f"at the {run.name} with a pause of {wrong['pause_ms']} ms: wrong "
                              f"with the {wrong['condition']}, trial {wrong['trial']}: "
                              f"the target got the keys {wrong['keys']}" +
                              (f"; the {run.name} stayed open" if wrong.get("left_open") else ""))
        return result

    def _start_up(self):
        c = self.contender
        c.rest_pointer()
        index = c.stream.count()
        t0 = c.launch()
        deadline = time.monotonic() + 90
        while time.monotonic() < deadline:
            if c.process.poll() is not None:
                raise RuntimeError(f"exited with {c.process.returncode} while starting")
            c.driver.tap("F5")
            if c.stream.wait_for(lambda g: len(g) > index, 0.01):
                break
        else:
            raise TimeoutError("the hotkeys never answered")
        first = c.stream.gestures_since(index)[0].first_ns
        c.stream.wait_quiet(0.3, 10)
        c.ready()
        return (first - t0) / 1e6

    def _idle(self, seconds):
        pid = self.contender.pid()
        helper = self.contender.helper_stats_pid()
        before = process_stats(pid)
        helper_before = process_stats(helper) if helper else None
        time.sleep(seconds)
        after = process_stats(pid)
        if helper:
            helper_after = process_stats(helper)
            self.notes.append(
                f"idle {seconds:.0f} s of its wineserver (shared with the target): "
                f"{(helper_after['cpu_ticks'] - helper_before['cpu_ticks']) * 1000 / CLOCK_TICKS:.0f}"
                f" ms CPU, {(helper_after['run_ns'] - helper_before['run_ns']) / 1000:.0f} us run "
                f"time, {helper_after['switches'] - helper_before['switches']} context switches")
        self.idle = {
            "seconds": seconds,
            "cpu_ms": (after["cpu_ticks"] - before["cpu_ticks"]) * 1000 / CLOCK_TICKS,
            "run_us": (after["run_ns"] - before["run_ns"]) / 1000,
            "switches": after["switches"] - before["switches"],
            "threads": after["threads"],
        }
        print(f"   idle {self.idle}", flush=True)

    def _usage(self):
        """Readings of the contender's process, its helper and the X server,
        for what the presses between two of them cost."""
        c = self.contender
        helper = c.helper_stats_pid() if c.has_process else None
        return {name: process_stats(pid) if pid else None for name, pid in
                (("program", c.pid() if c.has_process else None), ("helper", helper),
                 ("server", self.server_pid))}

    def _cost(self, before, presses):
        """CPU and context switches a press, over the latency presses."""
        after = self._usage()
        self.cost = {"presses": presses}
        if before["program"]:
            self.cost.update(cost_per_gesture(before["program"], after["program"], presses))
        if before["server"]:
            self.cost["server_cpu_us"] = cost_per_gesture(before["server"], after["server"],
                                                          presses)["cpu_us"]
        if before["helper"] and after["helper"]:
            helper = cost_per_gesture(before["helper"], after["helper"], presses)
            self.notes.append(f"over {presses} F5 presses its wineserver (shared with the target) "
                              f"used {helper['cpu_us']:.0f} us CPU and "
                              f"{helper['switches']:.1f} context switches a gesture")

    def _latency(self, presses):
        c = self.contender
        c.sync_clock()
        before = self._usage()
        lost_in_a_row = 0
        for _ in range(presses):
            index = c.stream.count()
            sent = c.trigger_once()
            gesture = c.stream.complete_gesture_after(index, 2.0)
            if gesture is None or gesture.first_ns < sent:
                self.latency_lost += 1
                lost_in_a_row += 1
                if lost_in_a_row >= 3:
                    raise RuntimeError("three gestures in a row did not arrive whole")
                c.stream.wait_quiet(0.3, 5)
                continue
            lost_in_a_row = 0
            self.latency_us.append((gesture.last_ns - sent) / 1000)
            self.latency_first_us.append((gesture.first_ns - sent) / 1000)
            time.sleep(random.uniform(0.005, 0.025))
        c.stream.wait_quiet(0.2, 5)
        self._cost(before, presses)
        print(f"   latency median {median(self.latency_us):.0f} us; {cost_summary(self.cost)}",
              flush=True)

    def _repeat(self, period, ticks):
        c = self.contender
        c.sync_clock()
        index = c.stream.count()
        if c.has_process:
            # A contender whose gesture outlasts the period ticks at its own
            # pace: its figures say so, rather than a timeout.
            pace_ms = max(period, median(self.latency_us) / 1000 if self.latency_us else 0)
            c.start_repeat(period)
            arrived = c.stream.wait_for(lambda g: len(g) >= index + ticks,
                                        pace_ms * ticks / 1000 * 3 + 20)
            c.stop_repeat()
            if not arrived:
                raise TimeoutError(f"fewer than {ticks} ticks at {period} ms")
        else:
            c.repeat_ticks(period, ticks)
            c.stream.wait_for(lambda g: len(g) >= index + ticks, 5)
        c.stream.wait_quiet(0.5, 10)
        starts = [g.first_ns for g in c.stream.gestures_since(index)[:ticks]]
        intervals = [(b - a) / 1e6 for a, b in zip(starts, starts[1:])]
        errors = [i - period for i in intervals]
        self.repeat[period] = {
            "mean": sum(intervals) / len(intervals),
            "p99_abs_error": percentile([abs(e) for e in errors], 0.99),
            "drift": (starts[-1] - starts[0]) / 1e6 - (len(starts) - 1) * period,
            "errors": errors,
        }
        r = self.repeat[period]
        print(f"   {period} ms: mean {r['mean']:.3f} p99|e| {r['p99_abs_error']:.3f} "
              f"drift {r['drift']:.3f}", flush=True)

    def _stop(self, config):
        c = self.contender
        c.sync_clock()
        for _ in range(config.stop_trials):
            index = c.stream.count()
            c.start_repeat(config.stop_period)
            if not c.stream.wait_for(lambda g: len(g) >= index + 10, 10):
                raise TimeoutError(f"no repeat at {config.stop_period} ms")
            time.sleep(config.stop_run_s)
            sent = c.stop_repeat()
            c.stream.wait_quiet(0.5, 20)
            run = c.stream.gestures_since(index)
            after = [g for g in run if g.first_ns > sent]
            before = [g.first_ns for g in run if g.first_ns <= sent]
            last = c.stream.last_event_ns
            self.stop.append((len(after), (last - sent) / 1e6 if last > sent else None))
            if len(before) > 1:
                self.stop_rates.append((len(before) - 1) / ((before[-1] - before[0]) / 1e9))
            time.sleep(0.2)
        print(f"   stop {self.stop}", flush=True)

    def _memory(self, gestures):
        c = self.contender
        c.sync_clock()
        self.rss_before_kib = process_stats(c.pid())["rss_kib"]
        lost_in_a_row = 0
        for _ in range(gestures):
            index = c.stream.count()
            c.trigger_once()
            if c.stream.complete_gesture_after(index, 2.0) is None:
                self.memory_lost += 1
                lost_in_a_row += 1
                if lost_in_a_row >= 3:
                    raise RuntimeError("three gestures in a row did not arrive whole")
                c.stream.wait_quiet(0.3, 5)
            else:
                lost_in_a_row = 0
        c.stream.wait_quiet(0.3, 10)
        time.sleep(0.5)
        self.rss_after_kib = process_stats(c.pid())["rss_kib"]
        print(f"   rss {self.rss_start_kib} {self.rss_before_kib} -> {self.rss_after_kib} KiB",
              flush=True)


# ----- the table

METHOD = """\
- Times are CLOCK_MONOTONIC. A press's time is read by the XTest driver just
  before it writes the press to the X server; an event's time is read by the
  target when it takes the event off its connection. The Win32 target stamps
  with the performance counter, which Wine runs on CLOCK_MONOTONIC_RAW; the
  driver reads both clocks back to back before each phase to convert.
- Gesture latency: F5 pressed and released through XTest, to the tenth event
  of the gesture at the target (right button down and up, Right, Up, Enter,
  Enter, each down and up). The next press follows 5 to 25 ms after the
  gesture arrived. The floor's time runs from its own first request.
  Percentiles are nearest-rank: with 499 intervals, p99 is the fifth largest.
  F5 to the click is the same press to the gesture's first event.
- Cost a gesture: over the latency presses, from just before the first to
  after the last gesture, the program's run time summed over its threads
  (/proc/PID/task/*/schedstat) and the CPU of the children it waited for
  meanwhile (cutime + cstime, in clock ticks: the xdotool that xbindkeys
  runs anew for each gesture, in a grandchild that xbindkeys, started as
  its subreaper, waits for), its context switches, and the X server's
  (Xvfb's) run time, each divided by the presses. The X server's figure
  holds the F5 presses and the recording target's reading too, the same
  for every contender. The minimal hotkey client
  (bench/minimal_hotkey_client.cpp) grabs F5 on the root, polls its one
  connection and at each press lets the keyboard go and sends the ten
  events back to back: the least a hotkey macro can cost. The ratios
  divide by its figures in the same run; it answers F5 only, so it has no
  repeat, stop, memory or menu figures.
- Repeat: the interval is put into the contender's box (typed into the Linux
  window as a user would; set with WM_SETTEXT under Wine; a file that F1
  reads for the scripts), then F1; a tick is the arrival of a gesture's right
  button press; F2 after the last of the run's ticks (500 in a full run).
  Drift: last tick - first - (ticks - 1) x period.
- Stop: F1 at 1 ms, 0.5 s of ticks, then F2. Gestures after F2 count those
  whose first event arrived after F2 was sent: one may have begun while F2
  was on its way to the program, so at most one is no fault.
- Idle: 30 s with automatic mode stopped, right after start-up. CPU time is
  utime + stime from /proc/PID/stat (clock ticks of 10 ms); run time sums
  /proc/PID/task/*/schedstat (ns); context switches sum voluntary and
  nonvoluntary ones of every thread from /proc/PID/task/*/status.
- Memory: VmRSS of the contender's long-lived process (the program, the
  Python interpreter, xbindkeys; xdotool runs anew for every gesture) after
  start-up, and after 10,000 F5 gestures, each awaited before the next;
  the growth is over those 10,000, and judged per gesture.
- Start-up: from just before exec to the first gesture's first event, F5
  being pressed every 10 ms from the exec on; median of three starts. Wine's
  prefix and server are up already, as for a user who has run Wine before.
- Menu: the menu target of the end-to-end tests (x11_menu_target --wait
  async) opens an override-redirect popup menu at the pointer 0 or 5 ms
  after a right click and takes the keyboard with XInput2 grabs, as GTK 3
  does; it reads on meanwhile, so keys that come before the menu reach the
  document. A trial is right when Right, Up and Enter reach the menu, that
  Enter runs its last item and closes it, and the last Enter reaches the
  document. The time runs from just before F5 is sent to the moment the
  benchmark reads the target's line for the last Enter (a pipe and a thread
  of its own in between, the same for every contender). A contender with no
  way of waiting is given a pause after the click and before the last Enter
  (a sleep in the pynput script; xdotool's sleep command in its chain; a
  sleep in the XTest driver for the floor), tried at 0, 1, 2, 3, 5, 7, 10,
  15, 20, 30, 50 and 100 ms in turn until every trial at both delays is
  right; the figure is from the trials at that pause, and the pauses found
  wrong are named under the notes. The plain gesture latency has no pause.
- Dialog: the same menu target, whose last item opens a confirmation
  dialog 0 or 100 ms after it ran (--dialog-ms, --dialog-wait busy: the
  target reads nothing while it makes the dialog), which takes the focus
  once mapped. A trial is right when Right, Up and Enter reach the menu,
  that Enter runs its last item, the dialog comes, and the last Enter
  reaches the dialog; the time runs from F5 to the target's line saying
  the dialog took it. The pauses tried go on past the menu's, to 110, 120,
  150, 200 and 300 ms (1.1 to 3 times the longest dialog delay)."""


def _click_median(f):
    return median(f.latency_first_us) if f.latency_first_us else None


def _cost_figure(name):
    return lambda f: f.cost.get(name) if f.cost else None


# The cost beside the minimal client's: row key, what it compares, the
# figure (us), and the Linux build's target: at most this many times it.
RATIOS = (("ratio_click", "F5 to the click, median", _click_median, 1.5),
          ("ratio_cpu", "the program's CPU a gesture", _cost_figure("cpu_us"), 5),
          ("ratio_server", "the X server's CPU a gesture", _cost_figure("server_cpu_us"), 2))


def _row_values(f, config):
    """One cell per figure for a contender, in table order."""
    c = f.contender
    na_process = f"n/a ({c.no_process_reason})"
    cells = {}
    if f.latency_us:
        cells["lat_med"] = f"{median(f.latency_us):.0f}"
        cells["lat_p99"] = f"{percentile(f.latency_us, 0.99):.0f}"
    if f.latency_first_us:
        cells["click"] = (f"{median(f.latency_first_us):.0f} "
                          f"(p99 {percentile(f.latency_first_us, 0.99):.0f})")
    if f.cost and "server_cpu_us" in f.cost:
        cells["cost_server"] = f"{f.cost['server_cpu_us']:.0f}"
    for period in config.periods:
        r = f.repeat.get(period)
        if r:
            cells[f"mean_{period}"] = f"{r['mean']:.3f}"
            cells[f"med_{period}"] = f"{median([abs(e) for e in r['errors']]):.3f}"
            cells[f"p99_{period}"] = f"{r['p99_abs_error']:.3f}"
            cells[f"drift_{period}"] = f"{r['drift']:+.3f}"
    if c.has_process:
        if f.stop:
            counts = [n for n, _ in f.stop]
            # No event after F2 is no time at all, not a time of 0.
            times = [t for _, t in f.stop if t is not None]
            cells["stop_after"] = f"{median(counts):g} (max {max(counts)})"
            none = len(f.stop) - len(times)
            if not times:
                cells["stop_ms"] = "none"
            else:
                cells["stop_ms"] = (f"{median(times):.3f} (max {max(times):.3f})" +
                                    (f"; none in {none}" if none else ""))
        rates = getattr(f, "stop_rates", [])
        if rates:
            cells["stop_rate"] = f"{median(rates):.0f}"
        if f.cost:
            cells["cost_cpu"] = f"{f.cost['cpu_us']:.0f}" + (
                f" ({f.cost['children_us']:.0f} of it its children's)"
                if f.cost["children_us"] else "")
            cells["cost_switches"] = f"{f.cost['switches']:.1f}"
        if f.idle:
            cells["idle_cpu"] = f"{f.idle['cpu_ms']:.0f} ({f.idle['run_us']:.0f} us run)"
            cells["idle_switches"] = f"{f.idle['switches']}"
        if f.rss_start_kib is not None:
            cells["rss_start"] = f"{f.rss_start_kib / 1024:.1f}"
        if f.rss_after_kib is not None:
            growth = f.rss_after_kib - f.rss_before_kib
            per_gesture = growth * 1024 / config.memory_gestures
            cells["rss_after"] = (f"{f.rss_after_kib / 1024:.1f} ({growth:+d} KiB, "
                                  f"{per_gesture:+.2f} bytes a gesture)")
        if f.rss_after_kib is not None or f.latency_us:
            cells["unanswered"] = f"{f.latency_lost + f.memory_lost}"
        if f.startup_ms:
            cells["startup"] = f"{median(f.startup_ms):.0f} (max {max(f.startup_ms):.0f})"
    else:
        for key in ("stop_after", "stop_ms", "stop_rate", "unanswered", "cost_cpu",
                    "cost_switches", "idle_cpu", "idle_switches", "rss_start", "rss_after",
                    "startup"):
            cells[key] = na_process
    menu_reason = getattr(c, "no_menu_reason", "")
    cells.update(_pause_cells(f.menu, menu_reason, [f"menu_{d}" for d in config.menu_delays],
                              "menu",
                              lambda t: f"{median(t):.1f} (max {max(t):.1f})",
                              "none (waits for what the click opened)"))
    cells.update(_pause_cells(f.dialog, menu_reason,
                              [f"dialog_{key}" for key in _dialog_keys(config)], "dialog",
                              lambda t: f"{median(t):.1f} (min {min(t):.1f}, max {max(t):.1f})",
                              "none (waits for the menu and for the dialog)"))
    missing = dict(c.missing)
    for key, reason in c.missing.items():
        if key.startswith("p99_"):
            missing.setdefault("med_" + key[4:], reason)
    for key, reason in missing.items():
        cells.setdefault(key, f"n/a ({reason})")
    return cells


def _dialog_keys(config):
    return [dialog_key(delay, dialog) for delay in config.dialog_menu_delays
            for dialog in config.dialog_delays]


def _pause_cells(result, reason, keys, prefix, cell, waits):
    """The cells of a figure at the menu target: cell(times) for each of
    keys, and the pause it needed (waits: the words for a contender that
    needs none)."""
    keys = keys + [f"{prefix}_pause"]
    if result is None:
        return {key: f"n/a ({reason})" for key in keys} if reason else {}
    cells = {}
    for key, times in result["times_ms"].items():
        cells[f"{prefix}_{key}"] = cell(times)
    wrong = [w["pause_ms"] for w in result["wrong"]]
    if result.get("failed"):
        tried = "none" if wrong == [None] else f"up to {wrong[-1]} ms"
        cells.update({key: f"wrong (pauses tried: {tried})" for key in keys})
    elif result["pause_ms"] is None:
        cells[f"{prefix}_pause"] = waits
    else:
        cells[f"{prefix}_pause"] = f"{result['pause_ms']:g}" + (
            f" ({wrong[-1]:g} was wrong)" if wrong else "")
    return cells


def _ratio_cells(f, minimal):
    """Each figure of the cost beside the minimal client's, as a ratio."""
    if f.contender.key == "minimal":
        return {key: "n/a (the figures compared against)" for key, *_ in RATIOS}
    cells = {}
    for key, _, figure, _ in RATIOS:
        mine, theirs = figure(f), figure(minimal) if minimal else None
        if mine is not None and theirs:
            cells[key] = f"{mine / theirs:.3f}"
    return cells


def _figure_rows(config):
    rows = [("lat_med", f"gesture latency median, us ({config.presses} presses)"),
            ("lat_p99", "gesture latency p99, us"),
            ("click", "F5 to the click (right button down), median us (p99)"),
            ("cost_cpu", f"CPU a gesture: the program's, us (run time of its threads and CPU of "
             f"its children, over the {config.presses} presses)"),
            ("cost_switches", "context switches a gesture: the program's, all threads"),
            ("cost_server", "CPU a gesture: the X server's (Xvfb), us")]
    rows += [(key, f"{label}, x the minimal client's") for key, label, *_ in RATIOS]
    rows += [(f"menu_{delay}", f"menu after {delay} ms: F5 to the menu item having run and the "
              f"last Enter in the document, median ms ({config.menu_trials} trials)")
             for delay in config.menu_delays]
    rows.append(("menu_pause", "menu: pause it needed after the click and before the last "
                 "Enter, ms (smallest right one)"))
    for key in _dialog_keys(config):
        menu_delay, dialog_delay = key.split("/")
        rows.append((f"dialog_{key}", f"dialog {dialog_delay} ms after the item, menu after "
                     f"{menu_delay} ms: F5 to the dialog confirmed, median ms (min, max; "
                     f"{config.menu_trials} trials)"))
    rows.append(("dialog_pause", "dialog: pause it needed after the click and before the last "
                 "Enter, ms (smallest right one)"))
    for period in config.periods:
        rows += [(f"mean_{period}", f"{period} ms: mean interval, ms ({config.ticks} ticks)"),
                 (f"med_{period}", f"{period} ms: median of abs(interval - period), ms"),
                 (f"p99_{period}", f"{period} ms: p99 of abs(interval - period), ms"),
                 (f"drift_{period}", f"{period} ms: drift over {config.ticks} ticks, ms")]
    rows += [("stop_after", f"stop at {config.stop_period} ms: gestures after F2, median "
              f"of {config.stop_trials}"),
             ("stop_ms", f"stop at {config.stop_period} ms: F2 to last event, ms"),
             ("stop_rate", f"stop at {config.stop_period} ms: gestures a second before F2"),
             ("idle_cpu", f"idle {config.idle_s:.0f} s: CPU time, ms (stat; run time from "
              "schedstat)"),
             ("idle_switches", f"idle {config.idle_s:.0f} s: context switches, all threads"),
             ("unanswered", "F5 presses with no whole gesture within 2 s, latency and memory "
              "runs"),
             ("rss_start", "RSS after start-up, MiB"),
             ("rss_after", f"RSS after {config.memory_gestures:,} gestures, MiB (growth)"),
             ("startup", f"start-up: exec to hotkeys answering, ms (median of "
              f"{config.startups})")]
    return rows


def format_table(results, config):
    keys = list(results)
    header = "| figure | " + " | ".join(results[k].contender.title for k in keys) + " |"
    lines = [header, "|" + "---|" * (len(keys) + 1)]
    minimal = results.get("minimal")
    cells = {k: {**_row_values(results[k], config), **_ratio_cells(results[k], minimal)}
             for k in keys}
    for row, label in _figure_rows(config):
        values = []
        for k in keys:
            value = cells[k].get(row)
            if value is None:
                value = "failed" if results[k].failed else "n/a"
            values.append(value)
        lines.append(f"| {label} | " + " | ".join(values) + " |")
    return "\n".join(lines)


def check_targets(results, config):
    """The targets for the Linux build, each with its figure and verdict."""
    linux = results.get("linux")
    floor = results.get("floor")
    if linux is None or linux.failed or not linux.latency_us:
        return ["- the Linux build did not run to the end: no verdict"]
    checks = []

    def add(name, met, figure):
        checks.append(f"- {'met' if met else 'MISSED'}: {name}: {figure}")

    lat_med = median(linux.latency_us)
    lat_p99 = percentile(linux.latency_us, 0.99)
    if floor and floor.latency_us:
        floor_med = median(floor.latency_us)
        add("gesture latency median at most 2 x floor", lat_med <= 2 * floor_med,
            f"{lat_med:.0f} us against {floor_med:.0f} us ({lat_med / floor_med:.2f} x)")
    if floor and floor.latency_us:
        floor_p99 = percentile(floor.latency_us, 0.99)
        add("gesture latency p99 at most 2 x floor's p99", lat_p99 <= 2 * floor_p99,
            f"{lat_p99:.0f} us against {floor_p99:.0f} us ({lat_p99 / floor_p99:.2f} x)")
    else:
        add("gesture latency p99 (no floor in this run to judge it by)", False,
            f"{lat_p99:.0f} us")
    r = linux.repeat.get(50)
    if r:
        add("50 ms: p99 |error| under 1 ms", r["p99_abs_error"] < 1,
            f"{r['p99_abs_error']:.3f} ms")
        add(f"50 ms: drift under 1 ms over {len(r['errors']) + 1} ticks", abs(r["drift"]) < 1,
            f"{r['drift']:+.3f} ms")
    if linux.stop:
        worst = max(n for n, _ in linux.stop)
        add("after F2 at 1 ms no gesture starts after F2 is handled", worst <= 1,
            f"at most {worst} gesture(s) began after F2 was sent, in {len(linux.stop)} trials "
            "(one may begin while F2 is on its way to the program)")
    if linux.idle:
        add("idle: zero CPU time", linux.idle["cpu_ms"] == 0,
            f"{linux.idle['cpu_ms']:.0f} ms ({linux.idle['run_us']:.0f} us run time)")
        add("idle: at most a handful of wake-ups in 30 s", linux.idle["switches"] <= 5,
            f"{linux.idle['switches']} context switches")
    if linux.rss_after_kib is not None:
        growth = linux.rss_after_kib - linux.rss_before_kib
        per_gesture = growth * 1024 / config.memory_gestures
        add(f"RSS growth under 1 byte a gesture over {config.memory_gestures:,} gestures",
            per_gesture < 1, f"{growth:+d} KiB, {per_gesture:+.2f} bytes a gesture")
    if linux.menu:
        right = not linux.menu.get("failed") and linux.menu["pause_ms"] is None
        add("at a context menu the item runs and the last Enter reaches the document, "
            "with no pause to set", right,
            ", ".join(f"median {median(t):.1f} ms with the menu after {d} ms"
                      for d, t in linux.menu["times_ms"].items()) or "wrong")
    if linux.dialog:
        right = not linux.dialog.get("failed") and linux.dialog["pause_ms"] is None
        add("at a dialog that the menu's item opens later, the last Enter confirms it, "
            "with no pause to set", right,
            ", ".join(f"median {median(t):.1f} ms with the {describe_dialog(k)}"
                      for k, t in linux.dialog["times_ms"].items()) or "wrong")
    checks += _cost_checks(linux, results.get("minimal"))
    unanswered = linux.latency_lost + linux.memory_lost
    add("every F5 press answered", unanswered == 0,
        f"{unanswered} of {len(linux.latency_us) + linux.latency_lost + config.memory_gestures:,} "
        "presses had no gesture within 2 s")
    return checks


def _cost_checks(linux, minimal):
    """The Linux build's cost beside the minimal client's, in the same run."""
    if minimal is None or minimal.failed or not minimal.cost:
        return ["- MISSED: the cost per gesture beside the minimal client (no cost of the "
                "minimal client in this run to judge it by)"]
    checks = []
    for _, name, figure, times in RATIOS:
        mine, theirs = figure(linux), figure(minimal)
        if mine is None or not theirs:
            checks.append(f"- MISSED: {name} at most {times:g} x the minimal client's: "
                          "not measured")
            continue
        checks.append(f"- {'met' if mine <= times * theirs else 'MISSED'}: {name} at most "
                      f"{times:g} x the minimal client's: {mine:.0f} us against {theirs:.0f} us "
                      f"({mine / theirs:.3f} x)")
    return checks


def format_results(results, machine, config, plot_name):
    out = ["# Benchmark results", ""]
    vm = ""
    if machine.get("virtual"):
        vm = (f" A virtual machine (cpuidle {machine.get('cpuidle', 'unknown')}): every wake-up "
              "of an idle virtual CPU goes through the host, so each hop between processes "
              "costs tens to hundreds of microseconds, and other work on the host shows "
              "in the tails.")
    out.append(f"Measured {machine['date']} on {machine['cpu']}, {machine['cores']} cores, "
               f"Linux {machine['kernel']}, Debian {machine['debian']}, by `make bench` "
               f"on a private Xvfb; load average at the start {machine.get('load', '?')}."
               f"{vm} One run: compare medians and ratios within it.")
    out += ["", format_table(results, config), ""]
    out += ["## Targets", ""] + check_targets(results, config) + [""]
    out += ["## How it is measured", "", METHOD, ""]
    out += ["## Interval error per tick at 50 ms", "",
            f"![interval error per tick at 50 ms]({plot_name})", ""]
    failures = [f"- {f.contender.title}: {f.failed}" for f in results.values() if f.failed]
    if failures:
        out += ["## Contenders that failed", ""] + failures + [""]
    notes = [f"- {f.contender.title}: {n}" for f in results.values() for n in f.notes]
    if notes:
        out += ["## Notes on this run", ""] + notes + [""]
    return "\n".join(out)
