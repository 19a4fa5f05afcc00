/*
 * Serves hotkeys and window sightings over two sway connections: one for commands and their
 * replies, one for events. grabHotkey looks up the user's binding in the config text, binds the
 * key, and keeps in bound_ what giveBack needs to undo it. onEvents turns window events into
 * sightings and binding events into hotkey deliveries. Menu sightings come from the accessibility
 * watch on Qt's thread and are posted across, so that appIds_ is used by the desktop's thread
 * alone.
 */
#include "sway_desktop_services.h"

#include <QtGlobal>

#include <chrono>
#include <cstdio>

#include "atspi_menu_watch.h"
#include "session_loss.h"
#include "sway_ipc_connection.h"
#include "sway_ipc_replies.h"
#include "sway_left_behind.h"
#include "warning.h"
#include "wayland_keys.h"

namespace desktop {
namespace {

const char* sightingName(WindowSighting::Kind kind) {
  switch (kind) {
    case WindowSighting::Kind::MenuShown:
      return "menu-shown";
    case WindowSighting::Kind::MenuGone:
      return "menu-gone";
    case WindowSighting::Kind::WindowShown:
      return "window-shown";
    case WindowSighting::Kind::WindowFocused:
      return "window-focused";
  }
  return "?";
}

}  // namespace

SwayDesktopServices::SwayDesktopServices(std::unique_ptr<sway::IpcConnection> commands,
                                         std::unique_ptr<sway::IpcConnection> events,
                                         std::unique_ptr<WaylandInputDevice> input,
                                         std::string config, WaylandPacing pacing)
    : WaylandDesktopServices(std::move(input), pacing),
      commands_(std::move(commands)),
      events_(std::move(events)),
      config_(std::move(config)),
      // Only the end-to-end tests set this: they time the sightings by it.
      reportSightings_(qEnvironmentVariableIsSet("BANMACRO_SIGHTINGS_REPORT")) {
  loop().watch(events_->fd(), [this] { onEvents(); });
}

SwayDesktopServices::~SwayDesktopServices() {
  menus_.reset();  // before the thread it posts to ends
  stopServing();
  // commands_ is still open here, as members are destroyed only after this body.
  for (const Bound& bound : bound_) giveBack(bound);
}

bool SwayDesktopServices::watchWindows(std::string& why) {
  menus_ =
      std::make_unique<AtspiMenuWatch>([this](const WindowSighting& sighting, std::int64_t pid) {
        // On Qt's thread: the desktop's thread names the application and tells.
        postFromQt([this, sighting, pid] { onMenu(sighting, pid); });
      });
  const bool menus = menus_->start(why);
  // A watch that did not start is dropped at once. Windows are reported as seen either way, since
  // they come from events_ and not from the accessibility bus.
  if (!menus) menus_.reset();
  sees({.menus = menus, .windows = true});
  return menus;
}

void SwayDesktopServices::onMenu(WindowSighting sighting, std::int64_t pid) {
  // An application names itself on the accessibility bus as it likes
  // (a GTK one by its program's name); sway by its app id.
  if (const auto found = appIds_.find(pid); pid != 0 && found != appIds_.end()) {
    sighting.application = found->second;
  }
  tell(sighting);
}

void SwayDesktopServices::tell(const WindowSighting& sighting) {
  if (reportSightings_) {
    // steady_clock is CLOCK_MONOTONIC, the tests' clock.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sighting.at.time_since_epoch())
            .count();
    // The fields are kind, application and nanoseconds; "-" stands for an empty application, so
    // that their number stays the same.
    std::fprintf(stderr, "banmacro: sighting %s %s %lld\n", sightingName(sighting.kind),
                 sighting.application.empty() ? "-" : sighting.application.c_str(),
                 static_cast<long long>(ns));
  }
  sighted(sighting);
}

bool SwayDesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                     ModifierFlags modifiers, VirtualKey virtualKey) {
  const auto combo = swayKeyCombo(modifiers, virtualKey);
  if (!combo) return false;
  // Looks the key up in the config text given at construction, so the result is the user's binding
  // and not one this program made since.
  Bound bound{*combo, sway::findKeyBinding(config_, *combo)};
  // Told first: a key given back that was never taken harms nothing.
  const auto leftBehind = sway::leftBehind(giveBackCommand(bound));
  exitWatch().remember(leftBehind);
  const auto reply = commands_->request(sway::MessageType::RunCommand, sway::bindCommand(*combo));
  if (!reply) {
    // The record stays with the exit watch: without a reply, sway may still have carried out the
    // command.
    warn(*combo + " cannot be bound: sway did not answer");
    return false;
  }
  if (const auto refusal = sway::firstRefusal(sway::parseCommandReply(reply->payload))) {
    // A refused command bound nothing, so there is nothing left to give back.
    exitWatch().forget(leftBehind);
    warn(*combo + " cannot be bound: sway says \"" + *refusal + "\"");
    return false;
  }
  if (bound.users) {
    warn(*combo + " is bound in sway's config to \"" + bound.users->command +
         "\": banmacro takes it while it runs and puts it back on exit");
  }
  // The binding event carries the command text: for "F5" that is "nop banmacro F5", the same text
  // bindCommand put after the combo. Both come from hotkeyCommand and must stay equal for the
  // press to find its id.
  nameHotkey(id, sway::hotkeyCommand(bound.combo));
  bound_.push_back(std::move(bound));
  return true;
}

std::string SwayDesktopServices::giveBackCommand(const Bound& bound) {
  // For F5 bound by the user to "exec foot" this gives "bindsym --no-warn F5 exec foot"; with no
  // user binding, "unbindsym F5".
  return bound.users ? sway::restoreCommand(*bound.users) : sway::unbindCommand(bound.combo);
}

void SwayDesktopServices::giveBack(const Bound& bound) {
  const std::string command = giveBackCommand(bound);
  const auto reply = commands_->request(sway::MessageType::RunCommand, command);
  // No answer is turned into a refusal text, so that both failures share one warning.
  const auto refusal = reply ? sway::firstRefusal(sway::parseCommandReply(reply->payload))
                             : std::optional<std::string>("sway did not answer");
  if (refusal) warn(bound.combo + " could not be given back to sway: " + *refusal);
  // The record is built from the same command as in grabHotkey, so that forget names what remember
  // was told.
  exitWatch().forget(sway::leftBehind(command));
}

void SwayDesktopServices::onEvents() {
  // The result is kept and acted on only after the loop, so that messages received before sway
  // closed are still handled.
  const bool open = events_->readAvailable();
  // One time for the whole batch: it is when the events were read, not how long handling them
  // took.
  const auto now = ServiceLoop::Clock::now();
  // Takes every complete message: the socket has been read empty, so a message left behind would
  // wait for the next one to arrive.
  while (const auto message = events_->nextMessage()) {
    if (message->type == sway::kWindowEvent) {
      if (auto window = sway::parseWindowEvent(message->payload)) {
        // Stored before the sighting is told, for onMenu to look up later; pid 0 names no process
        // and is not stored.
        if (window->pid != 0) appIds_[window->pid] = window->sighting.application;
        window->sighting.at = now;
        tell(window->sighting);
      }
      continue;
    }
    if (message->type != sway::kBindingEvent) continue;
    if (const auto command = sway::parseBindingEvent(message->payload)) deliverNamed(*command);
  }
  // Sway closes its IPC as it ends: the window goes with its XWayland.
  if (!open) exitForLostSession(kLostCompositor);
}

}  // namespace desktop
