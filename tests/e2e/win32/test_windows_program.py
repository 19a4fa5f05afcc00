#!/usr/bin/env python3
"""End-to-end tests of banmacro.exe under Wine on a private Xvfb.

A target window of the tests' own (win32_input_recorder.exe) takes the focus,
rests the pointer on itself, presses the hotkeys with keybd_event and records
every input message that reaches it; the tests read what arrived.

Needs BANMACRO and WIN32_INPUT_RECORDER (the executables), E2E_WINE_PREFIX
(an initialised Wine prefix) and E2E_ARTIFACTS (a folder for the session's
files and the screenshot) in the environment; CTest sets them.
"""
import os
import statistics
import time
import unittest

from harness import gesture, settings
from harness.waiting import wait_until
from harness.wine_session import Program, Recorder, WineSession, fields
from label_glyphs import glyph_problems
from label_pixels import EDIT_BOX, LabelPixels

VK_F1, VK_F2, VK_F5 = 0x70, 0x71, 0x74
VK_CONTROL = 0x11
ERROR_HOTKEY_ALREADY_REGISTERED = 1409
WM_MOUSEMOVE = "WM_MOUSEMOVE"

INSTRUCTIONS = ("F1开启全自动封人\r\n\r\n"
                "F2关闭全自动封人\r\n\r\n"
                "F5手动封掉选中的人\r\n\r\n\r\n\r\n"
                "封人速度：" + " " * 17 + "毫秒每次\r\n\r\n\r\n"
                "1000毫秒=1秒")


def expected_gesture(x, y):
    """What one gesture delivers to the window under the pointer, as a Windows
    reports it: the right button down and up at the pointer, then each key down
    and up. keybd_event with scan code 0 and no flags gives a key-down lParam of
    repeat count 1 and nothing else (0x00000001), and a key-up lParam with the
    previous-state and transition bits besides (0xC0000001): scan code 0 and no
    extended flag, also for the arrow keys. Wine reports the same values."""
    return gesture.shape(
        lambda down: ("WM_RBUTTONDOWN" if down else "WM_RBUTTONUP", x, y),
        lambda key, down: (("WM_KEYDOWN", gesture.VIRTUAL_KEYS[key], 0x00000001) if down
                           else ("WM_KEYUP", gesture.VIRTUAL_KEYS[key], 0xC0000001)))


def describe(event):
    if event["msg"] in ("WM_RBUTTONDOWN", "WM_RBUTTONUP", WM_MOUSEMOVE):
        return (event["msg"], int(event["sx"]), int(event["sy"]))
    if event["msg"] in ("WM_KEYDOWN", "WM_KEYUP"):
        return (event["msg"], int(event["wparam"], 16), int(event["lparam"], 16))
    return (event["msg"], event["wparam"], event["lparam"])


def decode(hex_text):
    return "" if hex_text == "-" else bytes.fromhex(hex_text).decode("utf-8")


def setUpModule():
    # One Wine session for all the tests here: it takes seconds to start.
    MacroCase.session = unittest.enterModuleContext(WineSession())


class MacroCase(unittest.TestCase):
    """The recorder and a fresh banmacro.exe for each test, in the session
    that the test module's setUpModule puts into `session`."""

    session = None
    held_first = ()  # hotkeys that the recorder registers before the macro starts
    maxDiff = None

    def setUp(self):
        self.assertEqual(settings.missing("BANMACRO", "WIN32_INPUT_RECORDER"), [])
        self.recorder = Recorder(self.session, settings.WIN32_INPUT_RECORDER)
        self.addCleanup(self.recorder.close)
        for vk in self.held_first:
            self.assertEqual(self.recorder.reply(f"grab {vk}")["ok"], "1")
        self.program = Program(self.session, settings.BANMACRO, self.recorder)
        self.addCleanup(self.program.kill)
        self.pointer = self.recorder.take_focus()

    def press(self, vk):
        return int(self.recorder.reply(f"press {vk}")["t"])

    def gesture_starts(self, since):
        return [int(e["t"]) for e in self.recorder.events_from_time(since)
                if e["msg"] == "WM_RBUTTONDOWN"]

    def wait_gestures(self, since, count, timeout):
        return wait_until(lambda: len(self.gesture_starts(since)) >= count and
                          self.gesture_starts(since), timeout, f"{count} gestures")

    def set_interval(self, text):
        reply = self.recorder.reply("settext " + text)
        self.assertEqual(reply["ok"], "1")
        self.assertEqual(decode(reply["text"]), text)

    def assert_stopped(self, stopped, settle):
        """After `settle` s: no gesture began after the stop pressed at
        `stopped`. A tick already under way may still finish."""
        time.sleep(settle)
        self.assertEqual([t for t in self.gesture_starts(stopped) if t > stopped + 100_000], [])

    def assert_period(self, starts, period_ms):
        gaps = [(b - a) / 1000 for a, b in zip(starts, starts[1:])]
        self.assertAlmostEqual(statistics.median(gaps), period_ms, delta=period_ms * 0.25,
                               msg=f"gaps {gaps}")

    def inspect(self):
        """The macro's window and its children, top child first."""
        lines = self.recorder.command("inspect")
        self.assertEqual(lines[-1], "reply inspect ok=1")
        window = fields(next(line for line in lines if line.startswith("window ")))
        return window, [fields(line) for line in lines if line.startswith("child ")]

    def check_label(self, window, name, dpi=96):
        """Every line of the label whole, line 9's words clear of the edit
        box, and each character the one its face draws outside Wine, read
        from a screenshot left in the session's folder as `name`, of the
        window laid out at `dpi`. Returns the figures read."""
        path = os.path.join(self.session.work_dir, name)
        self.session.screenshot(path)
        origin = tuple(int(v) for v in window["origin"].split(","))
        face = tuple(int(v) for v in window["btnface"].split(","))
        problems, figures = LabelPixels(path, origin, face, dpi).problems()
        chosen = self.recorder.reply(f"labelfont {dpi}")
        layout = [fields(line) for line in self.recorder.command(f"labellayout {dpi}")
                  if line.startswith("glyphs ")]
        figures["face"] = decode(chosen["face"])
        figures["pixels"] = int(chosen["pixels"])
        problems += glyph_problems(path, origin, face, dpi, INSTRUCTIONS, layout, figures["face"],
                                   figures["pixels"], self.session.extra_env)
        print(f"figure: {name}: {figures}", flush=True)
        self.assertEqual(problems, [], f"in {path}")
        return figures

    def what_arrived(self, since, pressed):
        """The input since a press, less two things that are not the gesture's:
        the release of the hotkey pressed (a hotkey takes only the key-down, the
        key-up goes on to the focused window) and a mouse move at the pointer,
        which Wine reports for SetCursorPos even when the cursor stays put."""
        arrived = []
        for event in self.recorder.events_from_time(since):
            described = describe(event)
            if described == ("WM_KEYUP", pressed, 0xC0000001):
                continue
            if described == (WM_MOUSEMOVE,) + self.pointer:
                continue
            arrived.append(described)
        return arrived


class GestureTest(MacroCase):
    def test_f5_sends_the_click_and_the_four_keys_and_nothing_else(self):
        since = self.press(VK_F5)
        self.wait_gestures(since, 1, 20)
        time.sleep(0.5)  # anything more would arrive by now
        self.assertEqual(self.what_arrived(since, VK_F5), expected_gesture(*self.pointer))

    def test_each_f5_press_makes_one_whole_gesture(self):
        since = self.press(VK_F5)
        self.press(VK_F5)
        self.press(VK_F5)
        self.wait_gestures(since, 3, 20)
        time.sleep(0.5)
        self.assertEqual(self.what_arrived(since, VK_F5), expected_gesture(*self.pointer) * 3)

    def test_nothing_happens_until_a_key_is_pressed(self):
        time.sleep(1.0)
        self.assertEqual(self.what_arrived(0, None), [])


class AutomaticModeTest(MacroCase):
    def test_f1_repeats_f1_again_retunes_f2_stops_and_closing_ends_it(self):
        self.set_interval("100")
        started = self.press(VK_F1)
        starts = self.wait_gestures(started, 8, 20)
        self.assertGreater(starts[0] - started, 50_000, "the first gesture comes a period later")
        self.assert_period(starts, 100)
        self.assertEqual(self.what_arrived(started, VK_F1)[:gesture.LENGTH], expected_gesture(*self.pointer))

        # Full-width digits, as a Chinese input method types them.
        self.set_interval("２５０")
        retuned = self.press(VK_F1)
        starts = self.wait_gestures(retuned, 4, 20)
        self.assertGreater(starts[0] - retuned, 180_000, "the clock restarts with the new period")
        self.assert_period(starts, 250)

        self.assert_stopped(self.press(VK_F2), settle=1.0)

        self.set_interval("100")
        restarted = self.press(VK_F1)
        self.wait_gestures(restarted, 2, 20)
        self.assertEqual(self.recorder.reply("close")["ok"], "1")
        self.assertEqual(self.program.wait_exit(30), 0)
        after = self.recorder.mark()
        time.sleep(0.5)
        self.assertEqual(self.recorder.events_since(after), [])

    def test_an_interval_without_a_number_stops_like_f2(self):
        self.set_interval("100")
        started = self.press(VK_F1)
        self.wait_gestures(started, 2, 20)
        self.set_interval("abc")
        self.assert_stopped(self.press(VK_F1), settle=1.0)


class HeldHotkeyTest(MacroCase):
    held_first = (VK_F5,)

    def test_a_key_held_by_another_program_does_nothing_and_the_others_work(self):
        since = self.press(VK_F5)
        hotkey = wait_until(lambda: [e for e in self.recorder.events_from_time(since)
                                     if e["msg"] == "WM_HOTKEY"], 10, "the holder's WM_HOTKEY")
        self.assertEqual(len(hotkey), 1)
        time.sleep(0.5)
        self.assertEqual(self.gesture_starts(since), [])

        self.assertEqual(self.recorder.reply("settext 100")["ok"], "1")
        started = self.press(VK_F1)
        self.wait_gestures(started, 3, 20)
        self.assert_stopped(self.press(VK_F2), settle=0.8)


class HotkeyTakenWhileHeldTest(MacroCase):
    def test_another_program_cannot_take_the_keys_and_they_stay_the_macros(self):
        for vk in (VK_F1, VK_F2, VK_F5):
            reply = self.recorder.reply(f"grab {vk}")
            self.assertEqual((reply["ok"], reply["error"]),
                             ("0", str(ERROR_HOTKEY_ALREADY_REGISTERED)), f"key {vk:#x}")

        since = self.press(VK_F5)
        self.wait_gestures(since, 1, 20)
        time.sleep(0.5)
        # A WM_HOTKEY at the recorder would show here too.
        self.assertEqual(self.what_arrived(since, VK_F5), expected_gesture(*self.pointer))

        self.set_interval("100")
        started = self.press(VK_F1)
        self.wait_gestures(started, 3, 20)
        self.assert_stopped(self.press(VK_F2), settle=0.8)
        self.assertEqual([e for e in self.recorder.events_since(0) if e["msg"] == "WM_HOTKEY"], [])


class SecondStartTest(MacroCase):
    def test_a_second_start_brings_the_running_window_to_the_front_and_ends_with_0(self):
        self.assertTrue(self.recorder.has_focus())
        self.assertEqual(self.session.run_windows([settings.BANMACRO]), 0)
        wait_until(lambda: not self.recorder.has_focus(), 20, "the macro's window in front")
        self.assertEqual(self.recorder.reply("find").get("found"), "1")

        # The first one goes on as before: it still holds the hotkeys.
        self.pointer = self.recorder.take_focus()
        since = self.press(VK_F5)
        self.wait_gestures(since, 1, 20)
        time.sleep(0.5)
        self.assertEqual(self.what_arrived(since, VK_F5), expected_gesture(*self.pointer))


class WindowTest(MacroCase):
    def test_geometry_styles_and_contents(self):
        lines = self.recorder.command("inspect")
        self.assertEqual(lines[-1], "reply inspect ok=1")
        window = fields(next(line for line in lines if line.startswith("window ")))
        children = [fields(line) for line in lines if line.startswith("child ")]

        screen_w, screen_h = (int(v) for v in window["screen"].split(","))
        left, top, width, height = (int(v) for v in window["rect"].split(","))
        self.assertEqual((width, height), (380, 250))
        self.assertEqual((left, top), ((screen_w - 380) // 2, (screen_h - 250) // 2))
        self.assertEqual(window["title"], "-")
        style, exstyle = int(window["style"], 16), int(window["exstyle"], 16)
        ws_caption, ws_sysmenu, ws_visible = 0x00C00000, 0x00080000, 0x10000000
        ws_thickframe, ws_minimizebox, ws_maximizebox = 0x00040000, 0x00020000, 0x00010000
        self.assertEqual(style & (ws_caption | ws_sysmenu | ws_visible),
                         ws_caption | ws_sysmenu | ws_visible)
        self.assertEqual(style & (ws_thickframe | ws_minimizebox | ws_maximizebox), 0,
                         "resizable, minimisable or maximisable")
        self.assertEqual(exstyle & 0x8, 0, "topmost")

        # Top of the stack first.
        self.assertEqual([decode(c["class"]).lower() for c in children],
                         ["edit", "banmacrorepeattimer", "static"])
        edit, timer, label = children
        self.assertEqual(edit["rect"], "120,104,80,40")
        self.assertEqual(timer["rect"], "288,128,56,40")
        self.assertEqual(label["rect"], "48,24,295,161")
        self.assertEqual((edit["visible"], timer["visible"], label["visible"]), ("1", "0", "1"))

        edit_style = int(edit["style"], 16)
        es_alignment, es_multiline, es_password, es_autohscroll = 0x3, 0x4, 0x20, 0x80
        es_readonly, es_number, ws_border = 0x800, 0x2000, 0x00800000
        self.assertEqual(edit_style & es_alignment, 0, "left-aligned")
        self.assertEqual(edit_style & es_autohscroll, es_autohscroll)
        self.assertEqual(edit_style & (es_multiline | es_password | es_readonly | es_number), 0)
        self.assertEqual(int(edit["exstyle"], 16) & 0x200, 0x200, "sunken client edge")
        self.assertEqual(int(edit["limit"]), 0x7FFFFFFE, "no length limit")
        self.assertEqual(decode(edit["text"]), "2000")

        label_style = int(label["style"], 16)
        self.assertEqual(label_style & 0x1F, 0, "SS_LEFT: left-aligned, wrapping words")
        self.assertEqual(label_style & (ws_border | 0x1000), 0, "no border")
        self.assertEqual(decode(label["text"]), INSTRUCTIONS)

        self.check_screenshot(window)

    def check_screenshot(self, window):
        session = self.session
        path = os.path.join(session.work_dir, "main_window.png")
        session.screenshot(path)
        ox, oy = (int(v) for v in window["origin"].split(","))
        face = tuple(int(v) for v in window["btnface"].split(","))
        # Inside the edit box, right of its text: white.
        self.assertEqual(session.pixel(path, ox + 190, oy + 135), (255, 255, 255))
        # The label's empty second line: button face.
        self.assertEqual(session.pixel(path, ox + 300, oy + 44), face)
        # Its first line holds dark text.
        self.assertLess(session.darkest(path, ox + 48, oy + 24, 120, 12), 80)
        self.check_label(window, "main_window.png")

    def test_the_executable_carries_its_icon_and_version(self):
        windows_path = "Z:" + os.path.abspath(settings.BANMACRO).replace("/", "\\")
        reply = self.recorder.reply("resources " + windows_path)
        self.assertEqual(reply["icon"], "1")
        self.assertEqual(decode(reply["filename"]), "banmacro.exe")
        self.assertRegex(decode(reply["version"]), r"^\d+\.\d+\.\d+$")


class EditBoxKeysTest(MacroCase):
    def test_ctrl_a_then_typing_replaces_the_interval_and_f1_runs_at_it(self):
        window, _ = self.inspect()
        ox, oy = (int(v) for v in window["origin"].split(","))
        ex, ey, ew, eh = EDIT_BOX
        # A click in the box right of its text, as a person would: the caret
        # goes to the end of "2000".
        self.recorder.reply(f"click {ox + ex + ew - 10} {oy + ey + eh // 2}")
        edit_id = "1"

        def typing_goes_to_the_box():
            window = self.inspect()[0]
            return (window["foreground"], window["focus"]) == ("1", edit_id)

        def interval():
            return decode(next(c for c in self.inspect()[1] if c["id"] == edit_id)["text"])

        wait_until(typing_goes_to_the_box, 20, "the focus in the macro's edit box")
        self.recorder.reply(f"chord {VK_CONTROL} {ord('A')}")
        for digit in "500":
            self.press(ord(digit))
        # "500" with Ctrl+A working, "2000500" without.
        wait_until(lambda: interval().endswith("500"), 10, "the typed digits")
        self.assertEqual(interval(), "500")

        self.recorder.take_focus()
        started = self.press(VK_F1)
        starts = self.wait_gestures(started, 4, 20)
        gaps = [(b - a) / 1000 for a, b in zip(starts, starts[1:])]
        print(f"figure: gaps after Ctrl+A and 500: {gaps} ms", flush=True)
        self.assert_period(starts, 500)


if __name__ == "__main__":
    unittest.main()
