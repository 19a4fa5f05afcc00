/*
 * Makes a virtual keyboard and a virtual pointer on a private Wayland connection and turns each
 * input call into protocol requests on them. Setup runs in a fixed order: the registry's
 * announcements fill Globals during a first roundtrip, the devices are made from the managers
 * found there, and a second roundtrip shows whether the compositor accepted them. After that the
 * input methods only queue requests, so a caller has to follow them with flush() or roundtrip() to
 * be sure they go out.
 */
#include "wayland_virtual_input.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "unique_fd.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wayland_keys.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace desktop {

// Filled by onGlobal while the first roundtrip dispatches; a member still null afterwards was not
// announced by the compositor.
struct WaylandVirtualInput::Globals {
  WaylandPtr<wl_seat> seat;
  WaylandPtr<zwp_virtual_keyboard_manager_v1> keyboards;
  WaylandPtr<zwlr_virtual_pointer_manager_v1> pointers;
};

void WaylandDeleter::operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
void WaylandDeleter::operator()(wl_seat* seat) const { wl_seat_destroy(seat); }
void WaylandDeleter::operator()(zwp_virtual_keyboard_manager_v1* manager) const {
  zwp_virtual_keyboard_manager_v1_destroy(manager);
}
void WaylandDeleter::operator()(zwp_virtual_keyboard_v1* keyboard) const {
  zwp_virtual_keyboard_v1_destroy(keyboard);
}
void WaylandDeleter::operator()(zwlr_virtual_pointer_manager_v1* manager) const {
  zwlr_virtual_pointer_manager_v1_destroy(manager);
}
void WaylandDeleter::operator()(zwlr_virtual_pointer_v1* pointer) const {
  zwlr_virtual_pointer_v1_destroy(pointer);
}

namespace {

// Runs once for each global announced. `data` is the Globals given to the listener, and interfaces
// other than these three are ignored.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t /*version*/) {
  auto& globals = *static_cast<WaylandVirtualInput::Globals*>(data);
  const std::string_view which = interface;
  // Version 1 of each is all this program uses.
  if (which == wl_seat_interface.name && !globals.seat) {
    // The first seat announced is kept; the null check above stops a later one from replacing it.
    globals.seat.reset(
        static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
  } else if (which == zwp_virtual_keyboard_manager_v1_interface.name) {
    globals.keyboards.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1)));
  } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
    globals.pointers.reset(static_cast<zwlr_virtual_pointer_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1)));
  }
}

// Does nothing, but has to exist: libwayland aborts when an event arrives for a listener entry
// that is null.
void onGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

// libwayland keeps the pointer to this table and does not copy it, so it needs static storage.
constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

struct XkbContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

// The default keymap (rules, model and layout from the XKB_DEFAULT_*
// variables or xkbcommon's own defaults) as text in a sealed memfd, the way
// a virtual keyboard takes it; its size counts the final NUL.
UniqueFd keymapFile(std::uint32_t& size) {
  const std::unique_ptr<xkb_context, XkbContextDeleter> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS));
  if (!context) return {};
  const std::unique_ptr<xkb_keymap, XkbKeymapDeleter> keymap(
      xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) return {};
  // xkbcommon allocates this string with malloc and leaves it to the caller, hence free as the
  // deleter.
  const std::unique_ptr<char, decltype(&std::free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
  if (!text) return {};
  const std::size_t length = std::strlen(text.get()) + 1;
  // Without MFD_ALLOW_SEALING the seals added below would be refused.
  UniqueFd fd(::memfd_create("banmacro-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return {};
  std::size_t written = 0;
  while (written < length) {
    // A write may take only part of the text, so each pass goes on from what is already written;
    // an error or a zero result gives up and returns an empty descriptor.
    const ssize_t n = ::write(fd.get(), text.get() + written, length - written);
    if (n <= 0) return {};
    written += static_cast<std::size_t>(n);
  }
  ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
  // Set on success alone; on every earlier return the caller's value is left as it was.
  size = static_cast<std::uint32_t>(length);
  return fd;
}

}  // namespace

std::unique_ptr<WaylandVirtualInput> WaylandVirtualInput::connect(std::string& why) {
  std::unique_ptr<WaylandVirtualInput> input(new WaylandVirtualInput());
  input->connection_ = WaylandConnection::open(why);
  if (!input->connection_) return nullptr;
  wl_display* const display = input->connection_->display();
  input->globals_ = std::make_unique<Globals>();
  input->registry_.reset(wl_display_get_registry(display));
  // The listener has to be in place before the roundtrip, which is what dispatches the
  // announcements to it.
  wl_registry_add_listener(input->registry_.get(), &kRegistryListener, input->globals_.get());
  if (wl_display_roundtrip(display) < 0) {
    why = "the Wayland display did not answer";
    return nullptr;
  }
  Globals& globals = *input->globals_;
  if (!globals.seat || !globals.keyboards || !globals.pointers) {
    // Names the first thing missing, in the order seat, keyboards, pointers, even when several
    // are.
    why = !globals.seat        ? "the compositor offers no seat"
          : !globals.keyboards ? "the compositor offers no virtual keyboards"
                               : "the compositor offers no virtual pointers";
    return nullptr;
  }
  std::uint32_t keymapSize = 0;
  const UniqueFd keymap = keymapFile(keymapSize);
  if (!keymap) {
    why = "no keymap could be made with xkbcommon";
    return nullptr;
  }
  input->keyboard_.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      globals.keyboards.get(), globals.seat.get()));
  // The keymap has to precede any key, since the protocol treats a key sent without one as an
  // error. libwayland duplicates the descriptor when it queues the request, so `keymap` may close
  // when this function returns.
  zwp_virtual_keyboard_v1_keymap(input->keyboard_.get(), WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                                 keymap.get(), keymapSize);
  // The null seat leaves the choice of seat to the compositor.
  input->pointer_.reset(
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.pointers.get(), nullptr));
  // A compositor that refuses a device ends the connection with an error.
  if (wl_display_roundtrip(display) < 0) {
    why = "the compositor refused a virtual keyboard or pointer";
    return nullptr;
  }
  return input;
}

// Defined here because Globals is incomplete in the header. The devices go first; the members left
// then go in reverse order of declaration, which puts the connection last, after every object made
// on it.
WaylandVirtualInput::~WaylandVirtualInput() {
  keyboard_.reset();
  pointer_.reset();
}

void WaylandVirtualInput::key(std::uint32_t evdevCode) {
  // One timestamp serves both events, so the key has no hold time; a caller that needs one uses
  // keyState() twice.
  const std::uint32_t time = waylandEventTime();
  zwp_virtual_keyboard_v1_key(keyboard_.get(), time, evdevCode, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard_.get(), time, evdevCode, WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandVirtualInput::keyState(std::uint32_t evdevCode, bool pressed) {
  zwp_virtual_keyboard_v1_key(
      keyboard_.get(), waylandEventTime(), evdevCode,
      pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void WaylandVirtualInput::modifiers(std::uint32_t depressed) {
  // Each call replaces the whole state, so a held modifier stays until a call with 0. The three
  // zeros are the latched and locked masks and the layout group.
  zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), depressed, 0, 0, 0);
}

void WaylandVirtualInput::nudgePointer() {
  zwlr_virtual_pointer_v1* const pointer = pointer_.get();
  // Motion is relative and in 24.8 fixed point, so one pixel is sent as 256 and the way back as
  // -256.
  const std::uint32_t time = waylandEventTime();
  // One pixel there and back, each its own frame.
  zwlr_virtual_pointer_v1_motion(pointer, time, wl_fixed_from_int(1), 0);
  zwlr_virtual_pointer_v1_frame(pointer);
  zwlr_virtual_pointer_v1_motion(pointer, time, wl_fixed_from_int(-1), 0);
  zwlr_virtual_pointer_v1_frame(pointer);
}

void WaylandVirtualInput::rightButton(bool pressed) {
  zwlr_virtual_pointer_v1* const pointer = pointer_.get();
  zwlr_virtual_pointer_v1_button(
      pointer, waylandEventTime(), kEvdevRightButton,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  // The frame closes the group of pointer events; a compositor may hold the button back until it
  // comes.
  zwlr_virtual_pointer_v1_frame(pointer);
}

}  // namespace desktop
