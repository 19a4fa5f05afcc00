// One program per X display. The first start owns a selection on the display
// and names its window on the selection's owner window; a later start finds
// that owner, brings the named window to the front and leaves.
//
// Threads: the main thread only; it raises nothing.
#pragma once

#include <chrono>
#include <cstdint>

struct xcb_connection_t;

namespace desktop {

class SingleInstance {
 public:
  // Connects to the display named by DISPLAY on a connection of its own,
  // which holds the claim for as long as this object lives.
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other start of the program holds this display (also when
  // the claim cannot be made: nothing is then in the way).
  [[nodiscard]] bool first() const { return first_; }

  // The first start: names the program's window for later starts.
  void publishWindow(std::uint32_t window);

  // A later start: brings the running program's window to the front, waiting
  // up to `wait` for it to be named. False when it was not named in time.
  [[nodiscard]] bool raiseRunningWindow(std::chrono::milliseconds wait);

 private:
  [[nodiscard]] std::uint32_t namedWindow();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t ownWindow_ = 0;    // the selection's owner when this start is the first
  std::uint32_t ownerWindow_ = 0;  // the first start's owner window, seen from a later one
  std::uint32_t windowAtom_ = 0;
  bool first_ = true;
};

}  // namespace desktop
