// banmacro's window sightings and hotkeys. The banmacro program calls
// Watch() on this object of the shell's; from then until it leaves the bus,
// each popup menu that appears or goes, and each window that appears or
// takes the focus, is sent to it alone as a Sighted signal with the window's
// application id. GrabKey() makes a key the shell's shortcut for it, whose
// press is sent to it alone as KeyPressed at once (a custom shortcut of the
// settings daemon starts a command for it instead, some 20 ms and more);
// its keys are let go as it leaves the bus, however it ends. The program
// takes these from the shell's bus name only.
'use strict';

const { Gio, GLib, Meta, Shell } = imports.gi;
const Main = imports.ui.main;

const OBJECT_PATH = '/org/banmacro/WindowSightings';
const INTERFACE = 'org.banmacro.WindowSightings';
const VERSION = 2;  // 2: GrabKey
const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE}">
    <method name="Watch">
      <arg type="u" direction="out" name="version"/>
    </method>
    <method name="GrabKey">
      <arg type="s" direction="in" name="accelerator"/>
      <arg type="b" direction="out" name="grabbed"/>
    </method>
    <signal name="KeyPressed">
      <arg type="s" name="accelerator"/>
    </signal>
    <signal name="Sighted">
      <arg type="s" name="kind"/>
      <arg type="s" name="application"/>
    </signal>
  </interface>
</node>`;

const GRABBABLE = new Set(['F1', 'F2', 'F5']);  // the program's hotkeys, bare
const MENU_TYPES = [Meta.WindowType.DROPDOWN_MENU, Meta.WindowType.POPUP_MENU];
const WINDOW_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG,
    Meta.WindowType.MODAL_DIALOG];
// Where the keys work: where a custom shortcut of the settings daemon's
// works (not on the lock screen, nor while one of the shell's menus is open).
const KEY_MODES = Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW;

// A popup has no id of its own: its parent's, then.
function applicationOf(window) {
    for (let w = window; w; w = w.get_transient_for()) {
        const id = w.get_gtk_application_id() || w.get_wm_class();
        if (id)
            return id;
    }
    return '';
}

class WindowSightings {
    enable() {
        this._watchers = new Map();  // unique bus name -> its name watch
        this._followed = new Set();  // what ends each window's handlers
        this._grabs = new Map();  // the shell's action -> {name, accelerator}
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._displayHandlers = [
            global.display.connect('window-created', (_display, window) => this._created(window)),
            global.display.connect('notify::focus-window', () => this._focused()),
            global.display.connect('accelerator-activated',
                (_display, action) => this._keyPressed(action)),
        ];
    }

    disable() {
        this._displayHandlers.forEach(id => global.display.disconnect(id));
        [...this._followed].forEach(done => done());
        [...this._grabs.keys()].forEach(action => this._letGo(action));
        this._watchers.forEach(id => Gio.bus_unwatch_name(id));
        this._exported.unexport();
        this._displayHandlers = [];
        this._watchers.clear();
        this._grabs.clear();
        this._exported = null;
    }

    WatchAsync(_parameters, invocation) {
        this._watch(invocation.get_sender());
        invocation.return_value(new GLib.Variant('(u)', [VERSION]));
    }

    // false: the shell, or another program through it, has that key.
    GrabKeyAsync([accelerator], invocation) {
        // Any program on the session bus may call this: it gets the
        // program's three keys and no others, so it cannot take the user's
        // typing for itself.
        if (!GRABBABLE.has(accelerator)) {
            invocation.return_dbus_error(`${INTERFACE}.Error.NotGrabbable`,
                `only ${[...GRABBABLE].join(', ')} may be grabbed`);
            return;
        }
        const name = invocation.get_sender();
        this._watch(name);
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        const grabbed = action !== Meta.KeyBindingAction.NONE;
        if (grabbed) {
            Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), KEY_MODES);
            this._grabs.set(action, { name, accelerator });
        }
        invocation.return_value(new GLib.Variant('(b)', [grabbed]));
    }

    _watch(name) {
        if (name && !this._watchers.has(name)) {
            this._watchers.set(name, Gio.bus_watch_name_on_connection(Gio.DBus.session, name,
                Gio.BusNameWatcherFlags.NONE, null, () => this._forget(name)));
        }
    }

    // Gone from the bus: its keys are the user's again.
    _forget(name) {
        const id = this._watchers.get(name);
        if (id === undefined)
            return;
        this._watchers.delete(name);
        Gio.bus_unwatch_name(id);
        for (const [action, grab] of [...this._grabs]) {
            if (grab.name === name)
                this._letGo(action);
        }
    }

    _letGo(action) {
        global.display.ungrab_accelerator(action);
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NONE);
        this._grabs.delete(action);
    }

    _keyPressed(action) {
        const grab = this._grabs.get(action);
        if (grab) {
            Gio.DBus.session.emit_signal(grab.name, OBJECT_PATH, INTERFACE, 'KeyPressed',
                new GLib.Variant('(s)', [grab.accelerator]));
        }
    }

    _created(window) {
        if (MENU_TYPES.includes(window.get_window_type())) {
            this._follow(window, 'unmanaged', () => this._send('menu-gone', window));
            this._send('menu-shown', window);
            return;
        }
        // A Wayland window gets its type and its id after it is made, by
        // the time it is first shown.
        this._follow(window, 'shown', () => {
            if (WINDOW_TYPES.includes(window.get_window_type()))
                this._send('window-shown', window);
        });
    }

    // Runs `then` on the window's first `signal`, or never if it goes first.
    _follow(window, signal, then) {
        const handlers = [];
        const done = () => {
            handlers.forEach(id => window.disconnect(id));
            this._followed.delete(done);
        };
        handlers.push(window.connect(signal, () => {
            done();
            then();
        }));
        if (signal !== 'unmanaged')
            handlers.push(window.connect('unmanaged', done));
        this._followed.add(done);
    }

    _focused() {
        const window = global.display.focus_window;
        if (window && WINDOW_TYPES.includes(window.get_window_type()))
            this._send('window-focused', window);
    }

    _send(kind, window) {
        if (this._watchers.size === 0)
            return;
        const parameters = new GLib.Variant('(ss)', [kind, applicationOf(window)]);
        for (const name of this._watchers.keys()) {
            Gio.DBus.session.emit_signal(name, OBJECT_PATH, INTERFACE, 'Sighted',
                parameters);
        }
    }
}

function init() {
    return new WindowSightings();
}
