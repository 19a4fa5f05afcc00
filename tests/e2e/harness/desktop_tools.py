"""What the desktop tests read and drive through the X tools a person has at
hand: xprop, xdotool and ImageMagick's import and convert."""

import os
import subprocess

WAIT = 10.0  # only catches hangs


def run(display, *command, timeout=WAIT):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=timeout,
                          check=True, env={**os.environ, "DISPLAY": display}).stdout


def prop(display, window, name, form=None):
    """One property as xprop prints it, the name and '=' left off; None when unset."""
    command = ["xprop", "-id", str(window)]
    if form:
        command += ["-f", name, form]
    out = run(display, *command, name).strip()
    if "not found" in out or "no such atom" in out:
        return None
    return out.split("=", 1)[1].strip() if "=" in out else out.split(":", 1)[1].strip()


def root_prop(display, name):
    out = run(display, "xprop", "-root", name).strip()
    if "not found" in out or "no such atom" in out:
        return None
    return out.split("=", 1)[-1].split("#")[-1].strip()


def screenshot(display, path, rect):
    """The screen's pixels in rect (x, y, width, height) to a PNG; returns them
    as rows of (r, g, b)."""
    x, y, w, h = rect
    run(display, "import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", str(path),
        timeout=60)
    return rgb_rows(path)


def rgb_rows(path, channels="rgb"):
    """An image's pixels as rows of tuples, one value a channel."""
    raw = subprocess.run(["convert", str(path), "-depth", "8", f"{channels}:-"],
                         capture_output=True, check=True, timeout=60).stdout
    size = subprocess.run(["identify", "-format", "%w %h", str(path)], capture_output=True,
                          text=True, check=True, timeout=60).stdout.split()
    w, h, n = int(size[0]), int(size[1]), len(channels)
    return [[tuple(raw[(r * w + c) * n:(r * w + c) * n + n]) for c in range(w)] for r in range(h)]
