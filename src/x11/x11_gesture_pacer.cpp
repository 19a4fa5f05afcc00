#include "x11_gesture_pacer.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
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

constexpr std::uint8_t kRightButton = 3;
constexpr int kDeepestClient = 4;  // frame levels searched for a client window
constexpr int kDeepestFocus = 16;  // window levels above the focus searched for its top-level
constexpr std::uint32_t kPointerRoot = 1;  // what GetInputFocus says for PointerRoot
// Java's AWT (and so Swing): older releases name every window's WM_CLASS
// instance so; newer ones name windows after the main class, but give each
// frame a focus proxy child of this instance.
constexpr std::string_view kJavaAwtInstance = "sun-awt-X11-";
constexpr std::string_view kJavaFocusProxy = "Focus-Proxy-Window/";

std::uint32_t internAtom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, std::uint32_t window,
                                      std::uint32_t property, std::uint32_t length) {
  return xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

Reply<xcb_get_property_reply_t> propertyOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, cookie, nullptr));
}

bool listsAtom(const xcb_get_property_reply_t* reply, std::uint32_t atom) {
  if (reply == nullptr || reply->format != 32) return false;
  const auto* const atoms = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// WM_CLASS is two strings, the instance and the class, each ended by a NUL.
std::string classOf(const xcb_get_property_reply_t* reply) {
  if (reply == nullptr || reply->format != 8) return {};
  const auto* const text = static_cast<const char*>(xcb_get_property_value(reply));
  std::string value(text, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  std::replace(value.begin(), value.end(), '\0', '/');
  return value;
}

// A grab's focus events tell whose it is. The root's own (a hotkey's
// passive grab, this program's or another's) moves the focus up to the
// root: the focus window and its ancestors see it with Ancestor and
// Virtual, the root as the window taking it. A grab on a client's window
// moves the focus across to it, or below the root from PointerRoot. With
// the focus following the pointer, the windows under the pointer see either
// kind with Pointer: those say nothing.
bool isClientGrab(const xcb_focus_in_event_t& focus, bool in, std::uint32_t root) {
  const std::uint8_t detail = focus.detail;
  if (!in)
    return detail == XCB_NOTIFY_DETAIL_NONLINEAR || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL;
  if (focus.event == root) {
    return detail == XCB_NOTIFY_DETAIL_VIRTUAL || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL;
  }
  return detail != XCB_NOTIFY_DETAIL_POINTER && detail != XCB_NOTIFY_DETAIL_POINTER_ROOT &&
         detail != XCB_NOTIFY_DETAIL_NONE;
}

}  // namespace

void X11GesturePacer::Disconnect::operator()(xcb_connection_t* connection) const {
  xcb_disconnect(connection);
}

X11GesturePacer::X11GesturePacer(const std::string& displayName, GestureOutput& output,
                                 PacerTimings timings)
    : output_(output), timings_(timings), learned_(timings.learnedCap) {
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

  // Any number of clients may select these on the root: the target's own
  // selections stay as they are. Clients answer a ping on the root with
  // SubstructureNotify (GTK, Java, Tk, SDL, Chromium) or StructureNotify
  // (Qt) beside the window manager's SubstructureRedirect.
  const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE;
  xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &rootEvents);
  // A popup that takes the keyboard moves the focus out of the top-level
  // window that held it (or out of one of its inner windows, as a window
  // manager's frame holds the client): each top-level then hears of it. New
  // ones are watched as they are created.
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr));  // a round trip
  if (!tree || xcb_connection_has_error(c)) return;
  connection_ = std::move(connection);
  const xcb_window_t* const children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    watch(children[i], XCB_EVENT_MASK_FOCUS_CHANGE);
  }
  xcb_flush(c);
}

X11GesturePacer::~X11GesturePacer() = default;

int X11GesturePacer::fd() const {
  return connection_ ? xcb_get_file_descriptor(connection_.get()) : -1;
}

std::optional<std::pair<std::int32_t, std::int32_t>> X11GesturePacer::cursorPosition() {
  if (!connection_) return std::nullopt;
  xcb_connection_t* const c = connection_.get();
  if (prefetchedPointer_) {
    const Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
        c, xcb_query_pointer_cookie_t{*std::exchange(prefetchedPointer_, std::nullopt)}, nullptr));
    if (!pointer) return std::pair{0, 0};
    return std::pair{std::int32_t{pointer->root_x}, std::int32_t{pointer->root_y}};
  }
  // With nothing under way, this read is the next click's preparation: the
  // raw releases it awaits are selected and the focus asked for with it.
  const bool forClick = idle();
  if (forClick && !rawSelected_) selectRawReleases(true);
  const auto focusCookie = forClick ? std::optional(xcb_get_input_focus(c)) : std::nullopt;
  const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, root_);
  prefetchedPointer_ = xcb_query_pointer(c, root_).sequence;
  const Reply<xcb_get_input_focus_reply_t> focus(
      focusCookie ? xcb_get_input_focus_reply(c, *focusCookie, nullptr) : nullptr);
  const Reply<xcb_query_pointer_reply_t> pointer(
      xcb_query_pointer_reply(c, pointerCookie, nullptr));
  if (!pointer) return std::pair{0, 0};
  if (forClick && focus) pointerRead_ = Pointer{focus->focus, pointer->child};
  return std::pair{std::int32_t{pointer->root_x}, std::int32_t{pointer->root_y}};
}

void X11GesturePacer::forgetCursorRead() {
  if (prefetchedPointer_) xcb_discard_reply(connection_.get(), *prefetchedPointer_);
  prefetchedPointer_.reset();
}

void X11GesturePacer::rightClick(std::int32_t x, std::int32_t y) {
  forgetCursorRead();
  steps_.push_back({true, x, y, 0, false});
}

void X11GesturePacer::key(std::uint8_t keycode, bool mayCloseMenu) {
  forgetCursorRead();
  steps_.push_back({false, 0, 0, keycode, mayCloseMenu});
}

bool X11GesturePacer::onReadable() {
  if (!connection_) return false;
  while (xcb_generic_event_t* const event = xcb_poll_for_event(connection_.get())) {
    handle(*event);
    std::free(event);
  }
  if (!xcb_connection_has_error(connection_.get())) return true;
  // The server is gone: the desktop's own connection tells the program.
  connection_.reset();
  wait_.reset();
  return false;
}

std::optional<PacerClock::time_point> X11GesturePacer::advance() {
  if (!connection_ || xcb_connection_has_error(connection_.get())) {
    onReadable();  // forgets a broken connection
    sendAll();
    return std::nullopt;
  }
  for (;;) {
    // Round trips in the steps started leave events in the queue, where a
    // wait on the socket cannot see them.
    handleQueued();
    if (wait_) {
      const PacerClock::time_point ends = waitEnds(*wait_, timings_);
      if (PacerClock::now() < ends) {
        if (outputPending_) output_.flush();
        outputPending_ = false;
        xcb_flush(connection_.get());
        return ends;
      }
      endWait();
    }
    if (steps_.empty()) break;
    const Step step = steps_.front();
    steps_.pop_front();
    if (step.click) {
      startClick(step);
    } else {
      startKey(step);
    }
  }
  // The gesture is out: its releases need not be watched until the next one.
  if (rawSelected_) selectRawReleases(false);
  if (outputPending_) output_.flush();
  outputPending_ = false;
  xcb_flush(connection_.get());
  return std::nullopt;
}

void X11GesturePacer::sendAll() {
  for (const Step& step : steps_) {
    if (step.click) {
      output_.rightClick(step.x, step.y);
    } else {
      output_.key(step.keycode);
    }
  }
  if (!steps_.empty()) output_.flush();
  steps_.clear();
}

void X11GesturePacer::startClick(const Step& step) {
  prepare();
  output_.rightClick(step.x, step.y);
  output_.flush();
  outputPending_ = false;
  awaitedButton_ = kRightButton;
  beginWait(WaitKind::AfterClick);
  const Client& client = clientOf(topLevel_);  // found by prepare()
  observed_.application = client.application;
  clickedJava_ = client.javaAwt;
  wait_->learned = learned_.bound(client.application, ApplicationTimings::What::Menu);
  // Java shows nothing of its event thread, which maps the popup: on a busy
  // machine it comes later than any quiet bound.
  if (clickedJava_)
    wait_->learned = std::max<PacerClock::duration>(wait_->learned, timings_.javaMenu);
}

void X11GesturePacer::startKey(const Step& step) {
  pointerRead_.reset();
  const std::optional<WaitKind> wait = waitAfter(step, steps_.begin());
  // Keys that will not wait for their delivery are not watched: their
  // releases would only wake this thread.
  if (rawSelected_ && wait != WaitKind::AfterItem && !waitMayCome()) {
    selectRawReleases(false);
    xcb_flush(connection_.get());
  }
  output_.key(step.keycode);
  outputPending_ = true;
  if (!wait) return;
  output_.flush();
  outputPending_ = false;
  awaitedKey_ = step.keycode;
  beginWait(*wait);
  if (*wait == WaitKind::AfterItem) {
    wait_->learned = itemWindowBound();
    if (clickedJava_) javaItemWait();
  } else {
    // Java answers pings on a thread of its own and shows a popup at times
    // only once keys wake it, tens of milliseconds later when it is cold.
    wait_->learned = timings_.javaLateMenu;
  }
}

void X11GesturePacer::prepare() {
  learnFromLastGesture();
  xcb_connection_t* const c = connection_.get();
  if (!pointerRead_) {
    if (!rawSelected_) selectRawReleases(true);
    // The pointer stands where the click goes: the cursor was read there.
    const xcb_get_input_focus_cookie_t focusCookie = xcb_get_input_focus(c);
    const xcb_query_pointer_cookie_t pointerCookie = xcb_query_pointer(c, root_);
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(c, focusCookie, nullptr));
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, pointerCookie, nullptr));
    pointerRead_ = Pointer{focus ? focus->focus : 0, pointer ? pointer->child : 0};
  }
  const Pointer read = *std::exchange(pointerRead_, std::nullopt);
  // Everything read so far came before the click: the hotkey's own grab and
  // its release, say, are not the click's effect.
  handleQueued();
  menu_ = Menu::Closed;
  popup_ = 0;
  menuSeen_ = false;
  topLevel_ = read.topLevel;
  // A grab on the client's own focused frame (Java's) shows only on its
  // inner windows: the one with the focus, and those the client window
  // holds, where the click may move the focus. They are watched before the
  // click goes, at the first gesture at a top-level or a focus window.
  const std::size_t watchedBefore = innerWindows_.size();
  clientOf(topLevel_);
  if (read.focus > kPointerRoot && read.focus != root_) watchInner(read.focus);
  if (innerWindows_.size() != watchedBefore) {
    sync();
    handleQueued();
  }
  gestureDeadline_ = PacerClock::now() + timings_.gestureCap;
}

std::optional<WaitKind> X11GesturePacer::waitAfter(const Step& key,
                                                   std::deque<Step>::const_iterator rest) const {
  if (!key.mayCloseMenu || PacerClock::now() >= gestureDeadline_) return std::nullopt;
  if (menu_ != Menu::Closed) return WaitKind::AfterItem;
  // Java at times shows its popup only once the gesture's keys have woken it.
  if (menuSeen_ || !clickedJava_) return std::nullopt;
  for (; rest != steps_.end() && !rest->click; ++rest) {
    if (rest->mayCloseMenu) return WaitKind::LateMenu;
  }
  return std::nullopt;
}

bool X11GesturePacer::waitMayCome() const {
  for (auto step = steps_.begin(); step != steps_.end() && !step->click; ++step) {
    if (waitAfter(*step, std::next(step)) == WaitKind::AfterItem) return true;
  }
  return false;  // the next gesture prepares its own
}

PacerClock::duration X11GesturePacer::itemWindowBound() const {
  const PacerClock::duration learned =
      learned_.bound(observed_.application, ApplicationTimings::What::ItemWindow);
  // Java makes the window an item opens on its event thread, tens of
  // milliseconds after the item when it is cold; its answer to a ping comes
  // from another thread and says nothing of it.
  return clickedJava_ ? std::max<PacerClock::duration>(learned, timings_.javaItemWindow) : learned;
}

// Java closes its menu and hands the focus on from its event thread, which
// its X traffic says nothing of (it answers no ping either).
void X11GesturePacer::javaItemWait() {
  wait_->menuCloses = timings_.javaMenuCloses;
  wait_->afterFocus = timings_.javaAfterFocus;
}

void X11GesturePacer::beginWait(WaitKind kind) {
  wait_ = WaitFacts{};
  wait_->kind = kind;
  wait_->sentAt = PacerClock::now();
  wait_->gestureDeadline = gestureDeadline_;
  pingToken_ = 0;
  itemWindow_ = 0;
}

void X11GesturePacer::endWait() {
  wait_.reset();
  awaitedButton_ = awaitedKey_ = 0;
  pingToken_ = 0;
  itemWindow_ = 0;
}

void X11GesturePacer::learnFromLastGesture() {
  using What = ApplicationTimings::What;
  const Observation seen = std::exchange(observed_, {});
  if (seen.application.empty()) return;
  if (seen.clickDelivered) {
    learned_.record(
        seen.application, What::Menu,
        seen.menuOpened ? std::optional(*seen.menuOpened - *seen.clickDelivered) : std::nullopt);
  }
  if (seen.itemRan) {
    learned_.record(
        seen.application, What::ItemWindow,
        seen.windowMapped ? std::optional(*seen.windowMapped - *seen.itemRan) : std::nullopt);
  }
}

void X11GesturePacer::handleQueued() {
  while (xcb_generic_event_t* const event = xcb_poll_for_queued_event(connection_.get())) {
    handle(*event);
    std::free(event);
  }
}

void X11GesturePacer::handle(const xcb_generic_event_t& event) {
  const auto type = event.response_type & 0x7f;
  switch (type) {
    case 0: {  // an error: mostly a window gone between two requests
      const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
      errors_.report({error.error_code, error.major_code, error.minor_code});
      break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT:
      onFocus(reinterpret_cast<const xcb_focus_in_event_t&>(event), type == XCB_FOCUS_IN);
      break;
    case XCB_CREATE_NOTIFY:
      onCreated(reinterpret_cast<const xcb_create_notify_event_t&>(event));
      break;
    case XCB_MAP_NOTIFY: {
      const auto& mapped = reinterpret_cast<const xcb_map_notify_event_t&>(event);
      if (mapped.event == root_) onMapped(mapped.window, mapped.override_redirect != 0);
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto& unmapped = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
      if (menu_ == Menu::Popup && unmapped.window == popup_) menuClosed();
      break;
    }
    case XCB_DESTROY_NOTIFY:
      onDestroyed(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
      break;
    case XCB_REPARENT_NOTIFY:
      onReparented(reinterpret_cast<const xcb_reparent_notify_event_t&>(event));
      break;
    case XCB_CLIENT_MESSAGE:
      onClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event));
      break;
    case XCB_GE_GENERIC:
      onRawInput(reinterpret_cast<const xcb_ge_generic_event_t&>(event));
      break;
    default:
      break;
  }
}

void X11GesturePacer::onCreated(const xcb_create_notify_event_t& created) {
  if (created.parent != root_) return;
  clients_.erase(created.window);  // an id may be used again
  watch(created.window, XCB_EVENT_MASK_FOCUS_CHANGE);
  if (!wait_ || !wait_->delivered) return;
  const auto now = PacerClock::now();
  if (created.override_redirect && wait_->kind == WaitKind::AfterClick) {
    wait_->popupCreated = now;
  } else if (!created.override_redirect && wait_->kind == WaitKind::AfterItem &&
             wait_->menuClosed && !wait_->windowCreated) {
    wait_->windowCreated = now;  // what the item opens, on its way
  }
}

void X11GesturePacer::onDestroyed(std::uint32_t window) {
  clients_.erase(window);
  frameClients_.erase(window);
  innerWindows_.erase(window);
  if (menu_ == Menu::Popup && window == popup_) menuClosed();
}

// A window manager takes a client into its frame, or gives it back.
void X11GesturePacer::onReparented(const xcb_reparent_notify_event_t& reparented) {
  if (reparented.event != root_) return;
  std::erase_if(frameClients_,
                [&](const auto& entry) { return entry.second == reparented.window; });
  std::erase_if(clients_,
                [&](const auto& entry) { return entry.second.window == reparented.window; });
  if (reparented.parent != root_) {
    frameClients_[reparented.parent] = reparented.window;
    clients_.erase(reparented.parent);
  }
}

void X11GesturePacer::onClientMessage(const xcb_client_message_event_t& message) {
  if (wait_ && pingToken_ != 0 && message.type == atomWmProtocols_ && message.format == 32 &&
      message.data.data32[0] == atomPing_ && message.data.data32[1] == pingToken_) {
    wait_->answered = PacerClock::now();
    wait_->pingOutstanding = false;
    pingToken_ = 0;
  }
}

void X11GesturePacer::onRawInput(const xcb_ge_generic_event_t& generic) {
  if (generic.extension != xinputOpcode_ || !wait_ || wait_->delivered) return;
  const auto& raw = reinterpret_cast<const xcb_input_raw_button_release_event_t&>(generic);
  const bool awaited = (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE && awaitedButton_ != 0 &&
                        raw.detail == awaitedButton_) ||
                       (generic.event_type == XCB_INPUT_RAW_KEY_RELEASE && awaitedKey_ != 0 &&
                        raw.detail == awaitedKey_);
  if (!awaited) return;
  // The ping carries the server time, as pings do; a later one is told apart
  // from an earlier one's late answer even within a millisecond.
  lastPingTime_ = std::max(raw.time, lastPingTime_ + 1);
  pingToken_ = lastPingTime_;
  onDelivered();
}

void X11GesturePacer::onFocus(const xcb_focus_in_event_t& focus, bool in) {
  if (focus.mode == XCB_NOTIFY_MODE_GRAB) {
    if (isClientGrab(focus, in, root_)) menuOpened(Menu::Grabbed);
    return;
  }
  if (focus.mode == XCB_NOTIFY_MODE_UNGRAB) {
    if (in && menu_ == Menu::Grabbed) menuClosed();
    return;
  }
  if (!wait_ || !wait_->delivered) return;
  wait_->focusMoved = PacerClock::now();  // the click gave a window the focus, say
  if (itemWindow_ == 0) return;
  if (!wait_->windowFocused) {
    checkItemWindowFocus();
  } else {
    // The toolkit hands the focus on inside the window it opened (Java to
    // a window of its own): the moment after counts from there.
    wait_->windowFocused = wait_->focusMoved;
  }
}

void X11GesturePacer::onMapped(std::uint32_t window, bool overrideRedirect) {
  const auto now = PacerClock::now();
  if (overrideRedirect) {
    // After the click: a menu, grabbing the keyboard in a moment or not at all.
    if (!wait_ || wait_->kind != WaitKind::AfterClick || !wait_->delivered) return;
    wait_->popupMapped = now;
    menuOpened(Menu::Popup, window);
    return;
  }
  // A new top-level after an item ran: what the item opened.
  if (observed_.itemRan && !observed_.windowMapped &&
      now - *observed_.itemRan <= timings_.observeFor) {
    observed_.windowMapped = now;
  }
  if (!wait_ || wait_->kind != WaitKind::AfterItem || !wait_->delivered || wait_->windowMapped) {
    return;
  }
  wait_->windowMapped = now;
  itemWindow_ = window;
  // Its client window shows where the toolkit moves the focus inside it.
  if (const auto client = frameClients_.find(window); client != frameClients_.end()) {
    watchInner(client->second);
  } else {
    watchInner(window);
  }
  checkItemWindowFocus();  // it may have the focus already, if this was read late
}

void X11GesturePacer::onDelivered() {
  const auto now = PacerClock::now();
  wait_->delivered = now;
  if (wait_->kind == WaitKind::AfterClick) observed_.clickDelivered = now;
  const Client& client = clientOf(topLevel_);
  if (client.answersPings) {
    sendPing(client.window);
    wait_->pingOutstanding = true;
  } else {
    pingToken_ = 0;
  }
}

void X11GesturePacer::menuOpened(Menu kind, std::uint32_t popup) {
  const auto now = PacerClock::now();
  menuSeen_ = true;
  if (wait_ && wait_->kind == WaitKind::LateMenu) {
    // The Enter just sent went to this menu: it runs its item.
    wait_->kind = WaitKind::AfterItem;
    if (!wait_->delivered) wait_->delivered = wait_->sentAt;
    wait_->learned = itemWindowBound();
    javaItemWait();
  }
  if (kind == Menu::Grabbed) {
    menu_ = Menu::Grabbed;
    if (wait_ && wait_->kind == WaitKind::AfterClick) wait_->menuGrabbed = now;
  } else if (menu_ == Menu::Closed) {
    menu_ = Menu::Popup;
    popup_ = popup;
  }
  if (observed_.clickDelivered && !observed_.menuOpened &&
      now - *observed_.clickDelivered <= timings_.observeFor) {
    observed_.menuOpened = now;
  }
}

void X11GesturePacer::menuClosed() {
  menu_ = Menu::Closed;
  popup_ = 0;
  if (!wait_ || wait_->kind != WaitKind::AfterItem || wait_->menuClosed) return;
  wait_->menuClosed = PacerClock::now();
  observed_.itemRan = wait_->menuClosed;
}

void X11GesturePacer::checkItemWindowFocus() {
  xcb_connection_t* const c = connection_.get();
  const Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!focus || focus->focus <= kPointerRoot) return;
  if (focus->focus == itemWindow_ || topLevelOf(focus->focus) == itemWindow_) {
    wait_->windowFocused = PacerClock::now();
  }
}

void X11GesturePacer::watch(std::uint32_t window, std::uint32_t events) {
  // Another client's window: only events any client may select. A window
  // that is gone meanwhile answers an error, which is dropped.
  xcb_change_window_attributes(connection_.get(), window, XCB_CW_EVENT_MASK, &events);
}

void X11GesturePacer::watchInner(std::uint32_t window) {
  // Its structure events say when it is destroyed, to be forgotten then.
  if (!innerWindows_.insert(window).second) return;
  watch(window, XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
}

void X11GesturePacer::selectRawReleases(bool on) {
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t bits;
  } raw{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
        on ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
           : 0u};
  xcb_input_xi_select_events(connection_.get(), root_, 1, &raw.head);
  rawSelected_ = on;
}

void X11GesturePacer::sync() {
  xcb_connection_t* const c = connection_.get();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

const X11GesturePacer::Client& X11GesturePacer::clientOf(std::uint32_t topLevel) {
  if (const auto found = clients_.find(topLevel); found != clients_.end()) return found->second;
  Client client;
  if (topLevel == 0) return clients_[topLevel] = client;
  xcb_connection_t* const c = connection_.get();
  std::uint32_t window = topLevel;
  if (const auto frame = frameClients_.find(topLevel); frame != frameClients_.end()) {
    window = frame->second;
  } else {
    // The client is the first window under the pointer with WM_STATE (a
    // window manager's frame holds it inside); with no window manager, the
    // top-level itself.
    for (std::uint32_t below = topLevel, depth = 0; depth < kDeepestClient; ++depth) {
      const auto state = propertyOf(c, askProperty(c, below, atomWmState_, 0));
      if (state && state->type != XCB_ATOM_NONE) {
        window = below;
        break;
      }
      const Reply<xcb_query_pointer_reply_t> pointer(
          xcb_query_pointer_reply(c, xcb_query_pointer(c, below), nullptr));
      if (!pointer || pointer->child == XCB_WINDOW_NONE) break;
      below = pointer->child;
    }
  }
  const auto protocols = askProperty(c, window, atomWmProtocols_, 64);
  const auto wmClass = askProperty(c, window, XCB_ATOM_WM_CLASS, 256);
  const auto tree = xcb_query_tree(c, window);
  if (window != topLevel) watchInner(window);
  std::vector<xcb_get_property_cookie_t> childClasses;
  if (const Reply<xcb_query_tree_reply_t> inner(xcb_query_tree_reply(c, tree, nullptr)); inner) {
    const std::span children(xcb_query_tree_children(inner.get()),
                             static_cast<std::size_t>(xcb_query_tree_children_length(inner.get())));
    for (const xcb_window_t child : children) {
      watchInner(child);
      childClasses.push_back(askProperty(c, child, XCB_ATOM_WM_CLASS, 64));
    }
  }
  client.window = window;
  client.answersPings = listsAtom(propertyOf(c, protocols).get(), atomPing_);
  client.application = classOf(propertyOf(c, wmClass).get());
  client.javaAwt = client.application.starts_with(kJavaAwtInstance);
  for (const xcb_get_property_cookie_t cookie : childClasses) {
    if (classOf(propertyOf(c, cookie).get()).starts_with(kJavaFocusProxy)) client.javaAwt = true;
  }
  if (client.application.empty()) client.application = "window " + std::to_string(window);
  return clients_[topLevel] = client;
}

std::uint32_t X11GesturePacer::topLevelOf(std::uint32_t window) {
  xcb_connection_t* const c = connection_.get();
  for (int depth = 0; depth < kDeepestFocus; ++depth) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
    if (!tree) return 0;
    if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) return window;
    window = tree->parent;
  }
  return 0;
}

void X11GesturePacer::sendPing(std::uint32_t window) {
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window;
  ping.type = atomWmProtocols_;
  ping.data.data32[0] = atomPing_;
  ping.data.data32[1] = pingToken_;
  ping.data.data32[2] = window;
  xcb_send_event(connection_.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&ping));
  xcb_flush(connection_.get());
}

}  // namespace desktop
