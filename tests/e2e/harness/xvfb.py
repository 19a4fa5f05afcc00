"""A private X server. Xvfb picks a free display number itself (-displayfd),
so the suites never touch the user's display and run beside any other X
server on the machine."""

import os
import subprocess

from harness import processes

START_TIMEOUT = 30.0


class Xvfb:
    """Started at once; stop() or the end of a with block ends it.

    With `number`, the display is that one (the server fails to start when it
    is taken): a test that kills its server while a client is still to
    connect uses a number of its own, so that the client cannot reach another
    suite's server that took the freed number."""

    def __init__(self, width=1280, height=1024, extra_args=(), number=None):
        self.size = (width, height)
        read_end, write_end = os.pipe()
        fixed = [f":{number}"] if number is not None else []
        self.process = subprocess.Popen(
            ["Xvfb", *fixed, "-displayfd", str(write_end), "-screen", "0",
             f"{width}x{height}x24", "-nolisten", "tcp", "-noreset", *extra_args],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            with os.fdopen(read_end, "rb") as numbers:
                self.display = ":" + processes.read_line(numbers, START_TIMEOUT,
                                                         "display number from Xvfb")
        except BaseException:
            processes.stop(self.process, gently=False)
            raise

    def stop(self):
        processes.stop(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
