// The file descriptors the program needs, checked before it opens any: with
// too few, Qt, GLib and Xlib fail at random points of the start (GLib traps,
// a signal descriptor missing leaves the program deaf to SIGTERM).
#pragma once

#include <string>

namespace desktop {

// How many descriptors the program may open beyond those open at its start.
// A running X11 session holds 9 (X connections, the signal, timer and wake-up
// descriptors); the start opens some more for a moment (plugins, fonts), and
// a Wayland session adds its compositor's and D-Bus connections.
inline constexpr int kDescriptorsNeeded = 32;

// Raises the soft limit on open files to the hard one, then checks that
// `needed` more descriptors can be opened. Empty when they can; otherwise the
// reason, for one line.
[[nodiscard]] std::string descriptorShortage(int needed);

}  // namespace desktop
