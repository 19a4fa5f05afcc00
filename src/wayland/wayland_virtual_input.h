// Synthetic input on a wlroots compositor: one virtual keyboard (with the
// default xkb keymap) and one virtual pointer, kept for the program's life,
// on a Wayland connection of their own.
//
// Threads: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wayland_connection.h"
#include "wayland_input_device.h"

struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace desktop {

struct WaylandDeleter {
  void operator()(wl_registry* registry) const;
  void operator()(wl_seat* seat) const;
  void operator()(zwp_virtual_keyboard_manager_v1* manager) const;
  void operator()(zwp_virtual_keyboard_v1* keyboard) const;
  void operator()(zwlr_virtual_pointer_manager_v1* manager) const;
  void operator()(zwlr_virtual_pointer_v1* pointer) const;
};
template <class T>
using WaylandPtr = std::unique_ptr<T, WaylandDeleter>;

class WaylandVirtualInput final : public WaylandInputDevice {
 public:
  // Connects to WAYLAND_DISPLAY and makes the two devices; nothing, and why
  // in `why`, when the compositor offers no seat or either manager.
  [[nodiscard]] static std::unique_ptr<WaylandVirtualInput> connect(std::string& why);
  ~WaylandVirtualInput() override;
  WaylandVirtualInput(const WaylandVirtualInput&) = delete;
  WaylandVirtualInput& operator=(const WaylandVirtualInput&) = delete;

  void key(std::uint32_t evdevCode) override;
  // A press or a release of an evdev key code.
  void keyState(std::uint32_t evdevCode, bool pressed);
  // The modifiers held, as xkb masks: the compositor does not derive them
  // from a virtual keyboard's keys.
  void modifiers(std::uint32_t depressed);
  void nudgePointer() override;
  void rightButton(bool pressed) override;

  bool flush() override { return connection_->flush(); }
  bool roundtrip() override { return connection_->roundtrip(); }
  [[nodiscard]] int fd() const override { return connection_->fd(); }
  bool onReadable() override { return connection_->onReadable(); }

  struct Globals;  // what the registry announced

 private:
  WaylandVirtualInput() = default;

  std::unique_ptr<WaylandConnection> connection_;  // first: it goes last
  WaylandPtr<wl_registry> registry_;
  std::unique_ptr<Globals> globals_;
  WaylandPtr<zwp_virtual_keyboard_v1> keyboard_;
  WaylandPtr<zwlr_virtual_pointer_v1> pointer_;
};

}  // namespace desktop
