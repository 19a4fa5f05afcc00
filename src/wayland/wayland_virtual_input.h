// Synthetic input on a wlroots compositor: one virtual keyboard (with the
// default xkb keymap) and one virtual pointer, kept for the program's life,
// on a Wayland connection of their own.
//
// Threads: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace desktop {

struct WaylandDeleter {
  void operator()(wl_display* display) const;
  void operator()(wl_registry* registry) const;
  void operator()(wl_seat* seat) const;
  void operator()(zwp_virtual_keyboard_manager_v1* manager) const;
  void operator()(zwp_virtual_keyboard_v1* keyboard) const;
  void operator()(zwlr_virtual_pointer_manager_v1* manager) const;
  void operator()(zwlr_virtual_pointer_v1* pointer) const;
};
template <class T>
using WaylandPtr = std::unique_ptr<T, WaylandDeleter>;

class WaylandVirtualInput {
 public:
  // Connects to WAYLAND_DISPLAY and makes the two devices; nothing, and why
  // in `why`, when the compositor offers no seat or either manager.
  [[nodiscard]] static std::unique_ptr<WaylandVirtualInput> connect(std::string& why);
  ~WaylandVirtualInput();
  WaylandVirtualInput(const WaylandVirtualInput&) = delete;
  WaylandVirtualInput& operator=(const WaylandVirtualInput&) = delete;

  // A press and a release of an evdev key code; or one of them.
  void key(std::uint32_t evdevCode);
  void keyState(std::uint32_t evdevCode, bool pressed);
  // The modifiers held, as xkb masks: the compositor does not derive them
  // from a virtual keyboard's keys.
  void modifiers(std::uint32_t depressed);
  // The right button where the pointer is; a press moves the pointer 1 px
  // there and back first.
  void rightButton(bool pressed);

  // Sends what is buffered; false once the connection is lost.
  bool flush();
  // Sends it and waits until the compositor has handled it.
  bool roundtrip();
  // The connection's descriptor, and what to do when it can be read: false
  // once the connection is lost.
  [[nodiscard]] int fd() const;
  bool onReadable();

  struct Globals;  // what the registry announced

 private:
  WaylandVirtualInput() = default;
  [[nodiscard]] std::uint32_t now() const;

  WaylandPtr<wl_display> display_;
  WaylandPtr<wl_registry> registry_;
  std::unique_ptr<Globals> globals_;
  WaylandPtr<zwp_virtual_keyboard_v1> keyboard_;
  WaylandPtr<zwlr_virtual_pointer_v1> pointer_;
};

}  // namespace desktop
