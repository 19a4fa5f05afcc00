#include "x11_single_instance.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace desktop {
namespace {

// The selection whose owner is the running program; the property on the
// owner's window that names the program's main window.
constexpr std::string_view kSelectionName = "_BANMACRO_RUNNING";
constexpr std::string_view kWindowProperty = "_BANMACRO_WINDOW";

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* const reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
  xcb_get_selection_owner_reply_t* const reply = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
  std::free(reply);
  return owner;
}

}  // namespace

SingleInstance::SingleInstance() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(connection_) != 0) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return;
  root_ = screens.data->root;

  const xcb_atom_t selection = internAtom(connection_, kSelectionName);
  windowAtom_ = internAtom(connection_, kWindowProperty);
  if (selection == XCB_ATOM_NONE || windowAtom_ == XCB_ATOM_NONE) return;

  ownWindow_ = xcb_generate_id(connection_);
  xcb_create_window(connection_, 0, ownWindow_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Set, then read back: of two starts at the same moment, the one whose
  // request the server handled last owns it, and both see which that is.
  if (selectionOwner(connection_, selection) == XCB_WINDOW_NONE) {
    xcb_set_selection_owner(connection_, ownWindow_, selection, XCB_CURRENT_TIME);
  }
  const xcb_window_t owner = selectionOwner(connection_, selection);
  first_ = owner == ownWindow_ || owner == XCB_WINDOW_NONE;
  if (!first_) ownerWindow_ = owner;
}

SingleInstance::~SingleInstance() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

void SingleInstance::publishWindow(std::uint32_t window) {
  if (!first_ || ownWindow_ == 0 || xcb_connection_has_error(connection_) != 0) return;
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, ownWindow_, windowAtom_, XCB_ATOM_WINDOW,
                      32, 1, &window);
  xcb_flush(connection_);
}

std::uint32_t SingleInstance::namedWindow() {
  xcb_get_property_reply_t* const reply = xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, ownerWindow_, windowAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr);
  std::uint32_t window = 0;
  if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
      xcb_get_property_value_length(reply) >= 4) {
    std::memcpy(&window, xcb_get_property_value(reply), sizeof window);
  }
  std::free(reply);
  return window;
}

bool SingleInstance::raiseRunningWindow(std::chrono::milliseconds wait) {
  if (first_ || ownerWindow_ == 0) return false;
  // The first start may not have made its window yet: watch the property.
  const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(connection_, ownerWindow_, XCB_CW_EVENT_MASK, &propertyChanges);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::uint32_t window = namedWindow();
  while (window == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) return false;
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&readable, 1, static_cast<int>(left.count()));
    while (xcb_generic_event_t* const event = xcb_poll_for_event(connection_)) std::free(event);
    window = namedWindow();
  }

  // A window manager brings a window forward when a pager asks it to; with
  // none, the raise does it.
  xcb_client_message_event_t activate{};
  activate.response_type = XCB_CLIENT_MESSAGE;
  activate.format = 32;
  activate.window = window;
  activate.type = internAtom(connection_, "_NET_ACTIVE_WINDOW");
  activate.data.data32[0] = 2;  // the request comes from a pager, on the user's behalf
  activate.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&activate));
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  // A round trip: both requests are handled before this start goes.
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  return true;
}

}  // namespace desktop
