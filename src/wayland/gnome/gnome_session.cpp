#include "gnome_session.h"

#include <QDBusConnection>

#include <glib.h>

#include "desktop_session.h"
#include "gnome_custom_shortcuts.h"
#include "mutter_remote_input.h"
#include "warning.h"

namespace desktop {
namespace {

// GLib's gdbus, quoted as GNOME's settings daemon parses a command; empty
// when it is not on the PATH.
std::string quotedGdbus() {
  gchar* const path = g_find_program_in_path("gdbus");
  if (path == nullptr) return {};
  gchar* const quoted = g_shell_quote(path);
  std::string gdbus(quoted);
  g_free(quoted);
  g_free(path);
  return gdbus;
}

}  // namespace

std::unique_ptr<GnomeDesktopServices> connectGnomeSession(std::string& why,
                                                          std::string& inputRefused,
                                                          const ExitWatch& exitWatch) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    why = "no session bus";
    return nullptr;
  }
  if (!isDesktopSession(bus, QStringLiteral("GNOME"),
                        QStringLiteral("org.gnome.Mutter.RemoteDesktop"))) {
    why = "not a GNOME session";
    return nullptr;
  }
  std::string gdbus = quotedGdbus();
  if (gdbus.empty()) {
    why = "gdbus (GLib's D-Bus tool, libglib2.0-bin) is not installed";
    return nullptr;
  }
  auto shortcuts = gnome::CustomShortcuts::open(why, exitWatch);
  if (!shortcuts) return nullptr;
  auto input = MutterRemoteInput::connect(inputRefused);
  if (input) inputRefused.clear();
  auto services = std::make_unique<GnomeDesktopServices>(std::move(input), std::move(shortcuts),
                                                         std::move(gdbus));
  services->setExitWatch(exitWatch);
  if (!services->listen(why)) return nullptr;
  if (std::string notWatched; !services->watchWindows(notWatched)) {
    warn(notWatched + ": menus and dialogs are given fixed times (see the README)");
  }
  // GNOME's settings daemon runs the custom shortcuts; a session without it
  // (a bare gnome-shell) has them in its settings and does nothing on them.
  if (!services->shellTakesKeys() &&
      !busHasName(bus, QStringLiteral("org.gnome.SettingsDaemon.MediaKeys"))) {
    warn(
        "GNOME's media keys daemon (gsd-media-keys) is not running: F1, F2 and F5 do nothing "
        "until it runs");
  }
  return services;
}

}  // namespace desktop
