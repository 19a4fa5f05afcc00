"""The end-to-end tests' one X client, on libX11 and libXtst through ctypes.

It plays the user, the window manager and the rest of the desktop: presses
keys and buttons through XTest, moves the pointer, gives the focus, grabs a
key or the whole keyboard as another program would, changes the keyboard
map as xmodmap does, puts windows over others, asks a window to close as a
window manager does, and reads where windows are as the server has them.
TopLevelHistory follows the root's children from a thread of its own; KeyAtPopup
presses a key the moment a popup menu is mapped.
"""

import ctypes
import ctypes.util
import select
import threading
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
_x11_xcb = ctypes.CDLL(ctypes.util.find_library("X11-xcb") or "libX11-xcb.so.1")
_xcb = ctypes.CDLL(ctypes.util.find_library("xcb") or "libxcb.so.1")
_xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes") or "libXfixes.so.3")
_libc = ctypes.CDLL(None)

_Display = ctypes.c_void_p
_Window = ctypes.c_ulong
_KeySym = ctypes.c_ulong
_Atom = ctypes.c_ulong

NO_SYMBOL = 0
LOCK_MASK = 1 << 1
ANY_MODIFIER = 1 << 15
BAD_ACCESS = 10
CLIENT_MESSAGE = 33
GRAB_MODE_ASYNC = 1
REVERT_TO_POINTER_ROOT = 1
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CURRENT_TIME = 0
GRAB_SUCCESS = 0
IS_VIEWABLE = 2
CREATE_NOTIFY, MAP_NOTIFY, CONFIGURE_NOTIFY = 16, 19, 22
MOD2_INDEX, MOD3_INDEX = 4, 5
KB_KEY = 1 << 6
KB_AUTO_REPEAT_MODE = 1 << 7
XKB_USE_CORE_KBD = 0x100
XFIXES_SELECTION_NOTIFY = 0
PROPERTY_NOTIFY = 28
PROPERTY_CHANGE_MASK = 1 << 22
PROP_MODE_REPLACE, PROP_MODE_APPEND = 0, 2
XA_WINDOW = 33
XFIXES_SET_SELECTION_OWNER_NOTIFY_MASK = 1


class _ModifierKeymap(ctypes.Structure):
    _fields_ = [("max_keypermod", ctypes.c_int), ("modifiermap", ctypes.POINTER(ctypes.c_ubyte))]


class _ClientMessageData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class _ClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", _Display),
        ("window", _Window),
        ("message_type", _Atom),
        ("format", ctypes.c_int),
        ("data", _ClientMessageData),
    ]


class _VoidCookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


class _XcbError(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("error_code", ctypes.c_uint8),
                ("sequence", ctypes.c_uint16), ("resource_id", ctypes.c_uint32)]


class _KeyboardControl(ctypes.Structure):
    _fields_ = [("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
                ("bell_pitch", ctypes.c_int), ("bell_duration", ctypes.c_int),
                ("led", ctypes.c_int), ("led_mode", ctypes.c_int), ("key", ctypes.c_int),
                ("auto_repeat_mode", ctypes.c_int)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display), ("window", _Window), ("atom", _Atom),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class _XFixesSelectionNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display), ("window", _Window), ("subtype", ctypes.c_int),
                ("owner", _Window), ("selection", _Atom), ("timestamp", ctypes.c_ulong),
                ("selection_timestamp", ctypes.c_ulong)]


class _WindowEvent(ctypes.Structure):
    """The common head of CreateNotify, ConfigureNotify and MapNotify: the
    window at the same place in each; the geometry fields are read only for
    the first two."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display), ("parent", _Window), ("window", _Window),
                ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int)]


class _MapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", _Display), ("event", _Window), ("window", _Window),
                ("override_redirect", ctypes.c_int)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessageEvent), ("xproperty", _PropertyEvent),
                ("xfixes_selection", _XFixesSelectionNotifyEvent), ("xwindow", _WindowEvent),
                ("xmap", _MapEvent), ("pad", ctypes.c_long * 24)]


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p), ("root", _Window),
                ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


class _ErrorEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("display", _Display), ("resourceid", ctypes.c_ulong),
                ("serial", ctypes.c_ulong), ("error_code", ctypes.c_ubyte),
                ("request_code", ctypes.c_ubyte), ("minor_code", ctypes.c_ubyte)]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, _Display, ctypes.POINTER(_ErrorEvent))


def _declare(lib, name, restype, *argtypes):
    function = getattr(lib, name)
    function.restype = restype
    function.argtypes = list(argtypes)


_declare(_x11, "XOpenDisplay", _Display, ctypes.c_char_p)
_declare(_x11, "XCloseDisplay", ctypes.c_int, _Display)
_declare(_x11, "XDefaultRootWindow", _Window, _Display)
_declare(_x11, "XStringToKeysym", _KeySym, ctypes.c_char_p)
_declare(_x11, "XKeysymToKeycode", ctypes.c_ubyte, _Display, _KeySym)
_declare(_x11, "XSync", ctypes.c_int, _Display, ctypes.c_int)
_declare(_x11, "XFlush", ctypes.c_int, _Display)
_declare(_x11, "XWarpPointer", ctypes.c_int, _Display, _Window, _Window, ctypes.c_int,
         ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int)
_declare(_x11, "XQueryPointer", ctypes.c_int, _Display, _Window, ctypes.POINTER(_Window),
         ctypes.POINTER(_Window), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
         ctypes.POINTER(ctypes.c_uint))
_declare(_x11, "XSetInputFocus", ctypes.c_int, _Display, _Window, ctypes.c_int, ctypes.c_ulong)
_declare(_x11, "XGrabKey", ctypes.c_int, _Display, ctypes.c_int, ctypes.c_uint, _Window,
         ctypes.c_int, ctypes.c_int, ctypes.c_int)
_declare(_x11, "XUngrabKey", ctypes.c_int, _Display, ctypes.c_int, ctypes.c_uint, _Window)
_declare(_x11, "XInternAtom", _Atom, _Display, ctypes.c_char_p, ctypes.c_int)
_declare(_x11, "XSendEvent", ctypes.c_int, _Display, _Window, ctypes.c_int, ctypes.c_long,
         ctypes.POINTER(_XEvent))
_declare(_x11, "XGetModifierMapping", ctypes.POINTER(_ModifierKeymap), _Display)
_declare(_x11, "XFreeModifiermap", ctypes.c_int, ctypes.POINTER(_ModifierKeymap))
_declare(_x11, "XDisplayKeycodes", ctypes.c_int, _Display, ctypes.POINTER(ctypes.c_int),
         ctypes.POINTER(ctypes.c_int))
_declare(_x11, "XGetKeyboardMapping", ctypes.POINTER(_KeySym), _Display, ctypes.c_ubyte,
         ctypes.c_int, ctypes.POINTER(ctypes.c_int))
_declare(_x11, "XChangeKeyboardMapping", ctypes.c_int, _Display, ctypes.c_int, ctypes.c_int,
         ctypes.POINTER(_KeySym), ctypes.c_int)
_declare(_x11, "XFree", ctypes.c_int, ctypes.c_void_p)
_declare(_x11, "XSelectInput", ctypes.c_int, _Display, _Window, ctypes.c_long)
_declare(_x11, "XPending", ctypes.c_int, _Display)
_declare(_x11, "XNextEvent", ctypes.c_int, _Display, ctypes.POINTER(_XEvent))
_declare(_x11, "XConnectionNumber", ctypes.c_int, _Display)
_declare(_x11, "XChangeKeyboardControl", ctypes.c_int, _Display, ctypes.c_ulong,
         ctypes.POINTER(_KeyboardControl))
_declare(_x11, "XkbSetAutoRepeatRate", ctypes.c_int, _Display, ctypes.c_uint, ctypes.c_uint,
         ctypes.c_uint)
_declare(_x11, "XCreateSimpleWindow", _Window, _Display, _Window, ctypes.c_int, ctypes.c_int,
         ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong)
_declare(_x11, "XMapWindow", ctypes.c_int, _Display, _Window)
_declare(_x11, "XDestroyWindow", ctypes.c_int, _Display, _Window)
_declare(_x11, "XMapRaised", ctypes.c_int, _Display, _Window)
_declare(_x11, "XUnmapWindow", ctypes.c_int, _Display, _Window)
_declare(_x11, "XRaiseWindow", ctypes.c_int, _Display, _Window)
_declare(_x11, "XQueryTree", ctypes.c_int, _Display, _Window, ctypes.POINTER(_Window),
         ctypes.POINTER(_Window), ctypes.POINTER(ctypes.POINTER(_Window)),
         ctypes.POINTER(ctypes.c_uint))
_declare(_x11, "XGetWindowAttributes", ctypes.c_int, _Display, _Window,
         ctypes.POINTER(_WindowAttributes))
_declare(_x11, "XTranslateCoordinates", ctypes.c_int, _Display, _Window, _Window, ctypes.c_int,
         ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
         ctypes.POINTER(_Window))
_declare(_x11, "XSetErrorHandler", ctypes.c_void_p, ctypes.c_void_p)
_declare(_x11, "XGrabKeyboard", ctypes.c_int, _Display, _Window, ctypes.c_int, ctypes.c_int,
         ctypes.c_int, ctypes.c_ulong)
_declare(_x11, "XUngrabKeyboard", ctypes.c_int, _Display, ctypes.c_ulong)
_declare(_x11, "XSetModifierMapping", ctypes.c_int, _Display, ctypes.POINTER(_ModifierKeymap))
_declare(_x11, "XMoveWindow", ctypes.c_int, _Display, _Window, ctypes.c_int, ctypes.c_int)
_declare(_x11, "XChangeProperty", ctypes.c_int, _Display, _Window, _Atom, _Atom, ctypes.c_int,
         ctypes.c_int, ctypes.c_char_p, ctypes.c_int)
_declare(_x11, "XSetSelectionOwner", ctypes.c_int, _Display, _Atom, _Window, ctypes.c_ulong)
_declare(_xfixes, "XFixesQueryExtension", ctypes.c_int, _Display, ctypes.POINTER(ctypes.c_int),
         ctypes.POINTER(ctypes.c_int))
_declare(_xfixes, "XFixesSelectSelectionInput", None, _Display, _Window, _Atom, ctypes.c_ulong)
_declare(_x11_xcb, "XGetXCBConnection", ctypes.c_void_p, _Display)
_declare(_xcb, "xcb_grab_key_checked", _VoidCookie, ctypes.c_void_p, ctypes.c_uint8,
         ctypes.c_uint32, ctypes.c_uint16, ctypes.c_uint8, ctypes.c_uint8, ctypes.c_uint8)
_declare(_xcb, "xcb_request_check", ctypes.POINTER(_XcbError), ctypes.c_void_p, _VoidCookie)
_declare(_libc, "free", None, ctypes.c_void_p)
_declare(_xtst, "XTestFakeKeyEvent", ctypes.c_int, _Display, ctypes.c_uint, ctypes.c_int,
         ctypes.c_ulong)
_declare(_xtst, "XTestFakeButtonEvent", ctypes.c_int, _Display, ctypes.c_uint, ctypes.c_int,
         ctypes.c_ulong)


class XError(RuntimeError):
    """The server refused a request: a window gone, say."""


_errors = {}  # display -> the first error code since _checked began


@_ErrorHandler
def _note_error(display, event):
    _errors.setdefault(display, event.contents.error_code)
    return 0


def _checked(display, call, what):
    """call(), with the server's error for it raised as XError rather than
    ending the process, as libX11's own handler would."""
    previous = _x11.XSetErrorHandler(ctypes.cast(_note_error, ctypes.c_void_p))
    try:
        _errors.pop(display, None)
        result = call()
        _x11.XSync(display, 0)
    finally:
        _x11.XSetErrorHandler(previous)
    code = _errors.pop(display, None)
    if code is not None:
        raise XError(f"X error {code} for {what}")
    return result


class XClient:
    """One connection to the display named `display` (":N")."""

    def __init__(self, display):
        self._display = _x11.XOpenDisplay(display.encode())
        if not self._display:
            raise RuntimeError(f"cannot open display {display}")
        self.display = display
        self.root = _x11.XDefaultRootWindow(self._display)
        self._extra_keysyms = {}  # characters typed through keycodes of our own

    def close(self):
        if self._display:
            _x11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def sync(self):
        _x11.XSync(self._display, 0)

    def keycode(self, keysym_name):
        keysym = _x11.XStringToKeysym(keysym_name.encode())
        if keysym == NO_SYMBOL:
            raise ValueError(f"no keysym {keysym_name}")
        code = _x11.XKeysymToKeycode(self._display, keysym)
        if code == 0:
            raise ValueError(f"no keycode for {keysym_name}")
        return code

    def key_down(self, keysym_name):
        _xtst.XTestFakeKeyEvent(self._display, self.keycode(keysym_name), 1, CURRENT_TIME)
        _x11.XFlush(self._display)

    def key_up(self, keysym_name):
        _xtst.XTestFakeKeyEvent(self._display, self.keycode(keysym_name), 0, CURRENT_TIME)
        _x11.XFlush(self._display)

    def tap(self, keysym_name):
        self.key_down(keysym_name)
        self.key_up(keysym_name)
        self.sync()

    def tap_many(self, keysym_name, count):
        """Presses and releases a key `count` times, as fast as the server takes them."""
        code = self.keycode(keysym_name)
        for i in range(count):
            _xtst.XTestFakeKeyEvent(self._display, code, 1, CURRENT_TIME)
            _xtst.XTestFakeKeyEvent(self._display, code, 0, CURRENT_TIME)
            if i % 500 == 499:
                self.sync()
        self.sync()

    def move_about(self, moves):
        """Maps a small window of its own and moves it `moves` times, as a
        window dragged about does."""
        window = _x11.XCreateSimpleWindow(self._display, self.root, 0, 0, 100, 100, 0, 0, 0)
        _x11.XMapWindow(self._display, window)
        for i in range(moves):
            _x11.XMoveWindow(self._display, window, 10 + i % 200, 10 + i % 100)
            if i % 500 == 499:
                self.sync()
        self.sync()

    def chord(self, modifier, keysym_name):
        self.key_down(modifier)
        self.tap(keysym_name)
        self.key_up(modifier)
        self.sync()

    def free_keycodes(self):
        """Keycodes the keyboard map has no symbol on."""
        low, high = ctypes.c_int(), ctypes.c_int()
        _x11.XDisplayKeycodes(self._display, ctypes.byref(low), ctypes.byref(high))
        per_code = ctypes.c_int()
        count = high.value - low.value + 1
        table = _x11.XGetKeyboardMapping(self._display, low.value, count, ctypes.byref(per_code))
        free = [low.value + i for i in range(count)
                if all(table[i * per_code.value + j] == NO_SYMBOL for j in range(per_code.value))]
        _x11.XFree(table)
        return free

    def prepare_characters(self, text):
        """Gives each character of `text` that the keyboard map lacks a keycode
        of its own, as an input method would deliver it. Call it before the
        program under test starts, so its keyboard map already has them."""
        free = self.free_keycodes()
        for character in dict.fromkeys(text):
            name = f"U{ord(character):04X}"
            if _x11.XKeysymToKeycode(self._display, _x11.XStringToKeysym(name.encode())):
                continue
            code = free.pop()
            keysym = _x11.XStringToKeysym(name.encode())
            syms = (_KeySym * 2)(keysym, keysym)
            _x11.XChangeKeyboardMapping(self._display, code, 2, syms, 1)
        self.sync()

    def type_text(self, text):
        """Types characters one by one; see prepare_characters for non-ASCII ones."""
        for character in text:
            self.tap(character if character.isascii() and character.isalnum()
                     else f"U{ord(character):04X}")

    def set_auto_repeat_rate(self, delay_ms, interval_ms):
        """How the X server repeats a held key: the first repeat after
        delay_ms, then one every interval_ms."""
        if not _x11.XkbSetAutoRepeatRate(self._display, XKB_USE_CORE_KBD, delay_ms, interval_ms):
            raise RuntimeError("XkbSetAutoRepeatRate failed")
        self.sync()

    def set_key_auto_repeat(self, keysym_name, on):
        """Turns the X server's auto-repeat of one key on or off."""
        control = _KeyboardControl(key=self.keycode(keysym_name), auto_repeat_mode=int(on))
        _x11.XChangeKeyboardControl(self._display, KB_KEY | KB_AUTO_REPEAT_MODE,
                                    ctypes.byref(control))
        self.sync()

    def warp(self, x, y):
        _x11.XWarpPointer(self._display, 0, self.root, 0, 0, 0, 0, x, y)
        self.sync()

    def click(self, button=1):
        _xtst.XTestFakeButtonEvent(self._display, button, 1, CURRENT_TIME)
        _xtst.XTestFakeButtonEvent(self._display, button, 0, CURRENT_TIME)
        self.sync()

    def pointer(self):
        """(root x, root y, modifier and button mask)."""
        root, child = _Window(), _Window()
        rx, ry, wx, wy = ctypes.c_int(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
        mask = ctypes.c_uint()
        _x11.XQueryPointer(self._display, self.root, ctypes.byref(root), ctypes.byref(child),
                           ctypes.byref(rx), ctypes.byref(ry), ctypes.byref(wx), ctypes.byref(wy),
                           ctypes.byref(mask))
        return rx.value, ry.value, mask.value

    def focus(self, window):
        _x11.XSetInputFocus(self._display, window, REVERT_TO_POINTER_ROOT, CURRENT_TIME)
        self.sync()

    def modifier_mask(self, keysym_name):
        """The modifier bit(s) the key is mapped to."""
        code = self.keycode(keysym_name)
        table = _x11.XGetModifierMapping(self._display)
        per = table.contents.max_keypermod
        mask = 0
        for modifier in range(8):
            if any(table.contents.modifiermap[modifier * per + k] == code for k in range(per)):
                mask |= 1 << modifier
        _x11.XFreeModifiermap(table)
        return mask

    def grab_key(self, keysym_name, modifiers):
        """Holds a key on the root window as another program would."""
        _x11.XGrabKey(self._display, self.keycode(keysym_name), modifiers, self.root, 0,
                      GRAB_MODE_ASYNC, GRAB_MODE_ASYNC)
        self.sync()

    def ungrab_key(self, keysym_name, modifiers):
        _x11.XUngrabKey(self._display, self.keycode(keysym_name), modifiers, self.root)
        self.sync()

    def try_grab_key(self, keysym_name, modifiers):
        """Tries to take a key on the root window as another program would, and
        waits for the answer: 0 if the grab was taken, else the X error code."""
        connection = _x11_xcb.XGetXCBConnection(self._display)
        cookie = _xcb.xcb_grab_key_checked(connection, 0, self.root, modifiers,
                                           self.keycode(keysym_name), GRAB_MODE_ASYNC,
                                           GRAB_MODE_ASYNC)
        error = _xcb.xcb_request_check(connection, cookie)
        if not error:
            return 0
        code = error.contents.error_code
        _libc.free(error)
        return code

    def grab_keyboard(self, window=None):
        """An active grab of the whole keyboard, as a popup menu takes it."""
        status = _x11.XGrabKeyboard(self._display, window or self.root, 0, GRAB_MODE_ASYNC,
                                    GRAB_MODE_ASYNC, CURRENT_TIME)
        self.sync()
        if status != GRAB_SUCCESS:
            raise RuntimeError(f"XGrabKeyboard answered {status}")

    def ungrab_keyboard(self):
        _x11.XUngrabKeyboard(self._display, CURRENT_TIME)
        self.sync()

    def map_key(self, keycode, keysym_name):
        """Puts one symbol (or none, with None) on a keycode."""
        keysym = _x11.XStringToKeysym(keysym_name.encode()) if keysym_name else NO_SYMBOL
        syms = (_KeySym * 1)(keysym)
        _x11.XChangeKeyboardMapping(self._display, keycode, 1, syms, 1)
        self.sync()

    def move_modifier(self, keysym_name, from_index, to_index):
        """Moves a key from one modifier bit to another."""
        code = self.keycode(keysym_name)
        table = _x11.XGetModifierMapping(self._display)
        per = table.contents.max_keypermod
        entries = table.contents.modifiermap
        for k in range(per):
            if entries[from_index * per + k] == code:
                entries[from_index * per + k] = 0
        free = next(k for k in range(per) if entries[to_index * per + k] == 0)
        entries[to_index * per + free] = code
        status = _x11.XSetModifierMapping(self._display, table)
        _x11.XFreeModifiermap(table)
        self.sync()
        if status != 0:
            raise RuntimeError(f"XSetModifierMapping answered {status}")

    def claim_selection(self, selection, property_name, names_window):
        """Owns `selection` with a window of its own, whose property
        `property_name` names `names_window` (a WINDOW), as the program
        claims its display. Returns the owner."""
        owner = _x11.XCreateSimpleWindow(self._display, self.root, 0, 0, 1, 1, 0, 0, 0)
        value = (ctypes.c_ulong * 1)(names_window)
        prop = _x11.XInternAtom(self._display, property_name.encode(), 0)
        _x11.XChangeProperty(self._display, owner, prop, XA_WINDOW, 32, PROP_MODE_REPLACE,
                             ctypes.cast(value, ctypes.c_char_p), 1)
        _x11.XSetSelectionOwner(self._display,
                                _x11.XInternAtom(self._display, selection.encode(), 0), owner,
                                CURRENT_TIME)
        self.sync()
        return owner

    def window_over(self, x, y, width, height):
        """A plain window of this client's, mapped on top at (x, y)."""
        window = _x11.XCreateSimpleWindow(self._display, self.root, x, y, width, height, 0, 0,
                                          0xffffff)
        _x11.XMapRaised(self._display, window)
        self.sync()
        return window

    def map_raised(self, window):
        _x11.XMapRaised(self._display, window)
        _x11.XFlush(self._display)

    def unmap(self, window):
        _x11.XUnmapWindow(self._display, window)
        _x11.XFlush(self._display)

    def raise_window(self, window):
        _x11.XRaiseWindow(self._display, window)
        self.sync()

    def _tree(self, window):
        """(parent, children from the bottom up) of a window."""
        root, parent = _Window(), _Window()
        children = ctypes.POINTER(_Window)()
        count = ctypes.c_uint()
        _checked(self._display, lambda: _x11.XQueryTree(
            self._display, window, ctypes.byref(root), ctypes.byref(parent),
            ctypes.byref(children), ctypes.byref(count)), f"the tree of window {window}")
        order = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return parent.value, order

    def stacking(self):
        """The root's children from the bottom up."""
        return self._tree(self.root)[1]

    def _attributes(self, window):
        attributes = _WindowAttributes()
        _checked(self._display, lambda: _x11.XGetWindowAttributes(
            self._display, window, ctypes.byref(attributes)), f"window {window}")
        return attributes

    def _on_root(self, window, x=0, y=0):
        """A point of a window (from the top-left of its inside) on the root."""
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), _Window()
        _checked(self._display, lambda: _x11.XTranslateCoordinates(
            self._display, window, self.root, x, y, ctypes.byref(rx), ctypes.byref(ry),
            ctypes.byref(child)), f"window {window}")
        return rx.value, ry.value

    def geometry(self, window):
        """x, y, width and height on the screen as the server has them now
        (a window manager may have moved the window, and holds it in its
        frame), its border included."""
        attributes = self._attributes(window)
        border = attributes.border_width
        x, y = self._on_root(window, -border, -border)
        return x, y, attributes.width + 2 * border, attributes.height + 2 * border

    def is_viewable(self, window):
        """Mapped, and so are all the windows that hold it."""
        return self._attributes(window).map_state == IS_VIEWABLE

    def top_level(self, window):
        """The child of the root that holds `window`: a window manager's frame."""
        while True:
            parent, _ = self._tree(window)
            if parent == self.root:
                return window
            window = parent

    def descendants(self, window):
        """(id, x, y, width, height) of each window inside `window`: where its
        outer corner is on the screen, and its size inside the border."""
        found = []
        for child in self._tree(window)[1]:
            attributes = self._attributes(child)
            border = attributes.border_width
            found.append((child, *self._on_root(child, -border, -border), attributes.width,
                          attributes.height))
            found += self.descendants(child)
        return found

    def settled_geometry(self, window, quiet=0.2, timeout=10.0):
        """The geometry of `window`'s frame once it has not changed for `quiet`
        seconds: Openbox animates minimising and restoring, the frame shrinking
        and growing."""
        deadline = time.monotonic() + timeout
        last, since = None, time.monotonic()
        while True:
            now = self.geometry(self.top_level(window))
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return now
            if time.monotonic() > deadline:
                raise TimeoutError(f"the frame kept changing for {timeout} s, last {now}")
            time.sleep(0.02)

    def _next_event(self, wanted, deadline, what):
        """Reads events until wanted(event) holds; the others are dropped."""
        event = _XEvent()
        while True:
            while _x11.XPending(self._display):
                _x11.XNextEvent(self._display, ctypes.byref(event))
                if wanted(event):
                    return event
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {what}")
            select.select([_x11.XConnectionNumber(self._display)], [], [], left)

    def server_time(self, timeout=10.0):
        """The X server's time now (ms), from a property change of our own."""
        if not getattr(self, "_clock_window", None):
            self._clock_window = _x11.XCreateSimpleWindow(self._display, self.root, 0, 0, 1, 1,
                                                          0, 0, 0)
            _x11.XSelectInput(self._display, self._clock_window, PROPERTY_CHANGE_MASK)
        atom = _x11.XInternAtom(self._display, b"X11_TEST_CLOCK", 0)
        _x11.XChangeProperty(self._display, self._clock_window, atom, atom, 8, PROP_MODE_APPEND,
                             b"", 0)
        _x11.XFlush(self._display)
        event = self._next_event(
            lambda e: e.xproperty.type == PROPERTY_NOTIFY and e.xproperty.atom == atom,
            time.monotonic() + timeout, "property change")
        return event.xproperty.time

    def claim_of_primary_after(self, action, timeout=10.0):
        """Runs action(), then waits until a client sets the owner of the
        PRIMARY selection with a time later than the action's start, as a
        text box does when text is selected in it; seen through XFixes,
        taking the selection from no one."""
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not _xfixes.XFixesQueryExtension(self._display, ctypes.byref(event_base),
                                            ctypes.byref(error_base)):
            raise RuntimeError("the X server has no XFIXES")
        primary = _x11.XInternAtom(self._display, b"PRIMARY", 0)
        _xfixes.XFixesSelectSelectionInput(self._display, self.root, primary,
                                           XFIXES_SET_SELECTION_OWNER_NOTIFY_MASK)
        self.sync()
        try:
            # An earlier claim of the box may still be on its way: only one
            # stamped after this moment counts. The pause keeps the action's
            # own events off this millisecond.
            began = self.server_time(timeout)
            time.sleep(0.002)
            action()
            self._next_event(
                lambda e: (e.xfixes_selection.type == event_base.value + XFIXES_SELECTION_NOTIFY
                           and e.xfixes_selection.selection_timestamp > began),
                time.monotonic() + timeout, "claim of the PRIMARY selection")
        finally:
            _xfixes.XFixesSelectSelectionInput(self._display, self.root, primary, 0)
            self.sync()

    def ping(self, window, timeout=10.0):
        """_NET_WM_PING, answered once the window's client has handled every
        event sent to it before: a barrier for input typed into it."""
        # Clients send the answer to the root window with one of these masks.
        _x11.XSelectInput(self._display, self.root,
                          STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
        protocols = _x11.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        ping = _x11.XInternAtom(self._display, b"_NET_WM_PING", 0)
        self._send_protocol(window, ping, window)
        deadline = time.monotonic() + timeout
        event = _XEvent()
        while True:
            while _x11.XPending(self._display):
                _x11.XNextEvent(self._display, ctypes.byref(event))
                message = event.xclient
                if (message.type == CLIENT_MESSAGE and message.message_type == protocols
                        and message.data.l[0] == ping):
                    _x11.XSelectInput(self._display, self.root, 0)
                    return
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no answer to _NET_WM_PING")
            select.select([_x11.XConnectionNumber(self._display)], [], [], left)

    def send_mark(self, window, number):
        """A ClientMessage to the recorder's window, which it writes as a
        mark: the server has handled every request this client made before."""
        atom = _x11.XInternAtom(self._display, b"X11_INPUT_RECORDER_MARK", 0)
        event = _XEvent()
        message = event.xclient
        message.type = CLIENT_MESSAGE
        message.window = window
        message.message_type = atom
        message.format = 32
        message.data.l[0] = number
        _x11.XSendEvent(self._display, window, 0, 0, ctypes.byref(event))
        self.sync()

    def request_close(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it for the close box."""
        self._send_protocol(window, _x11.XInternAtom(self._display, b"WM_DELETE_WINDOW", 0))

    def _send_protocol(self, window, protocol, argument=0):
        event = _XEvent()
        message = event.xclient
        message.type = CLIENT_MESSAGE
        message.window = window
        message.message_type = _x11.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data.l[0] = protocol
        message.data.l[1] = CURRENT_TIME
        message.data.l[2] = argument
        _x11.XSendEvent(self._display, window, 0, 0, ctypes.byref(event))
        self.sync()


class TopLevelHistory:
    """Every geometry each child of the root has had, as the server reports
    it (CreateNotify, ConfigureNotify), and when it was mapped: what a window
    manager's frames went through, however briefly. Read on a thread, on a
    connection of its own."""

    def __init__(self, display):
        self._x = XClient(display)
        _x11.XSelectInput(self._x._display, self._x.root, SUBSTRUCTURE_NOTIFY_MASK)
        _x11.XFlush(self._x._display)
        self._events = []
        self._lock = threading.Lock()
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        display = self._x._display
        fd = _x11.XConnectionNumber(display)
        event = _XEvent()
        while not self._stop.is_set():
            if not _x11.XPending(display):
                select.select([fd], [], [], 0.05)
                continue
            _x11.XNextEvent(display, ctypes.byref(event))
            e = event.xwindow
            if e.type in (CREATE_NOTIFY, CONFIGURE_NOTIFY):
                b = e.border_width
                # ConfigureNotify names the window after the event window.
                with self._lock:
                    self._events.append(("geometry", e.window,
                                         (e.x, e.y, e.width + 2 * b, e.height + 2 * b)))
            elif e.type == MAP_NOTIFY:
                with self._lock:
                    self._events.append(("mapped", e.window, None))

    def since_mapped(self, window):
        """The outer geometries of `window` from the moment it was first mapped:
        the one it had then, and every one after."""
        with self._lock:
            events = [(kind, g) for kind, w, g in self._events if w == window]
        seen, current = [], None
        for kind, g in events:
            if kind == "geometry":
                current = g
                if seen:
                    seen.append(g)
            elif not seen and current is not None:
                seen.append(current)
        return seen

    def stop(self):
        self._stop.set()
        self._thread.join(10)
        self._x.close()


class KeyAtPopup:
    """Presses a key the moment a popup (an override-redirect window) is
    mapped, from a connection and a thread of its own: what a hand does that
    presses the key just as a menu comes up. Each arm() watches for the next
    popup; stop() or the end of a with block ends it."""

    def __init__(self, display):
        self._x = XClient(display)
        _x11.XSelectInput(self._x._display, self._x.root, SUBSTRUCTURE_NOTIFY_MASK)
        self._x.sync()
        self._thread = None
        self.pressed = False

    def arm(self, keysym_name, delay_s, hold_s, timeout):
        """From now on, at the next popup mapped: `delay_s` (timed by a busy
        wait, finer than a sleep), the key down, `hold_s`, the key up. Gives
        up after `timeout` s with `pressed` false."""
        self.join()
        self.pressed = False
        self._x.sync()
        event = _XEvent()
        while _x11.XPending(self._x._display):  # maps from before
            _x11.XNextEvent(self._x._display, ctypes.byref(event))
        self._thread = threading.Thread(
            target=self._press, args=(keysym_name, delay_s, hold_s, time.monotonic() + timeout),
            daemon=True)
        self._thread.start()

    def _press(self, keysym_name, delay_s, hold_s, deadline):
        try:
            self._x._next_event(lambda e: e.xmap.type == MAP_NOTIFY and e.xmap.override_redirect,
                                deadline, "popup mapped")
        except TimeoutError:
            return
        until = time.monotonic() + delay_s
        while time.monotonic() < until:
            pass
        self._x.key_down(keysym_name)
        self.pressed = True
        time.sleep(hold_s)
        self._x.key_up(keysym_name)
        self._x.sync()

    def join(self, timeout=10.0):
        """Waits until the armed press (if any) is over."""
        if self._thread:
            self._thread.join(timeout)
            self._thread = None

    def stop(self):
        self.join()
        self._x.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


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
            cover = other.window_over(*self._area)
            while not self._stop.wait(0.15):
                other.unmap(cover)
                if self._stop.wait(0.15):
                    break
                other.map_raised(cover)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(10)
