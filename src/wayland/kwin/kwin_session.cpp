/*
 * Tests the session in steps and builds the services only when all of them hold: a connected
 * session bus, KDE or KWin on it, and an answer from kglobalaccel. The first step that fails fills
 * `why` and returns null. Fake input and window watching come after that and cannot stop the
 * services: a failure there leaves a text or a warning.
 */
#include "kwin_session.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "desktop_session.h"
#include "kglobalaccel_names.h"
#include "kwin_fake_input.h"
#include "warning.h"

namespace desktop {

std::unique_ptr<KwinDesktopServices> connectKwinSession(std::string& why, std::string& inputRefused,
                                                        const ExitWatch& exitWatch) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    why = "no session bus";
    return nullptr;
  }
  if (!isDesktopSession(bus, QStringLiteral("KDE"), QStringLiteral("org.kde.KWin"))) {
    why = "not a KDE session";
    return nullptr;
  }
  const QDBusMessage ping = QDBusMessage::createMethodCall(
      kglobalaccel::kService, kglobalaccel::kPath, QStringLiteral("org.freedesktop.DBus.Peer"),
      QStringLiteral("Ping"));
  constexpr int kPingTimeoutMs = 5000;
  // Blocks until the answer or the timeout; a timeout comes back as an error message, so the type
  // check covers it too.
  const QDBusMessage pong = bus.call(ping, QDBus::Block, kPingTimeoutMs);
  if (pong.type() != QDBusMessage::ReplyMessage) {
    why = "kglobalaccel does not answer on the session bus";
    return nullptr;
  }
  auto input = KwinFakeInput::connect(inputRefused);
  // With input at hand, inputRefused ends up empty whatever it held before.
  if (input) inputRefused.clear();
  auto services = std::make_unique<KwinDesktopServices>(std::move(input));
  services->setExitWatch(exitWatch);
  if (std::string notWatched; !services->watchActivations(notWatched)) {
    warn("KWin's windows are not watched (" + notWatched +
         "): the last Enter waits a fixed 150 ms for the dialog");
  }
  return services;
}

}  // namespace desktop
