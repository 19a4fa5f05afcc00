/*
 * Trusts the environment first and asks the session bus for the compositor's name only when the
 * environment does not match.
 */
#include "desktop_session.h"

#include <QDBusConnectionInterface>
#include <QStringList>
#include <QtGlobal>

namespace desktop {

bool busHasName(const QDBusConnection& bus, const QString& name) {
  // A bus that is not connected has no interface; a failed query's value() is false.
  return bus.interface() != nullptr && bus.interface()->isServiceRegistered(name).value();
}

bool isDesktopSession(const QDBusConnection& bus, const QString& desktop,
                      const QString& compositorName) {
  // Qt's environment calls lock, unlike getenv.
  const QStringList desktops =
      qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
  return desktops.contains(desktop, Qt::CaseInsensitive) || busHasName(bus, compositorName);
}

}  // namespace desktop
