"""Waits with a timeout, by polling."""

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
