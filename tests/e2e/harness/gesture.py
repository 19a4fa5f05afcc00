"""The gesture as a target sees it: the right button down and up at the
pointer, then each of its keys down and up."""

KEYS = ("Right", "Up", "Return", "Return")
LENGTH = 2 + 2 * len(KEYS)
# The keys' virtual-key codes on Windows.
VIRTUAL_KEYS = {"Right": 0x27, "Up": 0x26, "Return": 0x0D}


def shape(button, key):
    """One gesture as a list of events: button(down) for the right button's
    press and release, then key(name, down) for each key's."""
    return [button(True), button(False)] + [key(name, down) for name in KEYS
                                            for down in (True, False)]
