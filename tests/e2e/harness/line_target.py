"""Target programs that say what reached them, one line each on standard
output: the one reader of such a stream that the suites and the benchmark
build their targets on."""

import threading
import time

from harness import processes, waiting


class LineTarget:
    """A started target process whose standard output is read on a thread.

    A line that event_of() turns into an event goes to the event log, which
    mark(), events_since() and the waits read, and to on_event (on the reader
    thread) if given; with keep=False on_event is all, and no event is kept.
    Every other line waits in a queue for next_line() and the lines_* reads.
    """

    def __init__(self, process, on_event=None, keep=True):
        self.process = process
        self._events = []
        self._forgotten = 0  # events dropped by forget(), so that marks still hold
        self._changed = threading.Condition()
        self._on_event = on_event
        self._keep = keep
        self._lines = processes.Lines(process.stdout, self._take)

    def event_of(self, line):
        """The event a line reports, or None for a line that waits in the queue."""
        return None

    def _take(self, line):
        event = self.event_of(line)
        if event is None:
            return False
        if self._keep:
            with self._changed:
                self._events.append(event)
                self._changed.notify_all()
        if self._on_event:
            self._on_event(event)
        return True

    # The event log.

    def mark(self):
        """A position in the event stream, for events_since; also how many
        events have come so far."""
        with self._changed:
            return self._forgotten + len(self._events)

    def events_since(self, mark):
        with self._changed:
            return list(self._events[max(0, mark - self._forgotten):])

    def wait_until(self, mark, done, timeout):
        """Waits until done(events after mark) holds; returns those events."""
        with self._changed:
            self._changed.wait_for(
                lambda: done(self._events[max(0, mark - self._forgotten):]), timeout)
            return list(self._events[max(0, mark - self._forgotten):])

    def wait_for(self, mark, count, timeout):
        """Waits until `count` events follow `mark`; returns the events so far."""
        return self.wait_until(mark, lambda events: len(events) >= count, timeout)

    def wait_quiet(self, quiet, timeout):
        """Waits until no event has come for `quiet` seconds; False if that
        did not happen within `timeout`."""
        return waiting.wait_quiet(self.mark, quiet, timeout)

    def forget(self):
        """Drops the events kept so far, for a long run that needs none of them."""
        with self._changed:
            self._forgotten += len(self._events)
            self._events.clear()

    # The other lines, in order.

    def next_line(self, timeout, what="a line"):
        return self._lines.next(timeout, what)

    def lines_until(self, last, timeout):
        """Its lines up to and including `last`, then any that follow within
        a short quiet time; stops at the timeout."""
        lines = []
        deadline = time.monotonic() + timeout
        try:
            while not lines or lines[-1] != last:
                lines.append(self._lines.next(max(0.0, deadline - time.monotonic()), last))
        except TimeoutError:
            return lines
        self.last_line_ns = time.monotonic_ns()  # when `last` came
        return lines + self.quiet_lines(0.3)

    def quiet_lines(self, quiet, limit=10.0):
        """The lines that come until none has come for `quiet` seconds, or
        `limit` seconds have passed."""
        lines = []
        deadline = time.monotonic() + limit
        try:
            while time.monotonic() < deadline:
                lines.append(self._lines.next(quiet, "a line"))
        except TimeoutError:
            pass
        return lines

    def lines_during(self, seconds, last, timeout):
        """Its lines for `seconds`, and then up to the next `last`."""
        lines = []
        start = time.monotonic()
        while time.monotonic() - start < seconds or not lines or lines[-1] != last:
            lines.append(self._lines.next(max(0.0, start + timeout - time.monotonic()), last))
        return lines

    def stop(self):
        processes.stop(self.process, gently=False)
        self._lines.close()
