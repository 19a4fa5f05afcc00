// What the Wayland services send the gesture through: a compositor's own
// way for a client to make input.
#pragma once

#include <cstdint>

namespace desktop {

class WaylandInputDevice {
 public:
  virtual ~WaylandInputDevice() = default;
  WaylandInputDevice() = default;
  WaylandInputDevice(const WaylandInputDevice&) = delete;
  WaylandInputDevice& operator=(const WaylandInputDevice&) = delete;

  // A press and a release of an evdev key code.
  virtual void key(std::uint32_t evdevCode) = 0;
  // The pointer 1 px there and back: a window that has just appeared under
  // a pointer that has not moved gets the pointer's focus on motion only.
  virtual void nudgePointer() = 0;
  // The right button where the pointer is.
  virtual void rightButton(bool pressed) = 0;
  // Sends what is buffered; false once the connection is lost.
  virtual bool flush() = 0;
  // Sends it and waits until the compositor has handled it.
  virtual bool roundtrip() = 0;
  // The connection's descriptor, and what to do when it can be read: false
  // once the connection is lost.
  [[nodiscard]] virtual int fd() const = 0;
  virtual bool onReadable() = 0;
};

}  // namespace desktop
