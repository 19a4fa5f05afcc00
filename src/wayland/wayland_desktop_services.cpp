#include "wayland_desktop_services.h"

#include "session_loss.h"
#include "wayland_keys.h"

namespace desktop {

WaylandDesktopServices::WaylandDesktopServices(std::unique_ptr<WaylandInputDevice> input,
                                               WaylandPacing pacing)
    : input_(std::move(input)), schedule_(pacing) {
  if (!input_) return;
  schedule_.sendThrough([this](const WaylandGestureSchedule::Event& event) { send(event); });
  if (input_->fd() >= 0) loop().watch(input_->fd(), [this] { onInputReadable(); });
  // The gesture's events go out as they fall due; the wait lasts until the
  // next one, and hotkeys (F2 among them) are served meanwhile.
  loop().setBeforeWait([this] { return sendDue(); });
}

WaylandDesktopServices::~WaylandDesktopServices() {
  stopServing();
  // A button left down would stay down in the compositor.
  if (rightHeld_) {
    input_->rightButton(false);
    input_->flush();
  }
}

bool WaylandDesktopServices::gestureIdle() { return schedule_.idle(); }

ScreenPoint WaylandDesktopServices::cursorPosition() { return {}; }

void WaylandDesktopServices::rightClickAt(std::int32_t x, std::int32_t y) {
  // No client may place the pointer: the click lands where it is, which is
  // where cursorPosition() was meant to read it.
  if (input_) schedule_.addRightClick(x, y);
}

void WaylandDesktopServices::pressKey(VirtualKey virtualKey) {
  if (!input_) return;
  if (const auto code = evdevKeyCode(virtualKey)) schedule_.addKey(*code, virtualKey == kVkReturn);
}

void WaylandDesktopServices::sees(DesktopSight sight) { schedule_.sees(sight); }

void WaylandDesktopServices::sighted(const WindowSighting& sighting) {
  // The loop's next wait asks the schedule again (sendDue).
  schedule_.sighted(sighting);
}

const ExitWatch& WaylandDesktopServices::exitWatch() const {
  static const ExitWatch kWatchingNothing;
  return exitWatch_ != nullptr ? *exitWatch_ : kWatchingNothing;
}

void WaylandDesktopServices::onInputReadable() {
  // The compositor is gone, and the program's window with its XWayland.
  if (!input_->onReadable()) exitForLostSession(kLostCompositor);
}

void WaylandDesktopServices::send(const WaylandGestureSchedule::Event& event) {
  using Kind = WaylandGestureSchedule::Event::Kind;
  if (event.kind == Kind::Key) {
    input_->key(event.key);
  } else if (event.kind == Kind::PointerNudge) {
    input_->nudgePointer();
  } else {
    rightHeld_ = event.kind == Kind::RightPress;
    input_->rightButton(rightHeld_);
  }
}

std::optional<ServiceLoop::Clock::time_point> WaylandDesktopServices::sendDue() {
  const auto next = schedule_.advance();
  input_->flush();
  return next;
}

}  // namespace desktop
