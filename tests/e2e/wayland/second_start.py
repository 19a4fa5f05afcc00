"""A second start of the program in a Wayland session: the first holds the
hotkeys, so the second brings the first one's window to the front through
XWayland's window manager and leaves."""

import time

from recorded_gestures import F5


class SecondStart:
    """A mixin for the compositors' test cases: self.session, self.sender,
    self.events (recorded_gestures) and focused_class(), the resource
    class or app id of the window with the keyboard focus."""

    def focused_class(self):
        raise NotImplementedError

    def brought_forward(self):
        """Whether the compositor did what it does for a window asking to be
        activated: here it gives it the focus."""
        return self.focused_class() == "banmacro"

    def assert_a_second_start_brings_the_first_forward(self, program):
        self.assertNotEqual(self.focused_class(), "banmacro")
        second = self.session.spawn([program])
        out, err = second.communicate(timeout=15)
        self.assertEqual(second.returncode, 0, err)
        self.assertIn("its window is brought to the front", err.decode())
        deadline = time.monotonic() + 5
        while not self.brought_forward():
            self.assertLess(time.monotonic(), deadline, "the first window did not come forward")
            time.sleep(0.05)
        # The first one still answers F5: its click reaches the window under
        # the pointer.
        self.sender.press(F5)
        self.assertTrue(self.wait_until(
            lambda: any(e[:3] == ("button", 273, "pressed") for e in self.events), 10),
            self.events)
