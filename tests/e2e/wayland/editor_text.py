"""The saved text of an editor the gesture ran over, for the tests with
l3afpad (GTK 3) running natively on Wayland: its context menu has Select
All and, last, Insert Emoji, and no submenu. Right does nothing there, Up
picks Insert Emoji, Enter opens the emoji chooser, whose empty search takes
the second Enter. Keys that beat the menu edit the text instead: Right and
Up move the cursor, each Enter makes a new line."""

import os
import time

from harness import processes, waiting
from sway_session import InputSender

ESCAPE, KEY_X, KEY_S, LEFT_CONTROL, F5 = 1, 45, 31, 29, 63
TEXT = "hello world\nsecond line\n"


class EditorText:
    """A mixin for a unittest.TestCase whose self.path is the editor's file
    and self.sender the person's keyboard."""

    def hold_control(self, held):
        # KWin and GNOME derive the modifiers from the keys held down.
        self.sender.send(("down " if held else "up ") + str(LEFT_CONTROL))

    def test_f5_runs_the_context_menus_last_item_and_leaves_the_text_alone(self):
        self.sender.press(F5)
        time.sleep(1.5)  # the whole gesture and more
        self.assert_the_text_left_alone()

    def start_editor_and_program(self, sender, program, owner=None):
        """In self.session: the editor on its file (owned by owner, a
        passwd entry, if given), the person's keyboard, then the program."""
        self.path = os.path.join(self.session.runtime, "text.txt")
        with open(self.path, "w") as text:
            text.write(TEXT)
        if owner is not None:
            os.chown(self.path, owner.pw_uid, owner.pw_gid)
        self.editor = self.session.spawn(["l3afpad", self.path], {"GDK_BACKEND": "wayland"})
        processes.Lines(self.editor.stdout)
        processes.Lines(self.editor.stderr)
        self.session.wait_for_window("l3afpad")
        self.sender = InputSender(self.session, sender)
        self.program = self.session.spawn([program])
        processes.Lines(self.program.stdout)
        processes.Lines(self.program.stderr)
        self.session.wait_for_window("banmacro")

    def saved_text(self):
        """Escape closes what the gesture left open, an x goes in where the
        cursor is, and the editor saves; the text once saved whole."""
        before = os.stat(self.path)
        self.sender.press(ESCAPE)
        self.sender.press(KEY_X)
        self.hold_control(True)
        self.sender.press(KEY_S)
        self.hold_control(False)
        return waiting.wait_for_saved(self.path, before, 10)

    def assert_the_text_left_alone(self):
        saved = self.saved_text()
        # Only the x: no new line, no moved cursor.
        self.assertEqual(saved.count("x"), 1, repr(saved))
        self.assertEqual(saved.replace("x", ""), TEXT, repr(saved))
