// What the main window tells a window manager before it is mapped: the
// buttons and actions it wants, an empty title, and a request for the frame
// the manager will put around it.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <functional>

namespace desktop {

// A title bar with the window menu and the close box; move and close only,
// so that managers that read the Motif hints offer neither minimise, maximise
// nor resize.
void setMoveAndCloseOnly(WId window);

// Qt writes the program's name into a title left empty; this clears both
// EWMH title properties, for managers that read either.
void clearTitle(WId window);

// The frame a running window manager will draw around `window` (unmapped),
// asked with _NET_REQUEST_FRAME_EXTENTS. Empty when no manager answers
// within `timeout`, or when none runs.
[[nodiscard]] QMargins requestFrameExtents(WId window, std::chrono::milliseconds timeout);

// Hands `changed` the frame each time the window manager announces one for
// `window` (_NET_FRAME_EXTENTS), for as long as it lives; on the Qt thread,
// where its native events are read.
class FrameExtentsWatcher final : public QAbstractNativeEventFilter {
 public:
  FrameExtentsWatcher(WId window, std::function<void(const QMargins&)> changed);
  ~FrameExtentsWatcher() override;
  FrameExtentsWatcher(const FrameExtentsWatcher&) = delete;
  FrameExtentsWatcher& operator=(const FrameExtentsWatcher&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  WId window_;
  std::uint32_t atom_;
  std::function<void(const QMargins&)> changed_;
};

}  // namespace desktop
