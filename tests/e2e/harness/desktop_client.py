"""What the desktop tests do beyond the plain user: hold the whole keyboard
as a popup menu does, change the keyboard map as xmodmap does, and put
windows over others. On the same connection as an XClient."""

import ctypes
import threading

from harness.xlib_client import NO_SYMBOL, XClient, _Display, _KeySym, _ModifierKeymap, _Window, _x11

GRAB_MODE_ASYNC = 1
GRAB_SUCCESS = 0
CURRENT_TIME = 0
MOD2_INDEX, MOD3_INDEX = 4, 5

_x11.XGrabKeyboard.restype = ctypes.c_int
_x11.XGrabKeyboard.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                               ctypes.c_ulong]
_x11.XUngrabKeyboard.argtypes = [_Display, ctypes.c_ulong]
_x11.XCreateSimpleWindow.restype = _Window
_x11.XCreateSimpleWindow.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x11.XMapRaised.argtypes = [_Display, _Window]
_x11.XUnmapWindow.argtypes = [_Display, _Window]
_x11.XRaiseWindow.argtypes = [_Display, _Window]
_x11.XQueryTree.argtypes = [_Display, _Window, ctypes.POINTER(_Window), ctypes.POINTER(_Window),
                            ctypes.POINTER(ctypes.POINTER(_Window)),
                            ctypes.POINTER(ctypes.c_uint)]
_x11.XSetModifierMapping.argtypes = [_Display, ctypes.POINTER(_ModifierKeymap)]
_x11.XSetModifierMapping.restype = ctypes.c_int


class DesktopClient:
    def __init__(self, x: XClient):
        self._x = x
        self._d = x._display

    def grab_keyboard(self, window=None):
        """An active grab of the whole keyboard, as a popup menu takes it."""
        status = _x11.XGrabKeyboard(self._d, window or self._x.root, 0, GRAB_MODE_ASYNC,
                                    GRAB_MODE_ASYNC, CURRENT_TIME)
        self._x.sync()
        if status != GRAB_SUCCESS:
            raise RuntimeError(f"XGrabKeyboard answered {status}")

    def ungrab_keyboard(self):
        _x11.XUngrabKeyboard(self._d, CURRENT_TIME)
        self._x.sync()

    def free_keycodes(self):
        """Keycodes the map has no symbol on."""
        return self._x.free_keycodes()

    def map_key(self, keycode, keysym_name):
        """Puts one symbol (or none, with None) on a keycode."""
        keysym = _x11.XStringToKeysym(keysym_name.encode()) if keysym_name else NO_SYMBOL
        syms = (_KeySym * 1)(keysym)
        _x11.XChangeKeyboardMapping(self._d, keycode, 1, syms, 1)
        self._x.sync()

    def move_modifier(self, keysym_name, from_index, to_index):
        """Moves a key from one modifier bit to another."""
        code = self._x.keycode(keysym_name)
        table = _x11.XGetModifierMapping(self._d)
        per = table.contents.max_keypermod
        entries = table.contents.modifiermap
        for k in range(per):
            if entries[from_index * per + k] == code:
                entries[from_index * per + k] = 0
        free = next(k for k in range(per) if entries[to_index * per + k] == 0)
        entries[to_index * per + free] = code
        status = _x11.XSetModifierMapping(self._d, table)
        _x11.XFreeModifiermap(table)
        self._x.sync()
        if status != 0:
            raise RuntimeError(f"XSetModifierMapping answered {status}")

    def window_over(self, x, y, width, height):
        """A plain window of this client's, mapped on top at (x, y)."""
        window = _x11.XCreateSimpleWindow(self._d, self._x.root, x, y, width, height, 0, 0,
                                          0xffffff)
        _x11.XMapRaised(self._d, window)
        self._x.sync()
        return window

    def map_raised(self, window):
        _x11.XMapRaised(self._d, window)
        _x11.XFlush(self._d)

    def unmap(self, window):
        _x11.XUnmapWindow(self._d, window)
        _x11.XFlush(self._d)

    def raise_window(self, window):
        _x11.XRaiseWindow(self._d, window)
        self._x.sync()

    def stacking(self):
        """The root's children from the bottom up."""
        root, parent = _Window(), _Window()
        children = ctypes.POINTER(_Window)()
        count = ctypes.c_uint()
        _x11.XQueryTree(self._d, self._x.root, ctypes.byref(root), ctypes.byref(parent),
                        ctypes.byref(children), ctypes.byref(count))
        order = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return order


class RepaintChurn:
    """Another client's window that covers and uncovers a rectangle every
    0.15 s, on a thread of its own, so that what lies under it repaints.
    Runs inside a with block."""

    def __init__(self, display, x, y, width, height):
        self._display = display
        self._area = (x, y, width, height)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def _run(self):
        with XClient(self._display) as other:
            desk = DesktopClient(other)
            cover = desk.window_over(*self._area)
            while not self._stop.wait(0.15):
                desk.unmap(cover)
                if self._stop.wait(0.15):
                    break
                desk.map_raised(cover)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)
