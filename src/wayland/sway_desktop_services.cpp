/*
 * Serves the hotkeys, clocks and click-and-key gesture of a sway session from one ServiceLoop. A
 * hotkey is bound by a command on commands_, and its press comes back as a binding event on
 * events_. Clicks and keys are only queued in schedule_; sendDue(), which the loop runs before it
 * waits, passes on what has fallen due to input_. bound_ remembers the accepted bindings, which
 * the destructor undoes.
 */
#include "sway_desktop_services.h"

#include "sway_ipc_connection.h"
#include "sway_ipc_replies.h"
#include "timer_fd_clock.h"
#include "wayland_keys.h"
#include "wayland_virtual_input.h"
#include "x11_warning.h"

namespace desktop {

SwayDesktopServices::SwayDesktopServices(std::unique_ptr<sway::IpcConnection> commands,
                                         std::unique_ptr<sway::IpcConnection> events,
                                         std::unique_ptr<WaylandVirtualInput> input,
                                         std::string config, WaylandPacing pacing)
    : commands_(std::move(commands)),
      events_(std::move(events)),
      input_(std::move(input)),
      config_(std::move(config)),
      schedule_(pacing) {
  loop_.watch(events_->fd(), [this] { onEvents(); });
  loop_.watch(input_->fd(), [this] { onInputReadable(); });
  // The gesture's events go out as they fall due; the wait lasts until the
  // next one, and hotkeys (F2 among them) are served meanwhile.
  loop_.setBeforeWait([this] { return sendDue(); });
}

SwayDesktopServices::~SwayDesktopServices() {
  // Stopped first, so that the loop's thread no longer uses input_, bound_ or commands_ while they
  // are used here. The members themselves go only after this body, so commands_ can still carry
  // the give-back requests.
  loop_.stop();
  // A button left down would stay down in the compositor.
  if (rightHeld_) {
    input_->rightButton(false);
    input_->flush();
  }
  for (const Bound& bound : bound_) giveBack(bound);
}

void SwayDesktopServices::serve() { loop_.start(); }

void SwayDesktopServices::stopServing() { loop_.stop(); }

void SwayDesktopServices::call(const std::function<void()>& work) { loop_.call(work); }

void SwayDesktopServices::startClock(TimerControl& timer, std::int32_t periodMs) {
  // The first start of a timer makes an empty entry here; later starts find the clock, so its
  // descriptor is watched only once.
  auto& clock = clocks_[&timer];
  if (!clock) {
    clock = std::make_unique<TimerFdClock>([&timer] { timer.raisePeriodic(); });
    // A tick waits for the gesture under way: ticks that fall due meanwhile
    // add up to one, as the timerfd counts them.
    if (clock->fd() >= 0) {
      // The raw pointer stays valid because entries of clocks_ are never erased, only stopped.
      loop_.watch(
          clock->fd(), [clock = clock.get()] { clock->onReadable(); },
          [this] { return schedule_.idle(); });
    }
  }
  clock->start(periodMs);
}

void SwayDesktopServices::stopClock(TimerControl& timer) {
  // The clock stays in the map for the next start; a timer that was never started is ignored.
  if (const auto found = clocks_.find(&timer); found != clocks_.end()) found->second->stop();
}

ScreenPoint SwayDesktopServices::cursorPosition() { return {}; }

void SwayDesktopServices::rightClickAt(std::int32_t /*x*/, std::int32_t /*y*/) {
  // No client may place the pointer on sway: the click lands where it is,
  // which is where cursorPosition() was meant to read it.
  schedule_.addRightClick();
}

void SwayDesktopServices::pressKey(VirtualKey virtualKey) {
  // A key without an evdev code is dropped. Return is marked because the schedule may have to wait
  // after it for a menu item's effect.
  if (const auto code = evdevKeyCode(virtualKey)) schedule_.addKey(*code, virtualKey == kVkReturn);
}

bool SwayDesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                     ModifierFlags modifiers, VirtualKey virtualKey) {
  const auto combo = swayKeyCombo(modifiers, virtualKey);
  if (!combo) return false;
  const auto reply = commands_->request(sway::MessageType::RunCommand, sway::bindCommand(*combo));
  if (!reply) {
    warn(*combo + " cannot be bound: sway did not answer");
    return false;
  }
  // An answer alone is not enough: sway also answers commands it refuses, and the refusal is in
  // the payload.
  if (const auto refusal = sway::firstRefusal(sway::parseCommandReply(reply->payload))) {
    warn(*combo + " cannot be bound: sway says \"" + *refusal + "\"");
    return false;
  }
  // What the config had on this combo decides how giveBack() frees the key: with an entry that
  // binding is restored, without one the key is unbound.
  Bound bound{id, *combo, sway::findKeyBinding(config_, *combo)};
  if (bound.users) {
    warn(*combo + " is bound in sway's config to \"" + bound.users->command +
         "\": banmacro takes it while it runs and puts it back on exit");
  }
  // Reached only for combos sway accepted, so the destructor gives back no key that was not taken.
  bound_.push_back(std::move(bound));
  return true;
}

void SwayDesktopServices::giveBack(const Bound& bound) {
  const std::string command =
      bound.users ? sway::restoreCommand(*bound.users) : sway::unbindCommand(bound.combo);
  const auto reply = commands_->request(sway::MessageType::RunCommand, command);
  const auto refusal = reply ? sway::firstRefusal(sway::parseCommandReply(reply->payload))
                             : std::optional<std::string>("sway did not answer");
  if (refusal) warn(bound.combo + " could not be given back to sway: " + *refusal);
}

void SwayDesktopServices::onEvents() {
  // The result is acted on only after the loop below, so events that came in before the connection
  // closed are still delivered.
  const bool open = events_->readAvailable();
  while (const auto message = events_->nextMessage()) {
    // The same subscription can bring other events, such as window ones.
    if (message->type != sway::kBindingEvent) continue;
    const auto command = sway::parseBindingEvent(message->payload);
    if (!command) continue;
    for (const Bound& bound : bound_) {
      // The event is matched by its command text, so the user's own bindings with other commands
      // deliver nothing.
      if (*command == sway::hotkeyCommand(bound.combo)) deliverHotkey(bound.id);
    }
  }
  if (!open) {
    // A closed socket stays readable; left in the loop, it would wake it without end.
    loop_.unwatch(events_->fd());
    warn("sway's IPC connection is closed: the hotkeys do nothing any more");
  }
}

void SwayDesktopServices::onInputReadable() {
  if (!input_->onReadable()) {
    loop_.unwatch(input_->fd());
    warn("the Wayland connection is lost: the gesture goes nowhere any more");
  }
}

// Runs before each wait of the loop. What fell due is flushed together, so nothing sits in the
// buffer while the loop sleeps; the returned time tells the loop when to come back, and nothing
// means no event is held back.
std::optional<ServiceLoop::Clock::time_point> SwayDesktopServices::sendDue() {
  const auto next = schedule_.advance(ServiceLoop::Clock::now(), [this](const auto& event) {
    using Kind = WaylandGestureSchedule::Event::Kind;
    if (event.kind == Kind::Key) {
      input_->key(event.key);
    } else {
      rightHeld_ = event.kind == Kind::RightPress;
      input_->rightButton(rightHeld_);
    }
  });
  input_->flush();
  return next;
}

}  // namespace desktop
