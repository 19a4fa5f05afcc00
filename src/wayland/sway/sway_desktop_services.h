// The desktop in a sway session: hotkeys are sway bindings whose events come
// over sway's IPC; the gesture goes out through a virtual keyboard and
// pointer.
//
// Threads: as WaylandDesktopServices.
#pragma once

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

class SwayDesktopServices final : public WaylandDesktopServices {
 public:
  // commands: requests and their replies; events: subscribed to binding
  // events already; config: the text of sway's config, to see what the
  // user has bound.
  SwayDesktopServices(std::unique_ptr<sway::IpcConnection> commands,
                      std::unique_ptr<sway::IpcConnection> events,
                      std::unique_ptr<WaylandInputDevice> input, std::string config,
                      WaylandPacing pacing = {});
  // Gives every key back: the user's binding as it was, or none.
  ~SwayDesktopServices() override;
  SwayDesktopServices(const SwayDesktopServices&) = delete;
  SwayDesktopServices& operator=(const SwayDesktopServices&) = delete;

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  struct Bound {
    HotkeyId id;
    std::string combo;
    std::optional<sway::KeyBinding> users;  // what the key did before
  };

  void onEvents();
  void giveBack(const Bound& bound);
  [[nodiscard]] static std::string giveBackCommand(const Bound& bound);

  std::unique_ptr<sway::IpcConnection> commands_;
  std::unique_ptr<sway::IpcConnection> events_;
  std::string config_;
  std::vector<Bound> bound_;
};

}  // namespace desktop
