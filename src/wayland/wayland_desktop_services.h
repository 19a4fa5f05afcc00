// What the desktop services of every Wayland session share, while the
// window itself is an XWayland one: the repeat clock and the gesture, sent
// through the compositor's own input for clients as the shared schedule
// paces it, so it reaches native Wayland windows as well as X ones. The
// hotkeys are each compositor's own: a subclass grabs them. Served on a
// thread of the desktop's own, like the X11 services.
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

#include "desktop_services.h"
#include "exit_watch.h"
#include "service_loop.h"
#include "wayland_gesture_schedule.h"
#include "wayland_input_device.h"
#include "window_sighting.h"

namespace desktop {

class TimerFdClock;

class WaylandDesktopServices : public DesktopServices {
 public:
  // input: nothing when the compositor gives none; the gesture then does
  // nothing.
  explicit WaylandDesktopServices(std::unique_ptr<WaylandInputDevice> input,
                                  WaylandPacing pacing = {});
  ~WaylandDesktopServices() override;
  WaylandDesktopServices(const WaylandDesktopServices&) = delete;
  WaylandDesktopServices& operator=(const WaylandDesktopServices&) = delete;

  // Whom to tell what the desktop is given to hold for the program, so that
  // it gets it back however the program ends; before serve(). It outlives
  // the services.
  void setExitWatch(const ExitWatch& exitWatch) { exitWatch_ = &exitWatch; }
  void serve();
  void stopServing();
  void call(const std::function<void()>& work);

  void startClock(TimerControl& timer, std::int32_t periodMs) override;
  void stopClock(TimerControl& timer) override;
  // No compositor here tells a client where the pointer is: {0, 0}.
  [[nodiscard]] ScreenPoint cursorPosition() override;
  // Clicks where the pointer is, whatever (x, y) says.
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  // For a subclass's own connections, served on the desktop's thread. A
  // subclass's destructor calls stopServing() first, before what that
  // thread may use goes.
  ServiceLoop& loop() { return loop_; }
  // What the desktop reports of the target's windows from now on; before
  // serve().
  void sees(DesktopSight sight);
  // The desktop reported `sighting`; on the desktop's thread.
  void sighted(const WindowSighting& sighting);
  // setExitWatch()'s, or one that watches nothing.
  [[nodiscard]] const ExitWatch& exitWatch() const;

 private:
  void onInputReadable();
  std::optional<ServiceLoop::Clock::time_point> sendDue();

  std::unique_ptr<WaylandInputDevice> input_;
  WaylandGestureSchedule schedule_;
  bool rightHeld_ = false;  // the gesture's press went out, its release not yet
  std::map<TimerControl*, std::unique_ptr<TimerFdClock>> clocks_;
  const ExitWatch* exitWatch_ = nullptr;
  ServiceLoop loop_;  // last: its thread ends before the rest goes
};

}  // namespace desktop
