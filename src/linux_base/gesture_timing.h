// When the gesture's events go out, as every Linux backend paces them: the
// desktop's services queue the events as the core asks for them, and the
// desktop's thread calls advance() before each of its waits; each event goes
// once what the one before it started has shown (a menu, the window a
// menu's item opens) or its bound has passed. While a gesture is under way
// the repeat clock's ticks wait (idle()). The X11 pacer watches the X
// server; the Wayland schedule is told what the desktop shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace desktop {

class GestureTiming {
 public:
  using Clock = std::chrono::steady_clock;

  GestureTiming() = default;
  virtual ~GestureTiming() = default;
  GestureTiming(const GestureTiming&) = delete;
  GestureTiming& operator=(const GestureTiming&) = delete;

  // The right click at (x, y), where the desktop can place the pointer.
  virtual void addRightClick(std::int32_t x, std::int32_t y) = 0;
  // A key by the desktop's own code; mayRunItem: an Enter, which after a
  // click may run the menu's item, so that what comes next waits for what
  // the item opens.
  virtual void addKey(std::uint32_t code, bool mayRunItem) = 0;
  // Sends every event that is due now, in order; returns when the next one
  // is due, or nothing when none waits on a time.
  virtual std::optional<Clock::time_point> advance() = 0;
  // Nothing queued and no wait under way.
  [[nodiscard]] virtual bool idle() const = 0;
};

}  // namespace desktop
