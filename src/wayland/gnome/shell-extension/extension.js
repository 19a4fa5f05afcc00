// banmacro's window sightings. The banmacro program calls Watch() on this
// object of the shell's; from then until it leaves the bus, each popup menu
// that appears or goes, and each window that appears or takes the focus, is
// sent to it alone as a Sighted signal with the window's application id.
// The program takes these from the shell's bus name only.
'use strict';

const { Gio, GLib, Meta } = imports.gi;

const OBJECT_PATH = '/org/banmacro/WindowSightings';
const INTERFACE = 'org.banmacro.WindowSightings';
const VERSION = 1;
const INTERFACE_XML = `
<node>
  <interface name="${INTERFACE}">
    <method name="Watch">
      <arg type="u" direction="out" name="version"/>
    </method>
    <signal name="Sighted">
      <arg type="s" name="kind"/>
      <arg type="s" name="application"/>
    </signal>
  </interface>
</node>`;

const MENU_TYPES = [Meta.WindowType.DROPDOWN_MENU, Meta.WindowType.POPUP_MENU];
const WINDOW_TYPES = [Meta.WindowType.NORMAL, Meta.WindowType.DIALOG,
    Meta.WindowType.MODAL_DIALOG];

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
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, this);
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._displayHandlers = [
            global.display.connect('window-created', (_display, window) => this._created(window)),
            global.display.connect('notify::focus-window', () => this._focused()),
        ];
    }

    disable() {
        this._displayHandlers.forEach(id => global.display.disconnect(id));
        [...this._followed].forEach(done => done());
        this._watchers.forEach(id => Gio.bus_unwatch_name(id));
        this._exported.unexport();
        this._displayHandlers = [];
        this._watchers.clear();
        this._exported = null;
    }

    WatchAsync(_parameters, invocation) {
        const name = invocation.get_sender();
        if (name && !this._watchers.has(name)) {
            this._watchers.set(name, Gio.bus_watch_name_on_connection(Gio.DBus.session, name,
                Gio.BusNameWatcherFlags.NONE, null, () => this._forget(name)));
        }
        invocation.return_value(new GLib.Variant('(u)', [VERSION]));
    }

    _forget(name) {
        const id = this._watchers.get(name);
        if (id === undefined)
            return;
        this._watchers.delete(name);
        Gio.bus_unwatch_name(id);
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
