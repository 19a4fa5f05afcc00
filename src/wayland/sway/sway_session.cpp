/*
 * Sets up the sway services in steps, each needing the one before: two IPC connections, the config
 * text, the event subscription, the virtual input. The first step that fails ends the attempt with
 * its reason in `why`, and what was opened so far is closed by its owner. Only the watching of
 * windows may fail without ending it.
 */
#include "sway_session.h"

#include <QString>
#include <QtGlobal>

#include "sway_ipc_connection.h"
#include "sway_ipc_replies.h"
#include "warning.h"
#include "wayland_virtual_input.h"

namespace desktop {

std::unique_ptr<SwayDesktopServices> connectSwaySession(std::string& why,
                                                        const ExitWatch& exitWatch) {
  const std::string socket = qEnvironmentVariable("SWAYSOCK").toStdString();
  if (socket.empty()) {
    why = "SWAYSOCK is not set";
    return nullptr;
  }
  std::string failure;
  auto commands = sway::IpcConnection::open(socket, failure);
  // Without the first connection the second is not tried, so one check of `events` covers both.
  auto events = commands ? sway::IpcConnection::open(socket, failure) : nullptr;
  if (!events) {
    why = "sway's IPC socket " + socket + " cannot be reached: " + failure;
    return nullptr;
  }
  // Also proves that sway's IPC is at the other end, before anything is bound.
  const auto config = commands->request(sway::MessageType::GetConfig, {});
  const auto configText = config ? sway::parseConfigReply(config->payload) : std::nullopt;
  if (!configText) {
    why = "sway's IPC socket " + socket + " does not answer as sway's";
    return nullptr;
  }
  // Events that come before the loop runs are not lost: the connection or its socket holds them
  // until they are read.
  const auto subscribed = events->request(sway::MessageType::Subscribe, R"(["binding", "window"])");
  if (!subscribed || !sway::parseSubscribeReply(subscribed->payload)) {
    why = "sway does not send its binding and window events";
    return nullptr;
  }
  auto input = WaylandVirtualInput::connect(failure);
  if (!input) {
    why = failure;
    return nullptr;
  }
  auto services = std::make_unique<SwayDesktopServices>(std::move(commands), std::move(events),
                                                        std::move(input), *configText);
  services->setExitWatch(exitWatch);
  if (std::string notWatched; !services->watchWindows(notWatched)) {
    warn("menus are not watched: " + notWatched +
         "; the keys after the click wait fixed times for a menu");
  }
  return services;
}

}  // namespace desktop
