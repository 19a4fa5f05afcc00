/*
 * Keeps one claim per display as an X selection: the constructor takes it or finds the window that
 * owns it, publishWindow writes the program's window on the owner's, and a later start's
 * answerClaim reads that name, checks it and either raises the window or takes the selection. The
 * server drops a selection when its owner's connection closes, so the claim ends with the process,
 * even after a crash. xcb hands over replies to be freed here, and a null one, from an error or a
 * broken connection, reads as none or empty.
 */
#include "x11_single_instance.h"

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// A process's name as the kernel keeps it, empty when there is no such process.
std::string processName(const std::string& pid) {
  // A missing file leaves the name empty, and "self" gives this process's own. The kernel cuts
  // long names to 15 bytes, on both sides of the later comparison alike.
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

std::string hostName() {
  std::array<char, 256> name{};
  // The array's last byte is not offered, so the name ends in a NUL even when it is cut.
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// A property's bytes, empty when it is not set or the window is gone.
std::string propertyText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
  // The length counts four-byte units: 64 reads at most 256 bytes, and the rest is left out. An
  // unset property answers with format 0 and so gives an empty text.
  xcb_get_property_reply_t* const reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
  std::string text;
  if (reply != nullptr && reply->format == 8) {
    text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
  }
  std::free(reply);
  return text;
}

}  // namespace

// The first failed test gives the words. The machine is compared before the process id, since a
// number from another host would mean an unrelated process here. The names are compared last
// because ids are reused: with pid 4211 now belonging to bash, the answer is "of process 4211
// (bash)".
std::string whyNotProgramWindow(const NamedWindowFacts& window, const ProcessFacts& process) {
  if (!window.exists) return "not there";
  if (window.windowClass != "banmacro") {
    return window.windowClass.empty() ? "without a class"
                                      : "of class \"" + window.windowClass + "\"";
  }
  if (window.machine.empty()) return "without a machine name";
  if (window.machine != process.hostName) return "of machine \"" + window.machine + "\"";
  if (!window.pid) return "without a process id";
  const std::string pid = std::to_string(*window.pid);
  if (process.windowsName.empty()) return "of process " + pid + ", which is not running";
  if (process.windowsName != process.ownName) {
    return "of process " + pid + " (" + process.windowsName + ")";
  }
  return {};
}

SingleInstance::SingleInstance() {
  int screenNumber = 0;
  connection_ = xcb_connect(nullptr, &screenNumber);
  // Each early return leaves first_ true, so a display that cannot be asked does not stop the
  // program, and ownWindow_ 0, by which publishWindow knows that there is nothing to write on.
  if (xcb_connection_has_error(connection_) != 0) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // With DISPLAY=:0.1 screenNumber is 1, and one step reaches the second screen's root.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return;
  root_ = screens.data->root;

  const xcb_atom_t selection = internAtom(connection_, kSelectionName);
  selection_ = selection;
  windowAtom_ = internAtom(connection_, kWindowProperty);
  if (selection == XCB_ATOM_NONE || windowAtom_ == XCB_ATOM_NONE) return;

  ownWindow_ = xcb_generate_id(connection_);
  // Never mapped: the window is there to own the selection and to carry the property.
  xcb_create_window(connection_, 0, ownWindow_, root_, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Set, then read back: of two starts at the same moment, the one whose
  // request the server handled last owns it, and both see which that is.
  if (selectionOwner(connection_, selection) == XCB_WINDOW_NONE) {
    xcb_set_selection_owner(connection_, ownWindow_, selection, XCB_CURRENT_TIME);
  }
  const xcb_window_t owner = selectionOwner(connection_, selection);
  // No owner even after the attempt means that the claim could not be made, which counts as first
  // too.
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
  // The change is only queued until flushed; unflushed, a later start could wait its whole time
  // for a name.
  xcb_flush(connection_);
}

std::uint32_t SingleInstance::namedWindow() {
  // Zero stands for "no name yet" and keeps answerClaim waiting; a property of another type or
  // format gives it too.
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

NamedWindowFacts SingleInstance::factsOf(std::uint32_t window) {
  NamedWindowFacts facts;
  xcb_get_window_attributes_reply_t* const attributes = xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr);
  facts.exists = attributes != nullptr;
  std::free(attributes);
  if (!facts.exists) return facts;
  // WM_CLASS: the instance and the class, each ended by a NUL.
  const std::string names = propertyText(connection_, window, XCB_ATOM_WM_CLASS);
  // "main\0banmacro\0" gives the class "banmacro". Without a first NUL the class stays empty, and
  // the window is refused as "without a class".
  if (const auto end = names.find('\0'); end != std::string::npos) {
    const std::string rest = names.substr(end + 1);
    facts.windowClass = rest.substr(0, rest.find('\0'));
  }
  facts.machine = propertyText(connection_, window, XCB_ATOM_WM_CLIENT_MACHINE);
  xcb_get_property_reply_t* const pid = xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, internAtom(connection_, "_NET_WM_PID"),
                       XCB_ATOM_CARDINAL, 0, 1),
      nullptr);
  if (pid != nullptr && pid->format == 32 && xcb_get_property_value_length(pid) >= 4) {
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(pid), sizeof value);
    facts.pid = value;
  }
  std::free(pid);
  return facts;
}

SingleInstance::Answer SingleInstance::answerClaim(std::chrono::milliseconds wait) {
  if (first_ || ownerWindow_ == 0) return {Answer::Kind::NotNamed};
  // The first start may not have made its window yet: watch the property.
  const std::uint32_t propertyChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Asked for before the first read, so that a name written just after that read still sends an
  // event to wake the poll.
  xcb_change_window_attributes(connection_, ownerWindow_, XCB_CW_EVENT_MASK, &propertyChanges);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::uint32_t window = namedWindow();
  while (window == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is cut to whole milliseconds, so 0.4 ms counts as 0 and ends the wait.
    if (left.count() <= 0 || xcb_connection_has_error(connection_) != 0) {
      return {Answer::Kind::NotNamed};
    }
    pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
    // The events are thrown away unread, for the property itself is what counts. It is read again
    // after a timeout or an interrupted poll too, and the deadline is tested on the next turn.
    poll(&readable, 1, static_cast<int>(left.count()));
    while (xcb_generic_event_t* const event = xcb_poll_for_event(connection_)) std::free(event);
    window = namedWindow();
  }

  const NamedWindowFacts facts = factsOf(window);
  const ProcessFacts process{hostName(), processName("self"),
                             facts.pid ? processName(std::to_string(*facts.pid)) : std::string()};
  if (std::string why = whyNotProgramWindow(facts, process); !why.empty()) {
    // Not a running program's: the claim is this start's now.
    xcb_set_selection_owner(connection_, ownWindow_, selection_, XCB_CURRENT_TIME);
    // Read back as in the constructor, but here only this start's own window counts: first_ stays
    // false when another client took the selection in between or no reply came.
    xcb_get_selection_owner_reply_t* const owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
    first_ = owner != nullptr && owner->owner == ownWindow_;
    std::free(owner);
    ownerWindow_ = 0;
    return {Answer::Kind::TakenOver, window, std::move(why)};
  }
  return {raise(window) ? Answer::Kind::Raised : Answer::Kind::NotRaised, window};
}

bool SingleInstance::raise(std::uint32_t window) {
  // A window manager brings a window forward when a pager asks it to; with
  // none, the raise does it.
  xcb_client_message_event_t activate{};
  activate.response_type = XCB_CLIENT_MESSAGE;
  activate.format = 32;
  activate.window = window;
  activate.type = internAtom(connection_, "_NET_ACTIVE_WINDOW");
  activate.data.data32[0] = 2;  // the request comes from a pager, on the user's behalf
  activate.data.data32[1] = XCB_CURRENT_TIME;
  // Sent to the root with the substructure masks, which is where a window manager listens for such
  // requests.
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&activate));
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  // Checked: the answer comes once both requests are handled.
  xcb_generic_error_t* const error = xcb_request_check(
      connection_,
      xcb_configure_window_checked(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
  // Only the restacking is checked: an error, as for a window destroyed since factsOf, becomes
  // NotRaised. What a window manager does with the message is not known here.
  const bool raised = error == nullptr;
  std::free(error);
  return raised;
}

}  // namespace desktop
