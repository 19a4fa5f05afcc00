#!/usr/bin/python3
"""Measures the gesture's time at a window with a context menu, on a
private Xvfb, with or without Openbox.

For each of N presses of F5 (50 by default): the time from just before the
press is sent through XTest until the menu target (x11_menu_target) has
reported the gesture's last Enter in its document (as read from its output),
the menu having run its last item before. Prints the median and the extremes in milliseconds.

Usage (with PYTHONPATH=tests/e2e:tests/e2e/x11): measure_menu_gesture.py BANMACRO X11_MENU_TARGET [PRESSES] [--wm] [--delay-ms N]
"""

import statistics
import sys
import time


from harness.menu_target import MenuTarget
from pacing_session import Desktop

TIMEOUT = 10.0


def main():
    args = [a for a in sys.argv[1:] if a != "--wm"]
    delay_ms = 0
    if "--delay-ms" in args:
        i = args.index("--delay-ms")
        delay_ms = int(args[i + 1])
        del args[i:i + 2]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    program, menu_target = args[0], args[1]
    presses = int(args[2]) if len(args) == 3 else 50

    desktop = Desktop("--wm" in sys.argv)
    try:
        desktop.program(program)
        target = desktop.push(MenuTarget(menu_target, desktop.display, "document",
                                         "400x300+20+20", delay_ms, focus=True))
        desktop.x.warp(*target.centre())
        took = []
        for press in range(presses):
            pressed = time.monotonic_ns()
            desktop.x.key_down("F5")
            lines = target.lines_until("key document Return", TIMEOUT)
            took.append((target.last_line_ns - pressed) / 1e6)
            desktop.x.key_up("F5")
            if "ran Select-All" not in lines or lines[-1] != "key document Return":
                sys.exit(f"press {press + 1}: {lines}")
    finally:
        desktop.close()
    print(f"presses {len(took)} delay_ms {delay_ms}")
    print(f"median_ms {statistics.median(took):.1f} min_ms {min(took):.1f} max_ms {max(took):.1f}")


if __name__ == "__main__":
    main()
