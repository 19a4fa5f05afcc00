#!/usr/bin/python3
"""The macro as a user would write it with pynput: F1 starts repeating the
gesture at the interval in milliseconds read from INTERVAL_FILE, F2 stops,
F5 does it once. With a pause, the gesture sleeps that long after its click
and before its last Enter, so that a context menu can open and close.
Usage: pynput_macro.py INTERVAL_FILE [PAUSE_MS]"""

import sys
import threading
import time

from pynput import keyboard, mouse

mouse_controller = mouse.Controller()
keyboard_controller = keyboard.Controller()
GESTURE_KEYS = (keyboard.Key.right, keyboard.Key.up, keyboard.Key.enter, keyboard.Key.enter)
PAUSE_S = float(sys.argv[2]) / 1000 if len(sys.argv) > 2 else 0


def tap(key):
    keyboard_controller.press(key)
    keyboard_controller.release(key)


def ban():
    x, y = mouse_controller.position
    mouse_controller.position = (x, y)
    mouse_controller.click(mouse.Button.right)
    if not PAUSE_S:
        for key in GESTURE_KEYS:
            tap(key)
        return
    time.sleep(PAUSE_S)
    for key in GESTURE_KEYS[:-1]:
        tap(key)
    time.sleep(PAUSE_S)
    tap(GESTURE_KEYS[-1])


class Repeater:
    def __init__(self):
        self.stop_event = None

    def start(self, period_s):
        self.stop()
        if period_s <= 0:
            return
        stop_event = threading.Event()
        self.stop_event = stop_event

        def loop():
            # On a deadline of the monotonic clock, as a careful user would
            # write it: the time a gesture takes does not push the next one.
            deadline = time.monotonic()
            while True:
                deadline += period_s
                left = deadline - time.monotonic()
                if left > 0:
                    time.sleep(left)
                if stop_event.is_set():
                    return
                ban()

        threading.Thread(target=loop, daemon=True).start()

    def stop(self):
        if self.stop_event is not None:
            self.stop_event.set()
            self.stop_event = None


def read_interval_ms(path):
    try:
        with open(path) as f:
            return float(f.read().strip() or 0)
    except (OSError, ValueError):
        return 0


def main():
    interval_file = sys.argv[1]
    repeater = Repeater()

    def on_press(key):
        if key == keyboard.Key.f1:
            repeater.start(read_interval_ms(interval_file) / 1000)
        elif key == keyboard.Key.f2:
            repeater.stop()
        elif key == keyboard.Key.f5:
            ban()

    with keyboard.Listener(on_press=on_press) as listener:
        listener.join()


if __name__ == "__main__":
    main()
