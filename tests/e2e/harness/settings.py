"""The settings of the suites and the benchmark. All come from the
environment, which CTest (and the Makefile for the long runs) sets."""

import os
import pathlib

BANMACRO = os.environ.get("BANMACRO", "")
X11_INPUT_RECORDER = os.environ.get("X11_INPUT_RECORDER", "")
X11_SELECTION_OWNER = os.environ.get("X11_SELECTION_OWNER", "")
X11_MENU_TARGET = os.environ.get("X11_MENU_TARGET", "")
QT_PLAIN_WINDOW = os.environ.get("QT_PLAIN_WINDOW", "")
SWING_MENU_TARGET_SOURCE = os.environ.get("SWING_MENU_TARGET_SOURCE", "")
WIN32_INPUT_RECORDER = os.environ.get("WIN32_INPUT_RECORDER", "")
# An initialised Wine prefix (tools/wine-prefix) for the Windows suites.
WINE_PREFIX = os.environ.get("E2E_WINE_PREFIX", "")
# Where the suites leave screenshots and figures, and keep their own files.
ARTIFACTS = pathlib.Path(os.environ.get("E2E_ARTIFACTS", "e2e-artifacts")).absolute()

# The long runs are shortened unless BANMACRO_SOAK=full (make soak).
FULL_SOAK = os.environ.get("BANMACRO_SOAK") == "full"


def soak(full, shortened):
    return full if FULL_SOAK else shortened


def number(name, default):
    """A count or a duration that the environment may override."""
    value = os.environ.get(name)
    return type(default)(value) if value else default


def missing(*names):
    """The names among the given settings that the environment leaves empty."""
    return [name for name in names if not os.environ.get(name)]
