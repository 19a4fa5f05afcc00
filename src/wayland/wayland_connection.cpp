/*
 * Owns one libwayland display connection and wraps its flushing, roundtrips and reading. The
 * constructor is private and open() refuses a null display, so display_ is valid for the object's
 * whole life.
 */
#include "wayland_connection.h"

#include <wayland-client.h>

#include <cerrno>
#include <chrono>

namespace desktop {

std::unique_ptr<WaylandConnection> WaylandConnection::open(std::string& why) {
  wl_display* const display = wl_display_connect(nullptr);
  if (display == nullptr) {
    why = "cannot connect to the Wayland display";
    return nullptr;
  }
  return std::unique_ptr<WaylandConnection>(new WaylandConnection(display));
}

WaylandConnection::~WaylandConnection() {
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

// EAGAIN means only that the socket is full: the rest stays buffered for a later flush.
bool WaylandConnection::flush() { return wl_display_flush(display_) >= 0 || errno == EAGAIN; }

bool WaylandConnection::roundtrip() { return wl_display_roundtrip(display_) >= 0; }

int WaylandConnection::fd() const { return wl_display_get_fd(display_); }

bool WaylandConnection::onReadable() {
  // Nothing comes that this program listens to, but what comes must be
  // read, or it piles up.
  while (wl_display_prepare_read(display_) != 0) {
    // prepare_read() fails while events are still queued, so they are dispatched until it
    // succeeds.
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  // This only queues the events; the dispatch after it handles them.
  if (wl_display_read_events(display_) < 0) return false;
  return wl_display_dispatch_pending(display_) >= 0;
}

std::uint32_t waylandEventTime() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Keeps the low 32 bits, so the value wraps about every 49.7 days.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace desktop
