// A request to end the program (SIGTERM, SIGINT, SIGHUP: a logout, kill, a
// terminal's ^C) ends it as closing its window does, so that what it holds
// of the desktop is given back: GNOME's custom shortcuts above all, which
// would outlive it in GNOME's settings.
#pragma once

#include <memory>

class QSocketNotifier;

namespace desktop {

// Blocks the signals in the calling thread and in every thread it starts
// later: call first thing in main. They then wait for QuitOnSignals.
void holdQuitSignals();

// Quits Qt's application when one of the held signals comes; for as long
// as it lives. Made on the Qt thread after the application.
class QuitOnSignals final {
 public:
  QuitOnSignals();
  ~QuitOnSignals();
  QuitOnSignals(const QuitOnSignals&) = delete;
  QuitOnSignals& operator=(const QuitOnSignals&) = delete;

 private:
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace desktop
