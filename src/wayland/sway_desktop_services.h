// The desktop in a sway session, while the window itself is an XWayland
// one: hotkeys are sway bindings whose events come over sway's IPC, and the
// gesture goes out through a virtual keyboard and pointer, so it reaches
// native Wayland windows as well as X ones. Served on a thread of the
// desktop's own, like the X11 services.
//
// Threads: made and destroyed on the main thread (Qt's). From serve() until
// stopServing() the DesktopServices members are called on the desktop's
// thread only; call() may come from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_services.h"
#include "sway_config_bindings.h"
#include "wayland_gesture_schedule.h"
#include "x11_service_loop.h"

namespace desktop {

class TimerFdClock;
class WaylandVirtualInput;
namespace sway {
class IpcConnection;
}

class SwayDesktopServices final : public DesktopServices {
 public:
  // commands: requests and their replies; events: subscribed to binding
  // events already; config: the text of sway's config, to see what the
  // user has bound.
  SwayDesktopServices(std::unique_ptr<sway::IpcConnection> commands,
                      std::unique_ptr<sway::IpcConnection> events,
                      std::unique_ptr<WaylandVirtualInput> input, std::string config,
                      WaylandPacing pacing = {});
  // Gives every key back: the user's binding as it was, or none.
  ~SwayDesktopServices() override;

  void serve();
  void stopServing();
  void call(const std::function<void()>& work);

  void startClock(TimerControl& timer, std::int32_t periodMs) override;
  void stopClock(TimerControl& timer) override;
  // Sway tells no client where the pointer is: {0, 0}.
  [[nodiscard]] ScreenPoint cursorPosition() override;
  // Clicks where the pointer is, whatever (x, y) says.
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  struct Bound {
    HotkeyId id;
    std::string combo;
    std::optional<sway::KeyBinding> users;  // what the key did before
  };

  void onEvents();
  void onInputReadable();
  std::optional<ServiceLoop::Clock::time_point> sendDue();
  void giveBack(const Bound& bound);

  std::unique_ptr<sway::IpcConnection> commands_;
  std::unique_ptr<sway::IpcConnection> events_;
  std::unique_ptr<WaylandVirtualInput> input_;
  std::string config_;
  std::vector<Bound> bound_;
  WaylandGestureSchedule schedule_;
  bool rightHeld_ = false;  // the gesture's press went out, its release not yet
  std::map<TimerControl*, std::unique_ptr<TimerFdClock>> clocks_;
  ServiceLoop loop_;  // last: its thread ends before the rest goes
};

}  // namespace desktop
