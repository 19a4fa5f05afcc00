// What a Wayland session is, as the session's services tell it: the desktop
// XDG_CURRENT_DESKTOP names, and the names on the session bus.
#pragma once

#include <QDBusConnection>
#include <QString>

namespace desktop {

// Whether a program on `bus` owns `name`.
[[nodiscard]] bool busHasName(const QDBusConnection& bus, const QString& name);

// Whether XDG_CURRENT_DESKTOP names `desktop` (in any case), or else the
// desktop's compositor owns `compositorName` on `bus`.
[[nodiscard]] bool isDesktopSession(const QDBusConnection& bus, const QString& desktop,
                                    const QString& compositorName);

}  // namespace desktop
