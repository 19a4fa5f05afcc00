#!/usr/bin/python3
"""Measures how long real editors take to open their context menu, which is
what the gesture's pacing bounds are set from.

For each editor (l3afpad, GTK 3; featherpad, Qt), with and without Openbox:
ROUNDS right clicks (20 by default) in the text area by x11_click_watch,
each closed again with Escape. Prints, in milliseconds after the click was
sent, the median and the largest of: the click's delivery, the editor's
answers to a ping sent on delivery and to a second one sent on the first
answer (when they came before the menu's grab), and the menu's taking the
keyboard; and the largest time from each answer to the grab. Run it on a busy machine too (taskset -c 0,1 with other work).

Usage (with PYTHONPATH=tests/e2e:tests/e2e/x11): measure_menu_reaction.py X11_CLICK_WATCH [ROUNDS]
"""

import statistics
import subprocess
import sys


from pacing_session import Desktop, Editor

EDITORS = {"GTK 3 (l3afpad)": ["l3afpad"], "Qt (featherpad)": ["featherpad", "--standalone"]}


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    watch, rounds = sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 20
    for name, command in EDITORS.items():
        for with_wm in (False, True):
            desktop = Desktop(with_wm)
            try:
                editor = desktop.push(Editor(command, desktop.x, "text\n", desktop.home))
                desktop.x.warp(*editor.text_area_point())
                desktop.x.focus(editor.window)
                out = subprocess.run([watch, str(rounds)], env={"DISPLAY": desktop.display},
                                     capture_output=True, text=True, timeout=120).stdout
            finally:
                desktop.close()
            rows = [dict(zip(line.split()[::2], map(int, line.split()[1::2])))
                    for line in out.splitlines()]
            summary = []
            for field in ("delivered", "pong", "pong2", "grabbed"):
                seen = [r[field] / 1000 for r in rows if r[field] >= 0]
                summary.append(f"{field} median {statistics.median(seen):.1f} max {max(seen):.1f}"
                               f" ({len(seen)}/{len(rows)})" if seen else f"{field} never")
            for pong in ("pong", "pong2"):
                after = [(r["grabbed"] - r[pong]) / 1000 for r in rows
                         if r[pong] >= 0 and r["grabbed"] >= 0]
                if after:
                    summary.append(f"{pong}->grab max {max(after):.1f}")
            print(f"{name}, {'Openbox' if with_wm else 'no window manager'}: "
                  + "; ".join(summary), flush=True)


if __name__ == "__main__":
    main()
