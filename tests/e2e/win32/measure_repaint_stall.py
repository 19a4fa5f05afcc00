#!/usr/bin/env python3
"""How long banmacro.exe's repeat clock waits for its window under Wine: a
text in the edit box (a short one, 100 KB, 500 KB, a megabyte), the window covered and
uncovered every 0.3 s by another X client so that it repaints, then F1 at a
150 ms interval for a few seconds. Prints, for each text, when the first
tick came after F1 and the error of the intervals (median, p99).

  PYTHONPATH=tests/e2e tests/e2e/win32/measure_repaint_stall.py --program build/windows/banmacro.exe \\
      --recorder build/windows/tests/e2e/win32/win32_input_recorder.exe \\
      --prefix build/windows/wineprefix --work build/windows/e2e
"""
import argparse
import statistics
import time

from harness import stats
from harness.xlib_client import RepaintChurn
from harness.wine_session import Program, Recorder, WineSession

VK_F1, VK_F2 = 0x70, 0x71
PERIOD_MS = 150
WINDOW = (450, 387, 380, 250)  # where the program centres itself on the 1280 x 1024 screen


def measure(session, args, text, seconds):
    recorder = Recorder(session, args.recorder)
    program = Program(session, args.program, recorder)
    try:
        reply = recorder.reply("settext " + text, timeout=120)
        if reply["ok"] != "1":
            return "the edit box did not take the text"
        recorder.take_focus()
        with RepaintChurn(session.display, *WINDOW):
            time.sleep(0.5)
            pressed = int(recorder.reply(f"press {VK_F1}")["t"])
            time.sleep(seconds)
            recorder.reply(f"press {VK_F2}")
        time.sleep(0.5)
        starts = [int(e["t"]) for e in recorder.events_from_time(pressed)
                  if e["msg"] == "WM_RBUTTONDOWN"]
    finally:
        program.kill()
        recorder.close()
    if not starts:
        return "no tick"
    errors = sorted(abs((b - a) / 1000 - PERIOD_MS) for a, b in zip(starts, starts[1:]))
    p99 = stats.percentile(errors, 0.99) if errors else float("nan")
    return (f"first tick {(starts[0] - pressed) / 1000:.1f} ms after F1, {len(starts)} ticks, "
            f"interval error median {statistics.median(errors) if errors else float('nan'):.2f} ms, "
            f"p99 {p99:.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--seconds", type=float, default=5.0)
    args = parser.parse_args()
    with WineSession(args.work, args.prefix) as session:
        for name, text in (("short text", "150"), ("100 KB", "150" + "x" * 100_000),
                           ("500 KB", "150" + "x" * 500_000), ("a megabyte", "150" + "x" * (1 << 20))):
            print(f"{name}: {measure(session, args, text, args.seconds)}", flush=True)


if __name__ == "__main__":
    main()
