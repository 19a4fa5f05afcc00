// What the desktop services of every Wayland session share, while the
// window itself is an XWayland one: the gesture, sent through the
// compositor's own input for clients as the shared schedule paces it, so it
// reaches native Wayland windows as well as X ones. The hotkeys are each
// compositor's own: a subclass grabs them.
//
// Threads: as LinuxDesktopServices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "exit_watch.h"
#include "linux_desktop_services.h"
#include "wayland_gesture_schedule.h"
#include "wayland_input_device.h"
#include "window_sighting.h"

namespace desktop {

class WaylandDesktopServices : public LinuxDesktopServices {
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
  // No compositor here tells a client where the pointer is: {0, 0}.
  [[nodiscard]] ScreenPoint cursorPosition() override;
  // Clicks where the pointer is, whatever (x, y) says.
  void rightClickAt(std::int32_t x, std::int32_t y) override;
  void pressKey(VirtualKey virtualKey) override;

 protected:
  // What the desktop reports of the target's windows from now on; before
  // serve().
  void sees(DesktopSight sight);
  // The desktop reported `sighting`; on the desktop's thread.
  void sighted(const WindowSighting& sighting);
  // setExitWatch()'s, or one that watches nothing.
  [[nodiscard]] const ExitWatch& exitWatch() const;
  [[nodiscard]] bool gestureIdle() override;

 private:
  void onInputReadable();
  void send(const WaylandGestureSchedule::Event& event);
  std::optional<ServiceLoop::Clock::time_point> sendDue();

  std::unique_ptr<WaylandInputDevice> input_;
  WaylandGestureSchedule schedule_;
  bool rightHeld_ = false;  // the gesture's press went out, its release not yet
  const ExitWatch* exitWatch_ = nullptr;
};

}  // namespace desktop
