/*
 * Opens a Wayland connection, finds KWin's fake input among the announced globals, binds it and
 * authenticates; after that the methods send keys, motion and the right button as requests on it.
 * Setting up takes two roundtrips: the first collects the announcements, the second brings out a
 * refusal. The sending methods only queue their requests in libwayland's buffer, so a caller needs
 * flush() or roundtrip() to have them go out in time.
 */
#include "kwin_fake_input.h"

#include <wayland-client.h>

#include <string_view>

#include "kwin-fake-input-client-protocol.h"
#include "wayland_keys.h"

namespace desktop {
namespace {

// keyboard_key came with version 4.
constexpr std::uint32_t kVersion = 4;

// Runs once for each global the compositor announces and keeps only the one whose interface name
// matches.
void onGlobal(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  if (std::string_view(interface) == org_kde_kwin_fake_input_interface.name) {
    *static_cast<KwinFakeInput::Found*>(data) = {name, version};
  }
}

// Does nothing but must exist: libwayland calls through the listener's entries, and an empty one
// would abort the program.
void onGlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

// libwayland keeps the pointer to this table and not a copy, so it must last as long as the
// registry.
constexpr wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

std::unique_ptr<KwinFakeInput> KwinFakeInput::connect(std::string& why) {
  std::unique_ptr<KwinFakeInput> input(new KwinFakeInput());
  input->connection_ = WaylandConnection::open(why);
  if (!input->connection_) return nullptr;
  wl_display* const display = input->connection_->display();
  Found found;
  input->registry_.reset(wl_display_get_registry(display));
  wl_registry_add_listener(input->registry_.get(), &kRegistryListener, &found);
  // The compositor announces its globals before it answers the roundtrip, so `found` is filled by
  // the time this returns.
  if (wl_display_roundtrip(display) < 0) {
    why = "the Wayland display did not answer";
    return nullptr;
  }
  // Found starts with name 0, so a 0 here means that no announcement matched.
  if (found.name == 0) {
    why = "KWin does not offer org_kde_kwin_fake_input to this program";
    return nullptr;
  }
  // An offer of version 3 is refused, while one of 5 passes and is still bound as version 4 below:
  // binding above the offered version would be a protocol error.
  if (found.version < kVersion) {
    why = "KWin's org_kde_kwin_fake_input is too old to send keys";
    return nullptr;
  }
  input->input_.reset(static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
      input->registry_.get(), found.name, &org_kde_kwin_fake_input_interface, kVersion)));
  org_kde_kwin_fake_input_authenticate(
      input->input_.get(), "banmacro",
      "repeats one right click and four keys where the pointer is");
  // The authenticate request has no reply of its own; a refusal that ends the connection shows as
  // a failed roundtrip.
  if (wl_display_roundtrip(display) < 0) {
    why = "KWin refused org_kde_kwin_fake_input";
    return nullptr;
  }
  return input;
}

void KwinDeleter::operator()(wl_registry* registry) const { wl_registry_destroy(registry); }
// The interface has no destructor request: the proxy goes on our side only.
void KwinDeleter::operator()(org_kde_kwin_fake_input* input) const {
  org_kde_kwin_fake_input_destroy(input);
}

// Both halves are queued back to back, with no wait between them.
void KwinFakeInput::key(std::uint32_t evdevCode) {
  keyState(evdevCode, true);
  keyState(evdevCode, false);
}

void KwinFakeInput::keyState(std::uint32_t evdevCode, bool pressed) {
  org_kde_kwin_fake_input_keyboard_key(
      input_.get(), evdevCode,
      pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

// One unit right and one back, so the two motions cancel out while the compositor still gets two
// events. Wayland's fixed-point numbers count in 1/256, so 1 goes out as 256 and -1 as -256; 0
// needs no conversion.
void KwinFakeInput::nudgePointer() {
  org_kde_kwin_fake_input_pointer_motion(input_.get(), wl_fixed_from_int(1), 0);
  org_kde_kwin_fake_input_pointer_motion(input_.get(), wl_fixed_from_int(-1), 0);
}

void KwinFakeInput::rightButton(bool pressed) {
  org_kde_kwin_fake_input_button(
      input_.get(), kEvdevRightButton,
      pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
}

}  // namespace desktop
