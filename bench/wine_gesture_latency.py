#!/usr/bin/env python3
"""Gesture latency of banmacro.exe under Wine: from the F5 press to the last
event of the gesture arriving at the window under the pointer.

The recorder window of the end-to-end tests presses F5 with keybd_event and
stamps each press and each message it receives with the same performance
counter. Build the windows preset first.
Usage: bench/wine_gesture_latency.py [--presses N] [--build build/windows]
"""
import argparse
import os
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "win32"))
from wine_session import Program, Recorder, WineSession, wait_until  # noqa: E402

VK_F5 = 0x74
EVENTS_PER_GESTURE = 10  # right button down and up, four keys down and up


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--presses", type=int, default=120)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "windows"))
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    prefix = os.path.join(build, "wineprefix")
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        subprocess.run([os.path.join(ROOT, "tools", "wine-prefix"), prefix], check=True)

    first, last = [], []
    with WineSession(os.path.join(build, "bench"), prefix) as session:
        recorder = Recorder(session, os.path.join(build, "tests", "e2e", "win32",
                                                  "win32_input_recorder.exe"))
        program = Program(session, os.path.join(build, "banmacro.exe"), recorder)
        try:
            recorder.take_focus()
            for _ in range(args.presses):
                pressed = int(recorder.reply(f"press {VK_F5}")["t"])

                def gesture():
                    events = [e for e in recorder.events_since(pressed)
                              if e["msg"] in ("WM_RBUTTONDOWN", "WM_RBUTTONUP", "WM_KEYDOWN")
                              or (e["msg"] == "WM_KEYUP" and e["wparam"] != hex(VK_F5))]
                    return events if len(events) >= EVENTS_PER_GESTURE else None

                events = wait_until(gesture, 10, "a whole gesture")
                first.append((int(events[0]["t"]) - pressed) / 1000)
                last.append((int(events[EVENTS_PER_GESTURE - 1]["t"]) - pressed) / 1000)
        finally:
            recorder.reply("close")
            program.wait_exit(30)
            recorder.close()

    def summary(values):
        ordered = sorted(values)
        p90 = ordered[int(0.9 * (len(ordered) - 1))]
        return (f"median {statistics.median(ordered):.2f} ms, p90 {p90:.2f} ms, "
                f"min {ordered[0]:.2f} ms, max {ordered[-1]:.2f} ms")

    print(f"{len(last)} F5 presses under Wine {subprocess.run(['wine', '--version'], capture_output=True, text=True).stdout.strip()}")
    print(f"  press to first event (right button down): {summary(first)}")
    print(f"  press to last event (second Enter up):    {summary(last)}")


if __name__ == "__main__":
    main()
