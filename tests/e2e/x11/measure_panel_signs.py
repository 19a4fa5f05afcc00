#!/usr/bin/python3
"""Measures what X shows of a browser's docked developer panel, opened by the
last item of the page's context menu: Chromium's "Inspect" builds it inside
the same top-level window, with no new window to wait for.

On a private Xvfb with Openbox, Chromium shows a local page. Each trial right
clicks the page, sends Right, Up and Enter (the item) a hand's pace apart,
then a second Enter, and reads where that Enter went: into the panel's
element tree (it opens the attribute editor, as a hand's Enter does), into
the page (the page counts its keys in its title), or nowhere. Logged, in ms
after the item's Enter: the menu's going, the browser's _NET_ACTIVE_WINDOW
request for its own window (it sends one when new contents take the focus),
the first paint of the whole window (DAMAGE), the paint of the element tree,
and the largest delay of the browser's answers to pings sent every 20 ms.

The second Enter goes:
  --delays A,B,...  A ms, B ms, ... after the item's Enter (a sweep);
  --quiet-ms Q      once the activation was seen and the window has had no
                    damage for Q ms (the rule a pacer could use);
  --program BIN     as the program BIN sends it: F5 is pressed and the
                    gesture is the program's, its Enters read as raw key
                    presses.
With --busy-cpus 0,1 Chromium is pinned to those CPUs, each kept busy by a
spinner. With --panel-open the panel stays open from one trial to the next
(inspecting again only selects the element): the pictures then tell only
whether the attribute editor opened. Before the trials one at a hand's pace (3 s) takes the pictures that
the outcomes are told apart by. The panel is closed (F12) between trials.

Usage (with PYTHONPATH=tests/e2e): measure_panel_signs.py [--trials N]
    [--delays LIST | --quiet-ms Q | --program BIN] [--busy-cpus LIST]
Needs Debian's chromium and python3-xlib (tools/install-deps bench).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, XK, display, error
from Xlib.ext import damage, xinput, xtest
from Xlib.protocol import event as xevent

from harness import processes
from harness.window_manager import WindowManager
from harness.xvfb import Xvfb

PAGE = """<!doctype html><html><head><title>panel probe</title></head>
<body style="font-size:24px"><p>Text on the page to right click on.</p>
<script>let n = 0;
document.addEventListener('keydown', e => { document.title = 'pagekey ' + (++n); });
</script></body></html>"""
WINDOW = (1000, 800)
CLICK = (400, 400)  # below the text: the click inspects <html>
RETURN_KEYCODE = 36
HAND_GAP = 0.15
SETTLE = 2.0  # after the second Enter, before the outcome is read


def now_ms():
    return time.monotonic_ns() / 1e6


class Watch(threading.Thread):
    """Everything the trials read, on a connection of its own: the root's
    substructure (menus, client messages), the top-level's damage, pings'
    answers and raw key presses."""

    def __init__(self, name, window):
        super().__init__(daemon=True)
        self.d = display.Display(name)
        self.root = self.d.screen().root
        self.window = window
        self.active = self.d.intern_atom("_NET_ACTIVE_WINDOW")
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.ping = self.d.intern_atom("_NET_WM_PING")
        self.name_atom = self.d.intern_atom("WM_NAME")
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.create_resource_object("window", window).change_attributes(
            event_mask=X.PropertyChangeMask)
        self.d.damage_query_version()
        self.d.create_resource_object("window", window).damage_create(
            damage.DamageReportRawRectangles)
        self.root.xinput_select_events([(xinput.AllMasterDevices, xinput.RawKeyPressMask)])
        self.damage_type = self.d.extension_event.DamageNotify
        self.d.sync()
        self.lock = threading.Lock()
        self.events = []
        self.activated = None
        self.last_damage = None

    def run(self):
        while True:
            try:
                e = self.d.next_event()
            except error.ConnectionClosedError:
                return  # the server went at the end of the run
            t = now_ms()
            entry = None
            if e.type == self.damage_type:
                self.last_damage = t
                entry = ("damage", (e.area.x, e.area.y, e.area.width, e.area.height))
            elif e.type == X.UnmapNotify:
                entry = ("unmap", e.window.id)
            elif e.type == X.PropertyNotify and e.atom == self.name_atom:
                entry = ("title", None)
            elif e.type == X.ClientMessage:
                data = e.data[1]
                if e.client_type == self.active and e.window.id == self.window:
                    self.activated = t
                    entry = ("activate", data[0])
                elif e.client_type == self.protocols and data[0] == self.ping:
                    entry = ("pong", data[1])
            elif e.type == 35 and isinstance(e.data, bytes) and len(e.data) >= 10:
                entry = ("key", int.from_bytes(e.data[6:10], "little"))
            if entry:
                with self.lock:
                    self.events.append((t, *entry))

    def take(self):
        with self.lock:
            taken, self.events = self.events, []
        self.activated = None
        return taken


class Browser:
    def __init__(self, x_display, home, cpus):
        page = os.path.join(home, "page.html")
        with open(page, "w", encoding="utf-8") as out:
            out.write(PAGE)
        command = ["chromium", "--disable-gpu", "--no-first-run",
                   "--disable-background-networking", "--disable-component-update",
                   "--disable-sync", f"--user-data-dir={home}/profile",
                   "--window-position=0,0", f"--window-size={WINDOW[0]},{WINDOW[1]}",
                   "file://" + page]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium will not start as root without it
        self.process = subprocess.Popen(
            command, env={**os.environ, "DISPLAY": x_display, "HOME": home},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "panel probe"], env={"DISPLAY": x_display},
                               capture_output=True, text=True, timeout=60).stdout.split()
        self.window = int(found[0])


class Trials:
    def __init__(self, x_display, window):
        self.d = display.Display(x_display)
        self.root = self.d.screen().root
        self.window = self.d.create_resource_object("window", window)
        self.watch = Watch(x_display, window)
        self.watch.start()
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.ping_atom = self.d.intern_atom("_NET_WM_PING")
        self.references = {}
        self.pings = {}

    def key(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.d, X.KeyPress, code)
        xtest.fake_input(self.d, X.KeyRelease, code)
        self.d.flush()

    def click(self, x, y, button):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.d, X.ButtonPress, button)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.flush()

    def send_ping(self):
        token = len(self.pings) + 1
        self.pings[token] = now_ms()
        self.window.send_event(xevent.ClientMessage(
            window=self.window, client_type=self.protocols,
            data=(32, [self.ping_atom, token, self.window.id, 0, 0])), event_mask=0)
        self.d.flush()

    def picture(self):
        return self.root.get_image(0, 0, WINDOW[0], WINDOW[1], X.ZPixmap, 0xffffffff).data

    def panel_open(self):
        # the panel's toolbar, right of the page's text
        strip = self.root.get_image(WINDOW[0] // 2, 150, WINDOW[0] // 2 - 10, 16,
                                    X.ZPixmap, 0xffffffff).data
        return any(strip[i:i + 3] != b"\xff\xff\xff" for i in range(0, len(strip), 4))

    def close_panel(self):
        for _ in range(4):
            if not self.panel_open():
                break
            self.click(CLICK[0], CLICK[1] + 150, 1)
            time.sleep(0.2)
            self.key("F12")
            time.sleep(0.8)
        self.click(CLICK[0], CLICK[1] + 150, 1)
        time.sleep(0.4)

    def outcome(self, picture, events):
        if any(kind == "title" for _, kind, _ in events):
            return "page"
        if not self.references:
            return "?"

        def differing(reference):
            return sum(1 for i in range(0, len(picture), 16) if picture[i:i + 3] != reference[i:i + 3])
        return min(self.references, key=lambda name: differing(self.references[name]))

    def run(self, second, program_gesture=False, keep_panel=False):
        """One trial; `second(t0, now)` says when the second Enter goes."""
        if not keep_panel:
            self.close_panel()
        self.watch.take()
        self.pings = {}
        if program_gesture:
            xtest.fake_input(self.d, X.MotionNotify, x=CLICK[0], y=CLICK[1])
            self.d.sync()
            time.sleep(0.05)
            self.key("F5")
            time.sleep(5.0)
            events = self.watch.take()
            enters = [t for t, kind, code in events if kind == "key" and code == RETURN_KEYCODE]
            if len(enters) < 2:
                return None
            t0, sent = enters[0], enters[1]
            before = None
        else:
            self.click(*CLICK, 3)
            time.sleep(0.4)
            for name in ("Right", "Up"):
                self.key(name)
                time.sleep(HAND_GAP)
            t0 = now_ms()
            self.key("Return")
            sent, next_ping, before = None, t0, None
            while sent is None and now_ms() < t0 + 5000:
                if now_ms() >= next_ping:
                    self.send_ping()
                    next_ping += 20
                if second(t0, now_ms(), self.watch):
                    before = self.picture()
                    self.key("Return")
                    sent = now_ms()
                time.sleep(0.0005)
            time.sleep(SETTLE)
            events = self.watch.take()
        events = [e for e in events if e[1] != "title" or sent is None or e[0] > sent]
        picture = self.picture()
        return {"t0": t0, "sent": sent, "events": events, "picture": picture,
                "before": before, "outcome": self.outcome(picture, events)}

    def calibrate(self):
        trial = self.run(lambda t0, t, _: t >= t0 + 3000)
        self.references = {"panel": trial["picture"], "lost": trial["before"]}


def summary(trial, pings):
    t0, events = trial["t0"], trial["events"]

    def first(kind, test=lambda v: True):
        found = [t - t0 for t, k, v in events if k == kind and t > t0 and test(v)]
        return round(found[0]) if found else None
    whole = first("damage", lambda r: r[2] >= WINDOW[0] - 10 and r[3] >= WINDOW[1] - 10)
    # the element tree: the panel's upper left, a row band, painted after the whole window
    tree = [t - t0 for t, k, r in events if k == "damage" and whole is not None
            and t - t0 > whole and r[0] > WINDOW[0] * 0.4 and r[1] < 200 and 50 <= r[3] <= 120]
    answers = [t - pings[v] for t, k, v in events if k == "pong" and v in pings]
    return {"menu_gone": first("unmap"), "activation": first("activate"), "window_paint": whole,
            "tree_paint": round(tree[0]) if tree else None,
            "second_enter": None if trial["sent"] is None else round(trial["sent"] - t0),
            "ping_max": round(max(answers), 1) if answers else None,
            "outcome": trial["outcome"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--trials", type=int, default=4)
    how = parser.add_mutually_exclusive_group()
    how.add_argument("--delays", default="100,300,500,700,900,1200")
    how.add_argument("--quiet-ms", type=int)
    how.add_argument("--program")
    parser.add_argument("--busy-cpus", default="")
    parser.add_argument("--panel-open", action="store_true")
    args = parser.parse_args()
    cpus = {int(c) for c in args.busy_cpus.split(",") if c}

    spinners = [subprocess.Popen([sys.executable, "-c", "while True: pass"],
                                 preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu}))
                for cpu in sorted(cpus)]
    home = tempfile.mkdtemp(prefix="panel-signs-")
    program = browser = None
    with Xvfb(1280, 1024) as server:
        manager = WindowManager("openbox", server.display)
        try:
            browser = Browser(server.display, home, cpus)
            time.sleep(3)  # the page drawn and the browser settled
            trials = Trials(server.display, browser.window)
            trials.calibrate()
            if args.program:
                program = subprocess.Popen([args.program], env={**os.environ,
                                                                "DISPLAY": server.display},
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(3)
            if args.quiet_ms:
                quiet = args.quiet_ms
                plans = [("quiet %d" % quiet, lambda t0, t, w: w.activated is not None and
                          t - max(w.activated, w.last_damage or 0) >= quiet)]
            elif args.program:
                plans = [("program", None)]
            else:
                plans = [("delay %s" % d, lambda t0, t, w, d=int(d): t >= t0 + d)
                         for d in args.delays.split(",")]
            rows = []
            for _ in range(args.trials):
                for name, plan in plans:
                    trial = trials.run(plan, program_gesture=plan is None,
                                       keep_panel=args.panel_open)
                    if trial is None:
                        print(f"{name}: the program's gesture sent fewer than two Enters")
                        continue
                    row = summary(trial, trials.pings)
                    rows.append((name, row))
                    print(name, " ".join(f"{k} {v}" for k, v in row.items()), flush=True)
            for name, _ in plans:
                mine = [row for n, row in rows if n == name]
                panel = sum(1 for row in mine if row["outcome"] == "panel")
                acts = [row["activation"] for row in mine if row["activation"] is not None]
                print(f"{name}: the panel took the second Enter in {panel} of {len(mine)};"
                      f" activation median {statistics.median(acts) if acts else None} ms")
        finally:
            if program:
                processes.stop(program)
            if browser:
                processes.stop(browser.process)
            manager.stop()
            for spinner in spinners:
                spinner.kill()


if __name__ == "__main__":
    main()
