// The gesture pacer's menu and dialog watch: what the events on its
// connection say of the gesture and of the wait under way.
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#include "x11_gesture_pacer.h"
#include "xcb_reply.h"

namespace desktop {

void X11GesturePacer::handleQueued() {
  while (xcb_generic_event_t* const event = xcb_poll_for_queued_event(connection_->handle.get())) {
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
      if (mapped.event == connection_->root) {
        onMapped(mapped.window, mapped.override_redirect != 0);
      }
      break;
    }
    case XCB_UNMAP_NOTIFY:
      if (gesture_.menu.windowGone(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window))
        menuClosed();
      break;
    case XCB_DESTROY_NOTIFY:
      onDestroyed(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
      break;
    case XCB_REPARENT_NOTIFY: {
      const auto& reparented = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
      if (reparented.event == connection_->root) {
        connection_->windows.reparented(reparented.window, reparented.parent);
      }
      break;
    }
    case XCB_CLIENT_MESSAGE:
      onClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event));
      break;
    case XCB_GE_GENERIC:
      onRawInput(reinterpret_cast<const xcb_ge_generic_event_t&>(event));
      break;
    default:
      if (wait_ && wait_->panelPaints && wait_->panelPaints->reports(event)) {
        wait_->facts.lastDamage = PacerClock::now();
      }
      break;
  }
}

void X11GesturePacer::onCreated(const xcb_create_notify_event_t& created) {
  if (created.parent != connection_->root) return;
  connection_->windows.created(created.window);
  const auto now = PacerClock::now();
  if (!created.override_redirect) {
    gesture_.observed.windowCreated(now, created.window, timings_.observeFor);
  }
  if (!wait_ || !wait_->facts.delivered) return;
  WaitFacts& facts = wait_->facts;
  if (created.override_redirect && facts.kind == WaitKind::AfterClick) {
    facts.popupCreated = now;
  } else if (!created.override_redirect && facts.kind == WaitKind::AfterItem && facts.menuClosed &&
             !facts.windowCreated) {
    facts.windowCreated = now;  // what the item opens, on its way
  }
}

void X11GesturePacer::onDestroyed(std::uint32_t window) {
  connection_->windows.destroyed(window);
  gesture_.observed.windowDestroyed(window);
  if (gesture_.menu.windowGone(window)) menuClosed();
}

void X11GesturePacer::onClientMessage(const xcb_client_message_event_t& message) {
  const WindowAtoms& atoms = connection_->atoms;
  if (wait_ && wait_->pingToken != 0 && message.type == atoms.wmProtocols && message.format == 32 &&
      message.data.data32[0] == atoms.ping && message.data.data32[1] == wait_->pingToken) {
    wait_->facts.answered = PacerClock::now();
    wait_->facts.pingOutstanding = false;
    wait_->pingToken = 0;
    if (wait_->facts.kind == WaitKind::AfterItem) gesture_.observed.itemAnswered();
  }
  if (message.type == atoms.netActiveWindow && message.format == 32) onActivationRequest(message);
}

void X11GesturePacer::onActivationRequest(const xcb_client_message_event_t& request) {
  // Source 1 is an application asking for itself; a pager or a window
  // manager's own request says nothing of what the application does.
  constexpr std::uint32_t kFromApplication = 1;
  const std::uint32_t window = request.window;
  if (request.data.data32[0] != kFromApplication || window == 0 ||
      (window != gesture_.topLevel &&
       window != connection_->windows.clientOf(gesture_.topLevel).window)) {
    return;
  }
  const auto now = PacerClock::now();
  gesture_.observed.clickedWindowActivated(now, timings_.observeFor);
  if (!wait_ || wait_->facts.kind != WaitKind::AfterItem || !wait_->facts.menuClosed) return;
  WaitFacts& facts = wait_->facts;
  if (panelBeingBuilt(facts, timings_)) return;  // the first late one counts
  facts.activated = now;
  // One with the menu's closing finds what it shows already there.
  if (!panelBeingBuilt(facts, timings_)) return;
  gesture_.deadline = std::max(gesture_.deadline, gestureBound(facts, timings_));
  if (std::optional<WindowDamage> paints = WindowDamage::watch(connection_->handle.get(), window)) {
    wait_->panelPaints.emplace(std::move(*paints));
  }
  xcb_flush(connection_->handle.get());
}

void X11GesturePacer::onRawInput(const xcb_ge_generic_event_t& generic) {
  if (generic.extension != connection_->xinputOpcode || !wait_ || wait_->facts.delivered) return;
  const auto& raw = reinterpret_cast<const xcb_input_raw_button_release_event_t&>(generic);
  const bool awaited = (generic.event_type == XCB_INPUT_RAW_BUTTON_RELEASE &&
                        wait_->awaitedButton != 0 && raw.detail == wait_->awaitedButton) ||
                       (generic.event_type == XCB_INPUT_RAW_KEY_RELEASE && wait_->awaitedKey != 0 &&
                        raw.detail == wait_->awaitedKey);
  if (!awaited) return;
  // The ping carries the server time, as pings do; a later one is told apart
  // from an earlier one's late answer even within a millisecond.
  std::uint32_t& lastPingTime = connection_->lastPingTime;
  lastPingTime = std::max(raw.time, lastPingTime + 1);
  wait_->pingToken = lastPingTime;
  onDelivered();
}

void X11GesturePacer::onFocus(const xcb_focus_in_event_t& focus, bool in) {
  if (focus.mode == XCB_NOTIFY_MODE_GRAB) {
    if (isClientGrab(focus.detail, in, focus.event == connection_->root)) {
      gesture_.menu.grabbed();
      menuOpened(true);
    }
    return;
  }
  if (focus.mode == XCB_NOTIFY_MODE_UNGRAB) {
    if (in && gesture_.menu.ungrabbed()) menuClosed();
    return;
  }
  if (!wait_ || !wait_->facts.delivered) return;
  WaitFacts& facts = wait_->facts;
  facts.focusMoved = PacerClock::now();  // the click gave a window the focus, say
  if (wait_->itemWindow == 0) return;
  if (!facts.windowFocused) {
    checkItemWindowFocus();
  } else {
    // The toolkit hands the focus on inside the window it opened (Java to
    // a window of its own): the moment after counts from there.
    facts.windowFocused = facts.focusMoved;
  }
}

void X11GesturePacer::onMapped(std::uint32_t window, bool overrideRedirect) {
  const auto now = PacerClock::now();
  if (overrideRedirect) {
    // After the click: a menu, grabbing the keyboard in a moment or not at
    // all. One the application maps after the keys went is learned from.
    gesture_.observed.popupMapped(now, window, timings_.observeFor);
    if (!wait_ || wait_->facts.kind != WaitKind::AfterClick || !wait_->facts.delivered) return;
    wait_->facts.popupMapped = now;
    gesture_.menu.popupMapped(window);
    menuOpened(false);
    return;
  }
  // A new top-level after an item ran: what the item opened. A window
  // manager's frame stands for the client window it holds.
  if (const std::uint32_t client = connection_->windows.clientWindowIn(window); client != window) {
    gesture_.observed.frameMapped(now, client, timings_.observeFor);
  } else {
    gesture_.observed.windowMapped(now, window, timings_.observeFor);
  }
  if (!wait_ || wait_->facts.kind != WaitKind::AfterItem || !wait_->facts.delivered ||
      wait_->facts.windowMapped) {
    return;
  }
  wait_->facts.windowMapped = now;
  wait_->itemWindow = window;
  // Its client window shows where the toolkit moves the focus inside it.
  connection_->windows.watchInner(connection_->windows.clientWindowIn(window));
  checkItemWindowFocus();  // it may have the focus already, if this was read late
}

void X11GesturePacer::onDelivered() {
  const auto now = PacerClock::now();
  wait_->facts.delivered = now;
  if (wait_->facts.kind == WaitKind::AfterClick) gesture_.observed.clickDelivered(now);
  const WindowDirectory::Client& client = connection_->windows.clientOf(gesture_.topLevel);
  if (client.answersPings) {
    sendPing(client.window);
    wait_->facts.pingOutstanding = true;
  } else {
    wait_->pingToken = 0;
  }
}

void X11GesturePacer::menuOpened(bool grabbed) {
  const auto now = PacerClock::now();
  if (wait_ && wait_->facts.kind == WaitKind::LateMenu) {
    lateMenuShowed(wait_->facts, gesture_.target, learned_, timings_);
  }
  if (!grabbed) return;
  if (wait_ && wait_->facts.kind == WaitKind::AfterClick) wait_->facts.menuGrabbed = now;
  gesture_.observed.menuGrabbed(now, timings_.observeFor);
}

void X11GesturePacer::menuClosed() {
  if (!wait_ || wait_->facts.kind != WaitKind::AfterItem || wait_->facts.menuClosed) return;
  wait_->facts.menuClosed = PacerClock::now();
  gesture_.observed.itemRan(*wait_->facts.menuClosed, wait_->facts.answered.has_value());
}

void X11GesturePacer::checkItemWindowFocus() {
  xcb_connection_t* const c = connection_->handle.get();
  const Reply<xcb_get_input_focus_reply_t> focus(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  if (!focus || focus->focus <= kPointerRoot) return;
  if (focus->focus == wait_->itemWindow ||
      connection_->windows.topLevelOf(focus->focus) == wait_->itemWindow) {
    wait_->facts.windowFocused = PacerClock::now();
  }
}

void X11GesturePacer::sendPing(std::uint32_t window) {
  xcb_client_message_event_t ping{};
  ping.response_type = XCB_CLIENT_MESSAGE;
  ping.format = 32;
  ping.window = window;
  ping.type = connection_->atoms.wmProtocols;
  ping.data.data32[0] = connection_->atoms.ping;
  ping.data.data32[1] = wait_->pingToken;
  ping.data.data32[2] = window;
  xcb_send_event(connection_->handle.get(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&ping));
  xcb_flush(connection_->handle.get());
}

}  // namespace desktop
