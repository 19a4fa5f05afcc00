#!/usr/bin/env python3
"""How long banmacro.exe's edit box takes to take a long text under Wine, and
whether the window answers F1 and a ping after it: runs of the digit 1 and of
x from 8 K to 64 K characters, each put into the box with WM_SETTEXT (as a
paste replaces the selection, the box lays out its one line anew). Prints the
time each text took and the time the window then took to answer.

  PYTHONPATH=tests/e2e tests/e2e/win32/measure_long_text.py --program build/windows/banmacro.exe \\
      --recorder build/windows/tests/e2e/win32/win32_input_recorder.exe \\
      --prefix build/windows/wineprefix --work build/windows/e2e
"""
import argparse
import time

from harness.wine_session import Program, Recorder, WineSession

VK_F1, VK_F2 = 0x70, 0x71


def measure(session, args, text):
    recorder = Recorder(session, args.recorder)
    program = Program(session, args.program, recorder)
    try:
        start = time.monotonic()
        reply = recorder.reply("settext " + text, timeout=600)
        took = time.monotonic() - start
        if reply["ok"] != "1":
            return "the edit box did not take the text"
        recorder.take_focus()
        start = time.monotonic()
        recorder.reply(f"press {VK_F1}")
        answered = recorder.reply("ping 60000", timeout=120)["ok"] == "1"
        after_f1 = time.monotonic() - start
        recorder.reply(f"press {VK_F2}")
    finally:
        program.kill()
        recorder.close()
    return (f"set in {took:.2f} s; F1 then a ping answered "
            f"{'in' if answered else 'not within'} {after_f1:.2f} s")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    with WineSession(args.work, args.prefix) as session:
        for size in (8192, 16384, 32768, 65536):
            for name, character in (("digits", "1"), ("x", "x")):
                print(f"{size} {name}: {measure(session, args, character * size)}", flush=True)


if __name__ == "__main__":
    main()
