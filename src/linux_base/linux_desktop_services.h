// What the desktop services of every Linux backend share: the desktop's own
// thread (a ServiceLoop) that serves the backend's connections, the repeat
// clocks on timerfds, the hop from Qt's thread to the desktop's, and the
// table from a hotkey's id to what the desktop calls it.
//
// Threads: the services are made and destroyed on the main thread (Qt's).
// Until serve() everything may be called on them from there. From serve()
// until stopServing() the DesktopServices members are called on the
// desktop's thread only (the controller runs there) and every handler the
// desktop raises runs there, one at a time; call() and postFromQt() may
// come from any thread; serve() and stopServing() belong to the main
// thread. A subclass's destructor calls stopServing() before anything the
// desktop's thread uses goes, its own members and the hooks below among
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop_services.h"
#include "service_loop.h"

namespace desktop {

class TimerFdClock;

class LinuxDesktopServices : public DesktopServices {
 public:
  ~LinuxDesktopServices() override;
  LinuxDesktopServices(const LinuxDesktopServices&) = delete;
  LinuxDesktopServices& operator=(const LinuxDesktopServices&) = delete;

  // The desktop's thread runs from serve() until stopServing(): from then on
  // the connections, the clocks and every handler the desktop raises belong
  // to it.
  void serve();
  void stopServing();
  // Runs work on the desktop's thread and returns when it is done.
  void call(const std::function<void()>& work);

  // A tick waits for the gesture under way: ticks that fall due meanwhile
  // add up to one, as the timerfd counts them.
  void startClock(TimerControl& timer, std::int32_t periodMs) final;
  void stopClock(TimerControl& timer) final;

 protected:
  LinuxDesktopServices();

  // For the subclass's own connections, served on the desktop's thread.
  ServiceLoop& loop() { return loop_; }
  // Runs work on the desktop's thread, after what came before it: what Qt's
  // thread was told goes there this way. Dropped once serving has ended.
  void postFromQt(std::function<void()> work);

  // What the desktop calls hotkey `id`: what it names when the key is
  // pressed. On the desktop's thread (grabHotkey runs there).
  void nameHotkey(HotkeyId id, std::string name);
  // Delivers every hotkey named `name`, in the order named; on the
  // desktop's thread.
  void deliverNamed(std::string_view name);
  // The same, told on Qt's thread.
  void deliverNamedFromQt(std::string name);

  // Whether no gesture is under way, so that a clock's tick may run; on the
  // desktop's thread.
  [[nodiscard]] virtual bool gestureIdle() = 0;
  // Whether a repeat clock runs, so that a tick may come at any moment.
  [[nodiscard]] bool clockRunning() const;
  // After each handler the base runs (a tick, a call, posted work): what it
  // left buffered goes out. On the desktop's thread.
  virtual void afterHandler() {}

 private:
  struct NamedHotkey {
    HotkeyId id;
    std::string name;
  };

  std::vector<NamedHotkey> names_;  // the desktop's thread's, once it serves
  std::map<TimerControl*, std::unique_ptr<TimerFdClock>> clocks_;
  ServiceLoop loop_;  // last: its thread ends before the rest goes
};

// The desktop's thread for one scope: started on entry, ended on exit.
class ServingScope {
 public:
  explicit ServingScope(LinuxDesktopServices& services) : services_(services) { services_.serve(); }
  ~ServingScope() { services_.stopServing(); }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;

 private:
  LinuxDesktopServices& services_;
};

}  // namespace desktop
