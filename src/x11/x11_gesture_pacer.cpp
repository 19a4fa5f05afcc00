#include "x11_gesture_pacer.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <utility>

#include "xcb_reply.h"

namespace desktop {
namespace {

constexpr std::uint8_t kRightButton = 3;

}  // namespace

void X11GesturePacer::Disconnect::operator()(xcb_connection_t* connection) const {
  xcb_disconnect(connection);
}

X11GesturePacer::Connection::Connection(Handle connection, std::uint32_t rootWindow,
                                        std::uint8_t opcode, WindowAtoms names)
    : handle(std::move(connection)),
      root(rootWindow),
      resourceIdMask(xcb_get_setup(handle.get())->resource_id_mask),
      xinputOpcode(opcode),
      atoms(names),
      windows(handle.get(), rootWindow, names) {}

X11GesturePacer::X11GesturePacer(const std::string& displayName, GestureOutput& output,
                                 PacerTimings timings)
    : output_(output), timings_(timings), learned_(timings.learnedCap) {
  int screenNumber = 0;
  Handle connection(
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
  const std::uint32_t root = screens.data->root;
  const WindowAtoms atoms{internAtom(c, "WM_STATE"), internAtom(c, "WM_PROTOCOLS"),
                          internAtom(c, "_NET_WM_PING"), internAtom(c, "_NET_ACTIVE_WINDOW")};

  // Any number of clients may select these on the root: the target's own
  // selections stay as they are. Clients answer a ping on the root with
  // SubstructureNotify (GTK, Java, Tk, SDL, Chromium) or StructureNotify
  // (Qt) beside the window manager's SubstructureRedirect.
  const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
  // A popup that takes the keyboard moves the focus out of the top-level
  // window that held it (or out of one of its inner windows, as a window
  // manager's frame holds the client): each top-level then hears of it. New
  // ones are watched as they are created.
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));  // a round trip
  if (!tree || xcb_connection_has_error(c)) return;
  connection_.emplace(std::move(connection), root, xinput->major_opcode, atoms);
  const xcb_window_t* const children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    connection_->windows.watchTopLevel(children[i]);
  }
  selectRawReleases(false);
  xcb_flush(c);
}

X11GesturePacer::~X11GesturePacer() = default;

int X11GesturePacer::fd() const {
  return connection_ ? xcb_get_file_descriptor(connection_->handle.get()) : -1;
}

std::optional<std::pair<std::int32_t, std::int32_t>> X11GesturePacer::cursorPosition() {
  if (!connection_) return std::nullopt;
  Connection& connection = *connection_;
  xcb_connection_t* const c = connection.handle.get();
  if (connection.pressPointer) {
    PressPointer& press = *connection.pressPointer;
    // As below, the first read with nothing under way prepares the click;
    // the focus is asked for now and read once the click is out.
    if (!std::exchange(press.prepared, true) && idle()) {
      dropPointerRead();
      connection.pointerRead = Pointer{0, press.topLevel, xcb_get_input_focus(c).sequence};
    }
    return std::pair{press.x, press.y};
  }
  if (connection.pointerSentAhead) {
    const Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        c, xcb_query_pointer_cookie_t{*std::exchange(connection.pointerSentAhead, std::nullopt)},
        nullptr));
    if (!pointer) return std::pair{0, 0};
    return std::pair{std::int32_t{pointer->root_x}, std::int32_t{pointer->root_y}};
  }
  // With nothing under way, this read is the next click's preparation: the
  // focus is asked for with it.
  const bool forClick = idle();
  const auto focusCookie = forClick ? std::optional(xcb_get_input_focus(c)) : std::nullopt;
  const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, connection.root);
  connection.pointerSentAhead = xcb_query_pointer(c, connection.root).sequence;
  const Reply<xcb_get_input_focus_reply_t> focus(
      focusCookie ? xcb_get_input_focus_reply(c, *focusCookie, nullptr) : nullptr);
  const Reply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(c, pointerCookie, nullptr));
  if (!pointer) return std::pair{0, 0};
  if (forClick && focus) {
    dropPointerRead();
    connection.pointerRead = Pointer{focus->focus, pointer->child, std::nullopt};
  }
  return std::pair{std::int32_t{pointer->root_x}, std::int32_t{pointer->root_y}};
}

void X11GesturePacer::pointerAtPress(std::int32_t x, std::int32_t y, std::uint32_t topLevel) {
  if (connection_) connection_->pressPointer = PressPointer{x, y, topLevel, false};
}

void X11GesturePacer::forgetCursorRead() {
  if (!connection_) return;
  connection_->pressPointer.reset();
  if (!connection_->pointerSentAhead) return;
  xcb_discard_reply(connection_->handle.get(), *connection_->pointerSentAhead);
  connection_->pointerSentAhead.reset();
}

void X11GesturePacer::dropPointerRead() {
  Connection& connection = *connection_;
  if (connection.pointerRead && connection.pointerRead->focusAsked) {
    xcb_discard_reply(connection.handle.get(), *connection.pointerRead->focusAsked);
  }
  connection.pointerRead.reset();
}

void X11GesturePacer::addRightClick(std::int32_t x, std::int32_t y) {
  forgetCursorRead();
  steps_.push_back({.click = true, .x = x, .y = y});
}

void X11GesturePacer::addKey(std::uint32_t keycode, bool mayRunItem) {
  forgetCursorRead();
  steps_.push_back({.keycode = static_cast<std::uint8_t>(keycode), .mayCloseMenu = mayRunItem});
}

bool X11GesturePacer::onReadable() {
  if (!connection_) return false;
  while (xcb_generic_event_t* const event = xcb_poll_for_event(connection_->handle.get())) {
    handle(*event);
    std::free(event);
  }
  if (!xcb_connection_has_error(connection_->handle.get())) return true;
  // The server is gone: the desktop's own connection tells the program.
  disconnected();
  return false;
}

void X11GesturePacer::disconnected() {
  endWait();  // what it holds on the connection goes first
  connection_.reset();
}

std::optional<PacerClock::time_point> X11GesturePacer::advance() {
  if (!connection_ || xcb_connection_has_error(connection_->handle.get())) {
    onReadable();  // forgets a broken connection
    sendAll();
    return std::nullopt;
  }
  xcb_connection_t* const c = connection_->handle.get();
  for (;;) {
    // Round trips in the steps started leave events in the queue, where a
    // wait on the socket cannot see them; so may a look for the focus's
    // answer, which reads what the connection holds.
    takeFocusAfterClick(false);
    handleQueued();
    if (wait_) {
      const PacerClock::time_point ends = waitEnds(wait_->facts, timings_);
      if (PacerClock::now() < ends) {
        if (outputPending_) output_.flush();
        outputPending_ = false;
        xcb_flush(c);
        return ends;
      }
      endWait();
    }
    if (steps_.empty()) break;
    const GestureStep step = steps_.front();
    steps_.pop_front();
    if (step.click) {
      startClick(step);
    } else {
      startKey(step);
    }
  }
  // The gesture is out: its releases need not be watched until the next one.
  if (connection_->rawSelected) selectRawReleases(false);
  if (outputPending_) output_.flush();
  outputPending_ = false;
  xcb_flush(c);
  return std::nullopt;
}

void X11GesturePacer::sendAll() {
  for (const GestureStep& step : steps_) {
    if (step.click) {
      output_.rightClick(step.x, step.y);
    } else {
      output_.key(step.keycode);
    }
  }
  if (!steps_.empty()) output_.flush();
  steps_.clear();
}

void X11GesturePacer::startClick(const GestureStep& step) {
  prepare();
  output_.rightClick(step.x, step.y);
  output_.flush();
  outputPending_ = false;
  // The focus asked for, if prepare() left it buffered, follows the click:
  // it is needed only once the click has come, and the server takes both in
  // one go.
  xcb_flush(connection_->handle.get());
  const PacerClock::time_point sentAt = PacerClock::now();
  const WindowDirectory::Client& client =
      connection_->windows.clientOf(gesture_.topLevel);  // found by prepare()
  gesture_.target = {client.application, client.javaAwt};
  gesture_.observed.clickedClient(client.window, connection_->resourceIdMask);
  beginWait(startWait(WaitKind::AfterClick, sentAt, gesture_.deadline, gesture_.target, learned_,
                      timings_),
            kRightButton, 0);
}

void X11GesturePacer::startKey(const GestureStep& step) {
  dropPointerRead();
  const KeySituation situation = keySituation();
  const std::optional<WaitKind> wait = keyWait(step, steps_, 0, situation);
  // Keys that will not wait for their delivery are not watched: their
  // releases would only wake this thread.
  if (connection_->rawSelected && wait != WaitKind::AfterItem &&
      !deliveryWaitMayCome(steps_, situation)) {
    selectRawReleases(false);
    xcb_flush(connection_->handle.get());
  }
  // A key whose delivery is awaited: its release is selected first, and the
  // round trip makes sure the server has taken the selection before the key,
  // which goes on the other connection. Gestures with no menu need neither.
  if (wait == WaitKind::AfterItem && !connection_->rawSelected) {
    if (outputPending_) output_.flush();
    outputPending_ = false;
    selectRawReleases(true);
    sync(connection_->handle.get());
  }
  output_.key(step.keycode);
  outputPending_ = true;
  if (!wait) return;
  output_.flush();
  outputPending_ = false;
  beginWait(
      startWait(*wait, PacerClock::now(), gesture_.deadline, gesture_.target, learned_, timings_),
      0, step.keycode);
}

void X11GesturePacer::prepare() {
  Connection& connection = *connection_;
  xcb_connection_t* const c = connection.handle.get();
  takeFocusAfterClick(true);  // the gesture before's
  if (!connection.pointerRead) {
    // The pointer stands where the click goes: the cursor was read there.
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(c);
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, connection.root);
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, focusCookie, nullptr));
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, pointerCookie, nullptr));
    connection.pointerRead =
        Pointer{focus ? focus->focus : 0, pointer ? pointer->child : 0, std::nullopt};
  }
  Pointer read = *std::exchange(connection.pointerRead, std::nullopt);
  // A press's pointer came without the focus. At a top-level met before,
  // the click does not wait for it: a focus window new to the pacer is
  // watched once the answer is in. At a new one, everything is watched
  // before the click goes, as below.
  if (read.focusAsked && !connection.windows.knows(read.topLevel)) {
    const Reply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(
        c, xcb_get_input_focus_cookie_t{*std::exchange(read.focusAsked, std::nullopt)}, nullptr));
    read.focus = focus ? focus->focus : 0;
  }
  // Everything read so far came before the click: the hotkey's own grab and
  // its release, say, are not the click's effect. What it showed of the
  // gesture before is learned from now.
  handleQueued();
  gesture_.observed.recordInto(learned_, gesture_.target.application);
  gesture_ = Gesture{};
  gesture_.topLevel = read.topLevel;
  // A grab on the client's own focused frame (Java's) shows only on its
  // inner windows: the one with the focus, and those the client window
  // holds, where the click may move the focus. They are watched before the
  // click goes, at the first gesture at a top-level or a focus window.
  const std::size_t watchedBefore = connection.windows.innerWindowsWatched();
  connection.windows.clientOf(gesture_.topLevel);
  if (read.focus > kPointerRoot && read.focus != connection.root) {
    connection.windows.watchInner(read.focus);
  }
  if (connection.windows.innerWindowsWatched() != watchedBefore) {
    sync(c);
    handleQueued();
  }
  connection.focusAfterClick = read.focusAsked;
  gesture_.deadline = PacerClock::now() + timings_.gestureCap;
}

void X11GesturePacer::takeFocusAfterClick(bool wait) {
  Connection& connection = *connection_;
  if (!connection.focusAfterClick) return;
  xcb_connection_t* const c = connection.handle.get();
  const unsigned sequence = *connection.focusAfterClick;
  void* answer = nullptr;
  if (wait) {
    answer = xcb_get_input_focus_reply(c, xcb_get_input_focus_cookie_t{sequence}, nullptr);
  } else {
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, sequence, &answer, &error) == 0) return;  // not in yet
    std::free(error);
  }
  connection.focusAfterClick.reset();
  const Reply<xcb_get_input_focus_reply_t> focus(static_cast<xcb_get_input_focus_reply_t*>(answer));
  if (focus && focus->focus > kPointerRoot && focus->focus != connection.root) {
    connection.windows.watchInner(focus->focus);
  }
}

KeySituation X11GesturePacer::keySituation() const {
  return {.menuOpen = gesture_.menu.open(),
          .menuSeen = gesture_.menu.seen(),
          .gestureOver = PacerClock::now() >= gesture_.deadline,
          .javaAwt = gesture_.target.javaAwt};
}

void X11GesturePacer::beginWait(const WaitFacts& facts, std::uint8_t button, std::uint8_t keycode) {
  wait_.emplace(Wait{.facts = facts, .awaitedButton = button, .awaitedKey = keycode});
}

void X11GesturePacer::endWait() { wait_.reset(); }

void X11GesturePacer::selectRawReleases(bool keys) {
  // Selected only around the click, the button's release could come before
  // the selection: the click goes on another connection.
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE} |
            (keys ? std::uint32_t{XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE} : 0u)};
  xcb_input_xi_select_events(connection_->handle.get(), connection_->root, 1, &raw.head);
  connection_->rawSelected = keys;
}

}  // namespace desktop
