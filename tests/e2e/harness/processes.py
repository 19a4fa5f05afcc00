"""Reading a process's output and ending the process."""

import queue
import select
import subprocess
import threading


def read_line(stream, timeout, what):
    """One line of a binary stream, read on the calling thread."""
    ready, _, _ = select.select([stream], [], [], timeout)
    if not ready:
        raise TimeoutError(f"no {what} within {timeout} s")
    line = stream.readline()
    if not line:
        raise RuntimeError(f"{what}: the process closed its output")
    return line.decode().rstrip("\n")


class Lines:
    """A process's output, read line by line on a thread of its own. Each line
    goes to on_line; the lines it does not take (it returns a false value)
    wait in a queue for next()."""

    def __init__(self, stream, on_line=None):
        self._stream = stream
        self._queue = queue.Queue()
        self._on_line = on_line or (lambda line: False)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        for raw in self._stream:
            line = raw.decode(errors="replace") if isinstance(raw, bytes) else raw
            line = line.rstrip("\n")
            if not self._on_line(line):
                self._queue.put(line)
        self._queue.put(None)

    def next(self, timeout, what):
        try:
            line = self._queue.get(timeout=timeout)
        except queue.Empty:
            raise TimeoutError(f"no {what} within {timeout} s") from None
        if line is None:
            self._queue.put(None)  # for whoever asks next
            raise RuntimeError(f"{what}: the process closed its output")
        return line

    def join(self, timeout):
        """Waits until the stream has ended and every line is handled."""
        self._thread.join(timeout)
        if self._thread.is_alive():
            raise TimeoutError(f"the output did not end within {timeout} s")

    def close(self, timeout=10):
        """Closes the stream once it has ended (or the wait for that is over)."""
        self._thread.join(timeout)
        try:
            self._stream.close()
        except OSError:
            pass


def stop(process, gently=True, timeout=10):
    """Ends a process (with SIGTERM first when gently, SIGKILL otherwise or
    when that is not enough), waits for it and closes its standard input."""
    if process is None:
        return
    if process.poll() is None:
        if gently:
            process.terminate()
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
        else:
            process.kill()
    process.wait(timeout=timeout)
    if process.stdin:
        try:
            process.stdin.close()
        except OSError:
            pass
