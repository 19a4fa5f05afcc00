// A window's paints, as the DAMAGE extension reports them on a connection:
// one report for each rectangle drawn into the window or a window inside it,
// from its making to its end. The pacer makes one while an application
// builds something inside the clicked window, whose paints say when it is
// done.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace desktop {

class WindowDamage {
 public:
  // Empty where the server has no DAMAGE extension. The extension's first
  // lookup on a connection is a round trip.
  [[nodiscard]] static std::optional<WindowDamage> watch(xcb_connection_t* connection,
                                                         std::uint32_t window);
  ~WindowDamage();
  WindowDamage(WindowDamage&& other) noexcept;
  WindowDamage(const WindowDamage&) = delete;
  WindowDamage& operator=(const WindowDamage&) = delete;
  WindowDamage& operator=(WindowDamage&&) = delete;

  // Whether `event` reports a paint of this window.
  [[nodiscard]] bool reports(const xcb_generic_event_t& event) const;

 private:
  WindowDamage(xcb_connection_t* connection, std::uint32_t damage, std::uint8_t firstEvent)
      : c_(connection), damage_(damage), firstEvent_(firstEvent) {}

  xcb_connection_t* c_;
  std::uint32_t damage_;  // 0 once moved from
  std::uint8_t firstEvent_;
};

}  // namespace desktop
