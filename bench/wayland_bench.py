#!/usr/bin/python3
"""Measures F5 to the gesture's first event (the right button down) and to
its last (the second Enter up) at a native Wayland window of the tests'
own, in a headless sway, KWin and GNOME Shell each, and beside them the
same figures for the X11 program on a private Xvfb (run_bench.py
--latency), all in one run; writes the table to WAYLAND_RESULTS.md.

The recording window shows no menu and opens no dialog of a toolkit's:
where the desktop reports nothing the gesture keeps its fixed waits (the
button held 60 ms, 60 ms after the release, 150 ms after the Enter that
runs the item), and at that window it does everywhere. On X11 the target
shows it has no menu and the gesture waits 25 ms quietly instead.

Then the same at a real GTK 3 context menu (tests/e2e/wayland/
gtk_menu_target.py), where a desktop that reports menus and windows ends
each wait on them: F5 to the last key where the item opens nothing, and
with a dialog 300 and 800 ms after the item, how many last Enters
confirmed it after one learning gesture, and how long after the dialog
had the focus.

Needs root (the sessions run in private namespaces). Run through `make
bench-wayland`, which builds what it needs first."""

import argparse
import datetime
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "e2e", "wayland")]

from gnome_session import GnomeSession  # noqa: E402
from harness import processes  # noqa: E402
from harness.stats import percentile  # noqa: E402
from kwin_session import KwinSession  # noqa: E402
from gtk_menu_gestures import APP_ID, ESCAPE, GtkMenuGestures  # noqa: E402
from recorded_gestures import F5, GESTURE_LINES, MS, RecordedGestures  # noqa: E402
from sway_session import InputSender, SwaySession  # noqa: E402
from test_banmacro_kwin import ARRANGE  # noqa: E402

LEFT_SHIFT = 42


class Recording(RecordedGestures):
    """What the recorder got, without a test case around it."""

    def gesture_events(self):
        # The hotkey's release reaches the window on KWin and GNOME.
        return [event for event in self.recorded()
                if not (event[0] == "key" and event[1] in (F5, LEFT_SHIFT))]


class GtkTarget(GtkMenuGestures):
    """What the GTK 3 menu target reported, without a test case around it."""

    def __init__(self, session, dialog_ms):
        self.session = session
        self.dialog_ms = dialog_ms
        self.sender = None  # once the session has one
        self.start_target()


def recorder(build, recorder_arguments):
    """The tests' recording window: its app id and what it got."""
    def spawn(session):
        recording = Recording()
        recording.record(session.spawn([build.recorder, *recorder_arguments]))
        return "banmacro-recorder", recording
    return spawn


def gtk_target(dialog_ms):
    def spawn(session):
        return APP_ID, GtkTarget(session, dialog_ms)
    return spawn


def window_and_program(session, build, window):
    """The target window, then the program, each once its window is up."""
    app_id, watched = window(session)
    session.wait_for_window(app_id)
    processes.Lines(session.spawn([build.program]).stderr)
    session.wait_for_window("banmacro")
    return app_id, watched


def start_sway(build, window):
    session = SwaySession()
    session.start()
    # sway shows no popups: the program sees menus on the accessibility
    # bus, which a user switches on once (the README says how).
    session.gdbus("call", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                  "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")
    sender = InputSender(session, build.sender)
    app_id, watched = window_and_program(session, build, window)
    session.command(f'[app_id="{app_id}"] focus')
    session.command("seat seat0 cursor set 1100 650")
    sender.send("sync")
    return session, watched, sender


def start_kwin(build, window):
    session = KwinSession()
    session.allow(build.sender)
    session.allow(build.program)
    session.start()
    sender = InputSender(session, build.sender)
    app_id, watched = window_and_program(session, build, window)
    session.run_script(ARRANGE.replace("TARGET", app_id))
    sender.send("sync")
    return session, watched, sender


def start_gnome(build, window):
    session = GnomeSession()
    session.start()
    # Before any window: a headless shell has no input devices until then.
    sender = InputSender(session, build.sender)
    sender.send("nudge")
    sender.press(LEFT_SHIFT)
    app_id, watched = window_and_program(session, build, window)
    session.wait_for_grabs((59, 60, F5))
    session.arrange(app_id, sender)
    time.sleep(0.5)
    return session, watched, sender


# The recorder's own dialog, at once: a slower one is measured at the GTK
# target, where what the first gesture missed is closed before the next.
DIALOG_MS = (0,)
GTK_DIALOG_MS = (300, 800)

COMPOSITORS = [("sway 1.7", start_sway), ("KWin 5.27", start_kwin),
               ("GNOME Shell 43", start_gnome)]


def measure(start, build, presses, dialog_ms=None):
    """F5 to the first and to the last event of each gesture, in ms, how
    many gestures did not come whole, and with a dialog dialog_ms after the
    item, how many last Enters missed it."""
    arguments = () if dialog_ms is None else ("--dialog-ms", str(dialog_ms))
    session, recording, sender = start(build, recorder(build, arguments))
    first, last, lost, missed = [], [], 0, 0
    try:
        for _ in range(presses):
            before = len(recording.gesture_events())
            pressed = time.monotonic_ns()
            sender.press(F5)
            whole = before + len(GESTURE_LINES)
            if not recording.wait_until(lambda: len(recording.gesture_events()) >= whole, 5):
                lost += 1
                time.sleep(1)
                continue
            events = recording.gesture_events()[before:whole]
            first.append((events[0][3] - pressed) / MS)
            last.append((events[-1][3] - pressed) / MS)
            if dialog_ms is not None and events[-1] not in recording.dialog_events:
                missed += 1
            time.sleep(0.2 if dialog_ms is None else 0.6)
    finally:
        session.close()
    return first, last, lost, missed


def measure_gtk(start, build, presses, dialog_ms):
    """At the GTK 3 menu target: where its item opens nothing (dialog_ms
    -1), F5 to the last key reaching its window, in ms, for each gesture.
    With a dialog dialog_ms after the item: after one learning gesture, how
    many last Enters confirmed it, and for those, F5 to the confirmation
    and the confirmation after the dialog's focus, in ms."""
    session, target, sender = start(build, gtk_target(dialog_ms))
    target.sender = sender
    took, after_focus, confirmed = [], [], 0
    try:
        time.sleep(0.3)
        counted = presses if dialog_ms < 0 else presses + 1
        for index in range(counted):
            ends = ("key Return",) if dialog_ms < 0 else ("dialog-confirmed",)
            start_ns, records = target.gesture(ends)
            times = dict(records)
            if dialog_ms < 0:
                if "key Return" in times:
                    took.append((times["key Return"] - start_ns) / MS)
            elif "dialog-confirmed" in times:
                if index > 0:
                    confirmed += 1
                    took.append((times["dialog-confirmed"] - start_ns) / MS)
                    after_focus.append(
                        (times["dialog-confirmed"] - times.get("dialog-focused", 0)) / MS)
            elif target.wait_for_record(start_ns, ("dialog-focused",), 5):
                sender.press(ESCAPE)  # the dialog the last Enter missed
                target.wait_for_record(start_ns, ("dialog-closed",), 5)
            time.sleep(0.5)
    finally:
        session.close()
    return took, after_focus, confirmed


def x11_figures(presses):
    """The X11 program's figures from run_bench.py --latency, in ms."""
    run = subprocess.run([sys.executable, os.path.join(HERE, "run_bench.py"), "--latency",
                          str(presses), "--only", "linux"], capture_output=True, text=True,
                         env=dict(os.environ, PYTHONPATH=os.path.join(ROOT, "tests", "e2e")))
    if run.returncode != 0:
        raise RuntimeError("run_bench.py --latency failed:\n" + run.stderr[-2000:])
    found = {}
    for name, pattern in (("first", r"press to first event.*?median (\d+) us"),
                          ("last", r"press to last event.*?median (\d+) us")):
        match = re.search(pattern, run.stdout)
        if not match:
            raise RuntimeError("no figure in run_bench.py's output:\n" + run.stdout)
        found[name] = int(match.group(1)) / 1000
    return found


def summary(values):
    if not values:
        return "n/a"
    return (f"{statistics.median(values):.1f} (p90 {percentile(values, 0.90):.1f}, "
            f"max {max(values):.1f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "native"))
    parser.add_argument("--presses", type=int, default=30)
    parser.add_argument("--dialog-presses", type=int, default=10)
    parser.add_argument("--gtk-presses", type=int, default=10)
    parser.add_argument("--only", nargs="+", metavar="DESKTOP",
                        help="measure only these of sway, kwin, gnome (and no X11)")
    parser.add_argument("--results", default=os.path.join(HERE, "WAYLAND_RESULTS.md"))
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("wayland_bench: needs root (the sessions run in private namespaces)",
              file=sys.stderr)
        return 1

    class Build:
        program = os.path.join(args.build, "banmacro")
        recorder = os.path.join(args.build, "tests", "e2e", "wayland", "wayland_input_recorder")
        sender = os.path.join(args.build, "tests", "e2e", "wayland", "wayland_input_sender")

    started = datetime.datetime.now(datetime.timezone.utc)
    load = os.getloadavg()
    rows = []
    for name, start in COMPOSITORS:
        if args.only and name.split()[0].lower() not in args.only:
            continue
        first, last, lost, _ = measure(start, Build, args.presses)
        row = [name, summary(first), summary(last), f"{lost} of {args.presses}"]
        for dialog_ms in DIALOG_MS:
            _, last, lost, missed = measure(start, Build, args.dialog_presses, dialog_ms)
            row.append(f"{summary(last)}; {missed} of {args.dialog_presses - lost} missed")
        took, _, _ = measure_gtk(start, Build, args.gtk_presses, -1)
        row.append(f"{summary(took)}; {len(took)} of {args.gtk_presses} reached the window")
        for dialog_ms in GTK_DIALOG_MS:
            took, after_focus, confirmed = measure_gtk(start, Build, args.gtk_presses, dialog_ms)
            row.append(f"{confirmed} of {args.gtk_presses}; {summary(took)}; "
                       f"{summary(after_focus)}")
        rows.append(row)
        print(" | ".join(row))
    x11 = None if args.only else x11_figures(args.presses)
    if x11:
        rows.append(["X11 (Xvfb, run_bench.py --latency)", f"{x11['first']:.1f} (median)",
                     f"{x11['last']:.1f} (median)", "see run_bench.py"] +
                    ["n/a (bench/RESULTS.md: the dialog figure)"] * len(DIALOG_MS) +
                    ["n/a"] * (1 + len(GTK_DIALOG_MS)))

    with open(args.results, "w") as out:
        out.write("# Wayland benchmark results\n\n")
        out.write(f"Measured {started:%Y-%m-%d %H:%M} UTC by `make bench-wayland`, "
                  f"{args.presses} F5 presses each, 0.2 s apart, at the tests' native "
                  f"recording window; load average at the start "
                  f"{load[0]:.2f} {load[1]:.2f} {load[2]:.2f}. One run: compare within it.\n\n")
        out.write("| desktop | F5 to the click (right button down), ms | F5 to the last event "
                  "(second Enter up), ms | presses with no whole gesture in 5 s" +
                  "".join(f" | dialog {ms} ms after the item's Enter: F5 to the last Enter "
                          f"(ms), last Enters that missed the dialog" for ms in DIALOG_MS) +
                  " | GTK 3 menu, item opens nothing: F5 to the last key (ms)" +
                  "".join(f" | GTK 3 menu, dialog {ms} ms after the item: confirmed after one "
                          f"learning gesture; F5 to the confirmation (ms); the confirmation "
                          f"after the dialog's focus (ms)" for ms in GTK_DIALOG_MS) +
                  " |\n")
        out.write("|---|---|---|---" + "|---" * (len(DIALOG_MS) + 1 + len(GTK_DIALOG_MS)) +
                  "|\n")
        for row in rows:
            out.write("| " + " | ".join(row) + " |\n")
        out.write("\nAt the recording window (no toolkit's menu, its own dialog) the "
                  "Wayland gesture keeps its bounds (60 ms hold, 60 ms after the release, "
                  "150 ms after the item's Enter: 270 ms); a desktop that reports windows "
                  "ends the last wait on the dialog's focus. The recorder's dialog columns: "
                  f"{args.dialog_presses} presses each, 0.6 s apart; it closes on the last "
                  "Enter. The GTK 3 columns use tests/e2e/wayland/gtk_menu_target.py, a real "
                  "context menu whose last item opens a modal dialog (or nothing), "
                  f"{args.gtk_presses} counted presses each, the times the target's own "
                  "(CLOCK_MONOTONIC at its key and response handlers); where a desktop "
                  "reports menus and windows the keys go once the menu is shown and the last "
                  "Enter once the menu went and, after what was learned of the application, "
                  "its dialog has the focus. On X11 the recording window shows it has no "
                  "menu, and the gesture ends after a 25 ms quiet wait. On GNOME a hotkey is "
                  "a shortcut of GNOME Shell's that the program's extension takes and hands "
                  "on over the session bus from inside the shell. The "
                  "Wayland figures are the native build's program, the X11 ones the bench "
                  "build's.\n")
    print(f"written to {args.results}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
