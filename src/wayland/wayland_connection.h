// A client's connection to the Wayland display: what every device of this
// program does with it besides its own requests.
//
// Threads: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;

namespace desktop {

class WaylandConnection {
 public:
  // To WAYLAND_DISPLAY; nothing, and why in `why`, when it cannot be reached.
  [[nodiscard]] static std::unique_ptr<WaylandConnection> open(std::string& why);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  [[nodiscard]] wl_display* display() const { return display_; }
  // Sends what is buffered; false once the connection is lost.
  bool flush();
  // Sends it and waits until the compositor has handled it.
  bool roundtrip();
  // The connection's descriptor, and what to do when it can be read: false
  // once the connection is lost.
  [[nodiscard]] int fd() const;
  bool onReadable();

 private:
  explicit WaylandConnection(wl_display* display) : display_(display) {}
  wl_display* display_;
};

// Milliseconds of the monotonic clock, as input events carry them.
[[nodiscard]] std::uint32_t waylandEventTime();

}  // namespace desktop
