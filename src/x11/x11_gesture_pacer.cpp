#include "x11_gesture_pacer.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace desktop {
namespace {

template <typename T>
struct Freed {
  void operator()(T* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, Freed<T>>;

std::uint32_t internAtom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

bool hasProperty(xcb_connection_t* c, std::uint32_t window, std::uint32_t atom) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
  return reply && reply->type != XCB_ATOM_NONE;
}

bool listsAtom(xcb_connection_t* c, std::uint32_t window, std::uint32_t property,
               std::uint32_t atom) {
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr));
  if (!reply || reply->format != 32) return false;
  const auto* const atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// A grab whose window is the focus window's ancestor or inferior is not a
// popup's: a hotkey's passive grab on the root, say.
bool isPopupGrab(std::uint8_t detail) {
  return detail == XCB_NOTIFY_DETAIL_NONLINEAR || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL ||
         detail == XCB_NOTIFY_DETAIL_POINTER || detail == XCB_NOTIFY_DETAIL_POINTER_ROOT ||
         detail == XCB_NOTIFY_DETAIL_NONE;
}

}  // namespace

void X11GesturePacer::Disconnect::operator()(xcb_connection_t* connection) const {
  xcb_disconnect(connection);
}

X11GesturePacer::X11GesturePacer(const std::string& displayName,
                                 std::function<void()> releaseHotkeyGrab, PacerTimings timings)
    : timings_(timings), releaseHotkeyGrab_(std::move(releaseHotkeyGrab)) {
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(
      xcb_connect(displayName.empty() ? nullptr : displayName.c_str(), &screenNumber));
  xcb_connection_t* const c = connection.get();
  if (xcb_connection_has_error(c)) return;

  const xcb_query_extension_reply_t* const xinput = xcb_get_extension_data(c, &xcb_input_id);
  if (xinput == nullptr || !xinput->present) return;
  // 2.1 is the first version whose raw events reach the root while another
  // client holds a grab.
  const Reply<xcb_input_xi_query_version_reply_t> version(
      xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
  if (!version || (version->major_version < 2) ||
      (version->major_version == 2 && version->minor_version < 1)) {
    return;
  }

  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber && screens.rem > 1; ++i) xcb_screen_next(&screens);
  root_ = screens.data->root;
  xinputOpcode_ = xinput->major_opcode;
  atomWmState_ = internAtom(c, "WM_STATE");
  atomWmProtocols_ = internAtom(c, "WM_PROTOCOLS");
  atomPing_ = internAtom(c, "_NET_WM_PING");
  atomWmPid_ = internAtom(c, "_NET_WM_PID");

  // Any number of clients may select these on the root: the target's own
  // selections stay as they are.
  const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootEvents);
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
  xcb_input_xi_select_events(c, root_, 1, &raw.head);
  // A popup that takes the keyboard moves the focus out of the top-level
  // window that held it (or out of one of its inner windows, as a window
  // manager's frame holds the client): each top-level then hears of it. New
  // ones are watched as they are created.
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));  // a round trip
  if (!tree || xcb_connection_has_error(c)) return;
  connection_ = std::move(connection);
  const xcb_window_t* const children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) watch(children[i]);
  xcb_flush(c);
}

X11GesturePacer::~X11GesturePacer() = default;

void X11GesturePacer::watch(std::uint32_t topLevel) {
  // Another client's window: only focus events, which any client may select.
  // A window that is gone meanwhile answers an error, which is dropped.
  const std::uint32_t events = XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(connection_.get(), topLevel, XCB_CW_EVENT_MASK, &events);
}

void X11GesturePacer::sync() {
  xcb_connection_t* const c = connection_.get();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

std::uint32_t X11GesturePacer::pingableClientUnderPointer() {
  xcb_connection_t* const c = connection_.get();
  std::uint32_t topLevel = 0, client = 0;
  for (std::uint32_t window = root_; client == 0;) {
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, window), nullptr));
    if (!pointer || pointer->child == XCB_WINDOW_NONE) break;
    window = pointer->child;
    if (topLevel == 0) topLevel = window;
    if (hasProperty(c, window, atomWmState_)) client = window;  // a managed window
  }
  if (client == 0) client = topLevel;  // no window manager: the top-level is the client's
  if (client == 0 || !listsAtom(c, client, atomWmProtocols_, atomPing_)) return 0;
  // This program's own window answers on the thread that may be the one
  // waiting here; its toolkit hands keys read after the click to the menu.
  const Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(
      c, xcb_get_property(c, 0, client, atomWmPid_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) == 4 &&
      *static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())) ==
          static_cast<std::uint32_t>(getpid())) {
    return 0;
  }
  return client;
}

void X11GesturePacer::sendPing(std::uint32_t window, std::uint32_t token) {
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window;
  ping.type = atomWmProtocols_;
  ping.data.data32[0] = atomPing_;
  ping.data.data32[1] = token;
  ping.data.data32[2] = window;
  xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&ping));
  xcb_flush(connection_.get());
}

void X11GesturePacer::handle(const xcb_generic_event_t& event) {
  const auto now = Clock::now();
  switch (event.response_type & 0x7f) {
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      if (focus.mode == XCB_NOTIFY_MODE_GRAB && (event.response_type & 0x7f) == XCB_FOCUS_IN &&
          focus.event == root_) {
        // The keyboard was grabbed on the root: a hotkey's passive grab
        // (another client's, if any, is not affected).
        if (releaseHotkeyGrab_) releaseHotkeyGrab_();
      } else if (focus.mode == XCB_NOTIFY_MODE_GRAB &&
                 (event.response_type & 0x7f) == XCB_FOCUS_OUT && isPopupGrab(focus.detail)) {
        menuHoldsKeyboard_ = true;
      } else if (focus.mode == XCB_NOTIFY_MODE_UNGRAB &&
                 (event.response_type & 0x7f) == XCB_FOCUS_IN && menuHoldsKeyboard_) {
        menuHoldsKeyboard_ = false;
        menuReleasedKeyboard_ = true;
      } else if (focus.mode == XCB_NOTIFY_MODE_NORMAL && delivered_) {
        focusMovedAt_ = now;  // the click gave a window the focus
      }
      break;
    }
    case XCB_CREATE_NOTIFY: {
      const auto& created = reinterpret_cast<const xcb_create_notify_event_t&>(event);
      if (created.parent == root_) {
        watch(created.window);
        newWatches_ = true;
      }
      if (created.override_redirect && delivered_) signAt_ = now;
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
      if (mapped.override_redirect && delivered_) signAt_ = now;
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
      if (message.type == atomWmProtocols_ && message.format == 32 &&
          message.data.data32[0] == atomPing_ && pingToken_ != 0 &&
          message.data.data32[1] == pingToken_) {
        pongAt_ = now;
        pingToken_ = 0;
      }
      break;
    }
    case XCB_GE_GENERIC: {
      const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
      if (generic.extension != xinputOpcode_) break;
      const auto& raw = reinterpret_cast<const xcb_input_raw_button_release_event_t&>(event);
      const bool awaited = (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE &&
                            awaitedButton_ != 0 && raw.detail == awaitedButton_) ||
                           (generic.event_type == XCB_INPUT_RAW_KEY_RELEASE && awaitedKey_ != 0 &&
                            raw.detail == awaitedKey_);
      if (awaited && !delivered_) {
        delivered_ = true;
        deliveredAt_ = now;
        deliveredTime_ = raw.time;
      }
      break;
    }
    default:
      break;
  }
}

bool X11GesturePacer::pumpOnce(Clock::time_point deadline) {
  xcb_connection_t* const c = connection_.get();
  bool any = false;
  while (xcb_generic_event_t* const event = xcb_poll_for_event(c)) {
    handle(*event);
    std::free(event);
    any = true;
  }
  if (any) return true;
  if (xcb_connection_has_error(c)) {
    connection_.reset();  // the server is gone: the services learn it on their own
    return false;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
  return poll(&readable, 1, static_cast<int>(left.count())) > 0;
}

void X11GesturePacer::beginWait() {
  while (xcb_generic_event_t* const event = xcb_poll_for_event(connection_.get())) {
    handle(*event);
    std::free(event);
  }
  delivered_ = false;
  menuReleasedKeyboard_ = false;
  pingToken_ = 0;
  deliveredAt_ = pongAt_ = signAt_ = focusMovedAt_ = Clock::time_point{};
}

void X11GesturePacer::beforeClick() {
  if (!connection_) return;
  sync();  // brings in everything that came before
  beginWait();
  if (newWatches_) sync();  // the new top-levels are watched before the click goes out
  newWatches_ = false;
  // What came before the click (the hotkey's own grab and its release, say)
  // is not the click's effect.
  menuHoldsKeyboard_ = false;
  awaitedKey_ = 0;
}

void X11GesturePacer::afterClick(std::uint8_t button) {
  if (!connection_) return;
  awaitedButton_ = button;
  const auto sent = Clock::now();
  // The press and release reach the server's event processing only after a
  // window manager that holds the press has replayed it.
  while (connection_ && !delivered_ && !menuHoldsKeyboard_) {
    if (!pumpOnce(sent + timings_.deliveryCap) && Clock::now() >= sent + timings_.deliveryCap) {
      break;
    }
  }
  awaitedButton_ = 0;
  if (!connection_ || menuHoldsKeyboard_ || !delivered_) return;

  const std::uint32_t client = pingableClientUnderPointer();
  if (client != 0) {
    pingToken_ = deliveredTime_ != 0 ? deliveredTime_ : 1;
    sendPing(client, pingToken_);
  }
  while (connection_ && !menuHoldsKeyboard_) {
    // Quiet is counted from the latest of: the delivery, the client's answer
    // to the ping (it has read the click), the focus moving.
    auto quietFrom = std::max({deliveredAt_, pongAt_, focusMovedAt_});
    auto deadline = quietFrom + timings_.settle;
    if (pingToken_ != 0) deadline = std::max(deadline, deliveredAt_ + timings_.pingCap);
    if (signAt_ != Clock::time_point{}) deadline = std::max(deadline, signAt_ + timings_.afterSign);
    if (!pumpOnce(deadline) && Clock::now() >= deadline) break;
  }
  pingToken_ = 0;
}

void X11GesturePacer::afterKey(std::uint8_t keycode, bool closesMenu) {
  if (!connection_ || !menuHoldsKeyboard_ || !closesMenu) return;
  beginWait();  // the menu may have closed by itself meanwhile
  if (!menuHoldsKeyboard_) return;
  awaitedKey_ = keycode;
  const auto sent = Clock::now();
  // A menu is open: the key that may close it waits until the keyboard is
  // given back, or for the longer bound of a menu on its way.
  const auto deadline = sent + timings_.deliveryCap;
  while (connection_ && !menuReleasedKeyboard_) {
    const auto until =
        delivered_ ? std::min(deadline, deliveredAt_ + timings_.afterSign) : deadline;
    if (!pumpOnce(until) && Clock::now() >= until) break;
  }
  awaitedKey_ = 0;
}

}  // namespace desktop
