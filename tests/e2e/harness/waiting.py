"""Waits with a timeout, by polling."""

import os
import time

POLL = 0.01


def wait_until(predicate, timeout, what):
    """The first true value of predicate(); TimeoutError after `timeout` s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(POLL)
    raise TimeoutError(f"timed out after {timeout} s waiting for {what}")


def wait_quiet(progress, quiet, timeout):
    """Waits until progress() (a count, a time stamp) has not changed for
    `quiet` seconds; False if that did not happen within `timeout`."""
    deadline = time.monotonic() + timeout
    seen, since = progress(), time.monotonic()
    while True:
        time.sleep(POLL)
        now, current = time.monotonic(), progress()
        if current != seen:
            seen, since = current, now
        elif now - since >= quiet:
            return True
        if now > deadline:
            return False


def wait_for_saved(path, before, timeout, quiet=0.3):
    """The text of the file at path once another process has saved it: its
    state (size, time stamp, text) differs from `before` (an os.stat_result
    taken before the save was asked for), it is not empty, and it has not
    changed for `quiet` seconds. An editor that truncates the file and then
    writes it shows an empty or partial file in between; a save that
    replaces the file by a rename is seen the same way."""
    deadline = time.monotonic() + timeout
    old = (before.st_ino, before.st_size, before.st_mtime_ns)
    seen, since, text = None, None, None
    while time.monotonic() < deadline:
        try:
            stat = os.stat(path)
            with open(path, encoding="utf-8", errors="replace") as file:
                text = file.read()
        except FileNotFoundError:  # between the unlink and the rename of a save
            stat, text = None, None
        state = stat and (stat.st_ino, stat.st_size, stat.st_mtime_ns)
        now = time.monotonic()
        if not text or state == old:
            seen = None
        elif (state, text) != seen:
            seen, since = (state, text), now
        elif now - since >= quiet:
            return text
        time.sleep(POLL)
    raise TimeoutError(f"{path} was not saved whole within {timeout} s (last read: {text!r})")
