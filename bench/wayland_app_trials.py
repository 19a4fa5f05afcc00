#!/usr/bin/python3
"""Trials of the gesture against real applications that no test uses, each
a native Wayland client in a headless sway, KWin or GNOME Shell started as
the end-to-end tests start them: a person's hand (the tests' own input
sender, 150-300 ms between the click and each key) beside F5, to see
whether F5 ends where the hand ends.

What each trial did is read from the application's own side, its
WAYLAND_DEBUG log: the windows it opened (their titles), the popups it
made, which of its surfaces had the keyboard when the last Enter came, and
how long after the window the item opened had got the keyboard. On sway
the compositor's own word (its IPC focus event) is given too.

  gte       gnome-text-editor (GTK 4), its text view's context menu
  designer  Qt 6 Designer (qt6-tools-dev-tools), a form's context menu
  nautilus  Nautilus (GTK 4), a file's context menu, whose last item opens
            Properties; --busy pins it to two CPUs that two busy loops fill

Each run: three hand trials, one F5 gesture to learn the application from
(reported as such), three F5 trials; --patient instead: three hand trials
whose last Enter waits until the item's window has the keyboard. One JSON
line a trial on standard output. Needs root, as the Wayland tests do, and
the native build (make native)."""

import argparse
import json
import os
import random
import re
import socket
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(ROOT, "tests", "e2e"), os.path.join(ROOT, "tests", "e2e", "wayland")]

from gnome_session import GnomeSession  # noqa: E402
from harness import processes  # noqa: E402
from kwin_session import KwinSession  # noqa: E402
from sway_session import InputSender, SwaySession, ipc_message  # noqa: E402

F5, ESCAPE, RIGHT, UP, ENTER, LEFT_SHIFT, LEFT_CONTROL, Z = 63, 1, 106, 103, 28, 42, 29, 44
POINTER = (640, 400)  # where the pointer rests; each application's target is put there
BUSY_CPUS = "2,3"

# One message of the WAYLAND_DEBUG log: [ms.us] (-> for a request) object@id.name(arguments)
MESSAGE = re.compile(
    r"^\[\s*(\d+)\.(\d+)\]\s+(?:\{[^}]*\}\s*)?(->\s*)?(\w+)@(\d+)\.(\w+)\((.*)\)\s*$")

FORM = """<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="geometry"><rect><x>0</x><y>0</y><width>400</width><height>300</height></rect>
  </property>
 </widget>
</ui>
"""


def log_ms():
    """Now as WAYLAND_DEBUG stamps its lines: 32 bits of CLOCK_REALTIME
    microseconds, in milliseconds."""
    return (time.clock_gettime_ns(time.CLOCK_REALTIME) // 1000 % 2**32) / 1000


class ClientLog:
    """What an application's WAYLAND_DEBUG log says of its surfaces and its
    keyboard, as (ms, kind, data) items."""

    def __init__(self):
        self.lock = threading.Lock()
        self.items = []
        self.surface_of_xdg = {}
        self.surface_of_role = {}  # (interface, id) -> wl_surface id
        self.kinds = {}   # wl_surface id -> "toplevel" or "popup"
        self.titles = {}  # wl_surface id -> its toplevel's title

    def on_line(self, line):
        message = MESSAGE.match(line)
        if not message:
            return True
        ms = int(message.group(1)) + int(message.group(2)) / 1000
        request = bool(message.group(3))
        interface, object_id, name, arguments = (message.group(4), int(message.group(5)),
                                                 message.group(6), message.group(7))
        ids = [int(found) for found in re.findall(r"@(\d+)", arguments)]
        with self.lock:
            if request and name == "get_xdg_surface":
                self.surface_of_xdg[ids[0]] = ids[1]
            elif request and interface == "xdg_surface" and name in ("get_toplevel", "get_popup"):
                role = "toplevel" if name == "get_toplevel" else "popup"
                surface = self.surface_of_xdg.get(object_id)
                self.surface_of_role[("xdg_" + role, ids[0])] = surface
                self.kinds[surface] = role
                self.items.append((ms, "new-" + role, surface))
            elif request and interface == "xdg_toplevel" and name == "set_title":
                surface = self.surface_of_role.get((interface, object_id))
                self.titles[surface] = arguments.strip('"')
            elif request and interface in ("xdg_toplevel", "xdg_popup") and name == "destroy":
                surface = self.surface_of_role.get((interface, object_id))
                self.items.append((ms, "gone-" + interface[4:], surface))
            elif not request and interface == "wl_keyboard" and name == "enter":
                self.items.append((ms, "keyboard-enter", ids[0] if ids else None))
            elif not request and interface == "wl_keyboard" and name == "key":
                words = [word.strip() for word in arguments.split(",")]
                self.items.append((ms, "key", (int(words[2]), int(words[3]))))
        return True

    def since(self, ms):
        with self.lock:
            return [item for item in self.items if item[0] >= ms]

    def toplevels(self):
        with self.lock:
            return {surface for surface, kind in self.kinds.items() if kind == "toplevel"}


def what_it_did(log, start, toplevels_before):
    """The trial from the application's side."""
    with log.lock:
        before = [(ms, surface) for ms, kind, surface in log.items
                  if kind == "keyboard-enter" and ms < start]
        popups_left = (sum(1 for _, kind, _ in log.items if kind == "new-popup") -
                       sum(1 for _, kind, _ in log.items if kind == "gone-popup"))
    items = log.since(start)
    focus = before[-1][1] if before else None
    opened, closed, last = [], [], None
    for ms, kind, data in items:
        if kind == "new-toplevel":
            opened.append(data)
            if focus == data:  # the id was a popup's that had the keyboard
                focus = None
        elif kind == "gone-toplevel":
            closed.append(data)
        elif kind == "keyboard-enter":
            focus = data
        elif kind == "key" and data == (ENTER, 1):
            last = (ms, focus)
    if last is None:
        return {"last_enter_into": None}
    ms, focus = last
    into = ("the new window" if focus in opened else "the main window"
            if focus in toplevels_before else log.kinds.get(focus, "no surface"))
    # Surface ids are reused (a popup's for the dialog): its keyboard after
    # it became a toplevel.
    made = next((at for at, kind, data in items
                 if kind == "new-toplevel" and opened and data == opened[0]), None)
    focused = [at for at, kind, data in items
               if kind == "keyboard-enter" and opened and data == opened[0] and at >= made]
    with log.lock:
        return {"last_enter_into": into, "end_ms": round(ms - start, 1),
                "last_enter_after_item_window_focus_ms":
                    round(ms - focused[0], 1) if focused else None,
                "opened": [log.titles.get(surface, "?") for surface in opened],
                "closed": [log.titles.get(surface, "?") for surface in closed],
                "popups": sum(1 for _, kind, _ in items if kind == "new-popup"),
                "popups_left": popups_left}


class Trials:
    def __init__(self, desktop, application, busy, build):
        self.desktop, self.application, self.busy = desktop, application, busy
        self.program = os.path.join(build, "banmacro")
        self.sender_program = os.path.join(build, "tests", "e2e", "wayland",
                                           "wayland_input_sender")
        self.busy_loops = []
        self.compositor_focus = []  # (ms, title), sway's

    def start(self):
        if self.desktop == "sway":
            self.session = SwaySession()
            self.session.start()
            # sway shows no popups: menus come from the accessibility bus,
            # which applications read at their start.
            self.session.gdbus("call", "-d", "org.a11y.Bus", "-o", "/org/a11y/bus", "-m",
                               "org.freedesktop.DBus.Properties.Set", "org.a11y.Status",
                               "IsEnabled", "<true>")
            threading.Thread(target=self._follow_sway_focus, daemon=True).start()
        elif self.desktop == "kwin":
            self.session = KwinSession()
            self.session.allow(self.sender_program)
            self.session.allow(self.program)
            self.session.start()
        else:
            self.session = GnomeSession()
            self.session.start()
        self.sender = InputSender(self.session, self.sender_program)
        if self.desktop == "gnome":
            # a headless shell has no input devices until one is used
            self.sender.send("nudge")
            self.sender.press(LEFT_SHIFT)
        self.log = ClientLog()
        argv, env, self.app_id, self.target = self._application()
        env["WAYLAND_DEBUG"] = "client"
        if self.busy:
            argv = ["taskset", "-c", BUSY_CPUS] + argv
            for _ in range(2):
                self.busy_loops.append(subprocess.Popen(
                    ["taskset", "-c", BUSY_CPUS, "sh", "-c", "while :; do :; done"]))
        app = self.session.spawn(argv, env)
        processes.Lines(app.stdout)
        processes.Lines(app.stderr, self.log.on_line)
        self._wait_for_window(self.app_id)
        program = self.session.spawn([self.program])
        self.program_lines = []
        processes.Lines(program.stderr, lambda line: self.program_lines.append(line) or True)
        processes.Lines(program.stdout)
        self._wait_for_window("banmacro")
        time.sleep(1.5)
        self._arrange()
        time.sleep(1.0)

    def _follow_sway_focus(self):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.connect(self.session.swaysock)
            ipc_message(sock, 2, '["window"]')
            reader = sock.makefile("rb")
            while True:
                header = reader.read(14)
                if len(header) < 14:
                    return
                length, _ = struct.unpack("=II", header[6:])
                event = json.loads(reader.read(length))
                if event.get("change") == "focus":
                    self.compositor_focus.append((log_ms(), event["container"].get("name")))

    def _window_names(self):
        if self.desktop == "kwin":
            return self.session.window_classes()
        return [name for name, _ in self.session.windows()]

    def _wait_for_window(self, app_id, timeout=40):
        deadline = time.monotonic() + timeout
        while app_id not in self._window_names():
            if time.monotonic() > deadline:
                raise TimeoutError(f"no window {app_id}: {self._window_names()}")
            time.sleep(0.2)

    def _application(self):
        """argv, environment, app id, and where in its window the pointer
        goes."""
        home = self.session.runtime
        if self.application == "gte":
            path = os.path.join(home, "notes.txt")
            with open(path, "w") as notes:
                notes.write("one two three\n" * 20)
            os.chmod(path, 0o666)
            return (["gnome-text-editor", "--standalone", path], {"GDK_BACKEND": "wayland"},
                    "org.gnome.TextEditor", (300, 300))
        if self.application == "designer":
            path = os.path.join(home, "form.ui")
            with open(path, "w") as form:
                form.write(FORM)
            os.chmod(path, 0o644)
            return (["/usr/lib/qt6/bin/designer", path], {"QT_QPA_PLATFORM": "wayland"},
                    "designer", (320, 250))
        folder = os.path.join(home, "files")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "report.txt"), "w") as report:
            report.write("x\n")
        os.chmod(folder, 0o777)
        os.chmod(os.path.join(folder, "report.txt"), 0o666)
        return (["nautilus", "--new-window", folder], {"GDK_BACKEND": "wayland"},
                "org.gnome.Nautilus", (330, 140))

    def _arrange(self):
        """The application's window 900x700 with its target under the
        pointer and the focus; the program's window out of the way."""
        x, y = POINTER[0] - self.target[0], POINTER[1] - self.target[1]
        if self.desktop == "sway":
            self.session.command('[class="banmacro"] floating enable, move position 1000 500')
            self.session.command(f'[app_id="{self.app_id}"] floating enable, resize set 900 700, '
                                 f'move position {x} {y}, focus')
            self.session.command(f"seat seat0 cursor set {POINTER[0]} {POINTER[1]}")
        elif self.desktop == "kwin":
            # KWin starts the pointer at the screen's middle, POINTER.
            self.session.run_script(f"""
workspace.clientList().forEach(function (c) {{
  if (c.resourceClass == "{self.app_id}" && c.normalWindow) {{
    c.frameGeometry = {{x: {x}, y: {y}, width: 900, height: 700}};
    workspace.activeClient = c;
  }} else if (c.resourceClass == "banmacro") {{
    c.frameGeometry = {{x: 1280 - c.width, y: 800 - c.height, width: c.width, height: c.height}};
  }}
}});""")
        else:
            self.session.eval(f"""
              const now = global.get_current_time();
              global.get_window_actors().forEach(a => {{
                const w = a.meta_window;
                if (w.get_wm_class() == "{self.app_id}" && w.get_window_type() == 0) {{
                  w.move_resize_frame(true, {x}, {y}, 900, 700);
                  w.activate(now);
                }} else if (w.get_wm_class() == "banmacro") {{
                  const r = w.get_frame_rect();
                  w.move_frame(true, 1280 - r.width, 800 - r.height);
                }}
              }}); true""")
            time.sleep(0.3)
            self.session.eval("imports.gi.Clutter.get_default_backend().get_default_seat()"
                              f".warp_pointer({POINTER[0]}, {POINTER[1]}); true")
        self.sender.send("nudge")

    def _close(self, criteria_sway, criteria_kwin, criteria_gnome):
        if self.desktop == "sway":
            try:
                self.session.command(f"{criteria_sway} kill")
            except RuntimeError:
                pass  # none such
        elif self.desktop == "kwin":
            self.session.run_script("workspace.clientList().forEach(function (c) {"
                                    f" if ({criteria_kwin}) c.closeWindow(); }});")
        else:
            self.session.eval("global.get_window_actors().forEach(a => { const w = a.meta_window;"
                              f" if ({criteria_gnome}) w.delete(global.get_current_time()); }});"
                              " true")

    def _reset(self, opened):
        """What the trial opened closed, for the next."""
        self.sender.press(ESCAPE)
        time.sleep(0.4)
        for title in set(opened):
            self._close(f'[title="^{title}$"]', f'c.caption == "{title}"',
                        f'w.get_title() == "{title}"')
        if self.application == "nautilus":
            # the file opened, where the last Enter reached the main window
            for app in ("org.gnome.TextEditor", "featherpad", "FeatherPad"):
                self._close(f'[app_id="{app}"]', f'c.resourceClass == "{app}"',
                            f'w.get_wm_class() == "{app}"')
        if self.application == "designer":
            # Lay out's first item, Adjust Size, shrinks the form from under
            # the pointer: Control+Z
            time.sleep(0.3)
            self.sender.send(f"down {LEFT_CONTROL}")
            if self.desktop == "sway":
                self.sender.send("mods 4")  # a virtual keyboard says its modifiers itself
            self.sender.press(Z)
            if self.desktop == "sway":
                self.sender.send("mods 0")
            self.sender.send(f"up {LEFT_CONTROL}")
        time.sleep(0.5)
        self._arrange()
        time.sleep(0.8)

    def _hand(self, patient):
        self.sender.send("click 100")
        for key in (RIGHT, UP, ENTER):
            time.sleep(random.uniform(0.15, 0.3))
            self.sender.press(key)
        if patient:
            sent = log_ms()
            deadline = time.monotonic() + 6
            while time.monotonic() < deadline:
                items = self.log.since(sent)
                made = {data for _, kind, data in items if kind == "new-toplevel"}
                if any(kind == "keyboard-enter" and data in made for _, kind, data in items):
                    break
                time.sleep(0.01)
        time.sleep(random.uniform(0.15, 0.3))
        self.sender.press(ENTER)

    def trial(self, mode):
        before = self.log.toplevels()
        start = log_ms()
        if mode.startswith("hand"):
            self._hand(patient="waits" in mode)
        else:
            self.sender.press(F5)
        time.sleep(3.0)
        result = {"mode": mode, **what_it_did(self.log, start, before)}
        result["windows_after"] = sorted(self._window_names())
        if self.desktop == "sway" and "end_ms" in result:
            told = [ms for ms, title in self.compositor_focus
                    if ms > start and title in result["opened"]]
            if told:
                result["last_enter_after_sway_focus_ms"] = round(
                    start + result["end_ms"] - told[0], 1)
        self._reset(result.get("opened", []))
        return result

    def close(self):
        for loop in self.busy_loops:
            loop.kill()
            loop.wait()
        self.session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("desktop", choices=("sway", "kwin", "gnome"))
    parser.add_argument("application", choices=("gte", "designer", "nautilus"))
    parser.add_argument("--busy", action="store_true")
    parser.add_argument("--patient", action="store_true")
    parser.add_argument("--trials", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "native"))
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("wayland_app_trials: needs root (the sessions run in private namespaces)",
              file=sys.stderr)
        return 1
    modes = ["hand"] * args.trials + ["F5, learning"] + ["F5"] * args.trials
    if args.patient:
        modes = ["hand, waits to see the dialog"] * args.trials
    trials = Trials(args.desktop, args.application, args.busy, args.build)
    try:
        trials.start()
        for line in trials.program_lines:
            print(json.dumps({"program": line}), flush=True)
        for mode in modes:
            print(json.dumps(trials.trial(mode)), flush=True)
    finally:
        trials.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
