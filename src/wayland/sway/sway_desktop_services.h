// The desktop in a sway session: hotkeys are sway bindings whose events come
// over sway's IPC; the gesture goes out through a virtual keyboard and
// pointer. The target's windows are sway's window events; its menus, which
// sway does not show, what the accessibility bus says of them.
//
// Threads: as WaylandDesktopServices.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sway_config_bindings.h"
#include "wayland_desktop_services.h"

namespace desktop {

namespace sway {
class IpcConnection;
}
class AtspiMenuWatch;

class SwayDesktopServices final : public WaylandDesktopServices {
 public:
  // commands: requests and their replies; events: subscribed to binding
  // and window events already; config: the text of sway's config, to see
  // what the user has bound.
  SwayDesktopServices(std::unique_ptr<sway::IpcConnection> commands,
                      std::unique_ptr<sway::IpcConnection> events,
                      std::unique_ptr<WaylandInputDevice> input, std::string config,
                      WaylandPacing pacing = {});
  // Gives every key back: the user's binding as it was, or none.
  ~SwayDesktopServices() override;
  SwayDesktopServices(const SwayDesktopServices&) = delete;
  SwayDesktopServices& operator=(const SwayDesktopServices&) = delete;

  // From now on the gesture sees sway's windows and, where the
  // accessibility bus is on, the menus; once, before serve(), on Qt's
  // thread. False, and why in `why`, when menus are not seen.
  bool watchWindows(std::string& why);

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  // A key bound for the program; the hotkey's id is named by the command
  // its binding event carries.
  struct Bound {
    std::string combo;
    std::optional<sway::KeyBinding> users;  // what the key did before
  };

  void onEvents();
  void giveBack(const Bound& bound);
  [[nodiscard]] static std::string giveBackCommand(const Bound& bound);
  void onMenu(WindowSighting sighting, std::int64_t pid);
  // Tells the schedule, and the end-to-end tests when they ask.
  void tell(const WindowSighting& sighting);

  std::unique_ptr<sway::IpcConnection> commands_;
  std::unique_ptr<sway::IpcConnection> events_;
  std::string config_;
  std::vector<Bound> bound_;
  std::unique_ptr<AtspiMenuWatch> menus_;
  // The app id of each process's latest window, to name a menu's
  // application as sway names its windows; the desktop's thread's.
  std::map<std::int64_t, std::string> appIds_;
  bool reportSightings_ = false;
};

}  // namespace desktop
