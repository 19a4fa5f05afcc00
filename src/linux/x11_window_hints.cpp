/*
 * Talks to the window manager over Qt's own X connection: it writes properties on a window, asks
 * for the frame the manager will draw, and follows later changes of that frame. With no X11
 * connection the functions return without effect and the watcher passes every event on. Both the
 * request and the watcher read the frame through frameExtents; the request polls for it, while the
 * watcher reads it when a property event names it.
 */
#include "x11_window_hints.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

namespace desktop {
namespace {

// XCB allocates replies with malloc and leaves them to the caller, so they are released with free
// and not with delete.
struct FreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

xcb_connection_t* qtConnection() {
  // The native interface is null when Qt runs on another platform plugin, such as Wayland's; each
  // caller tests for the null connection.
  const auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
  // The 0 asks the server to create an atom it does not know yet, so None comes back only when the
  // request itself fails. Each call waits for one round trip.
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr));
  return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

PropertyReply getProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                          xcb_atom_t type, std::uint32_t longs) {
  // The first 0 leaves the property in place after the read. The length counts 32-bit units: 4
  // reads at most 16 bytes, and a longer value is cut there.
  return PropertyReply(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, property, type, 0, longs), nullptr));
}

// The 32-bit items of a property, empty when it is missing or of another form.
template <typename T>
std::span<const T> items(const PropertyReply& reply) {
  // The span points into the reply, which must outlive it. XCB gives the value's length in bytes:
  // 16 bytes of 32-bit items make a span of 4.
  if (reply == nullptr || reply->format != 32) return {};
  return {static_cast<const T*>(xcb_get_property_value(reply.get())),
          static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(T)};
}

xcb_window_t rootOf(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// An EWMH window manager runs and says it supports `feature`.
bool managerSupports(xcb_connection_t* connection, xcb_atom_t feature) {
  const xcb_window_t root = rootOf(connection);
  const PropertyReply check = getProperty(
      connection, root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1);
  if (items<xcb_window_t>(check).empty()) return false;
  // At most 4096 atoms are read; a feature listed beyond them counts as not supported.
  const PropertyReply supported =
      getProperty(connection, root, internAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  for (const xcb_atom_t atom : items<xcb_atom_t>(supported)) {
    if (atom == feature) return true;
  }
  return false;
}

// The frame as the manager announced it; nothing when it has not.
std::optional<QMargins> frameExtents(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property) {
  const PropertyReply reply = getProperty(connection, window, property, XCB_ATOM_CARDINAL, 4);
  const std::span<const std::uint32_t> edges = items<std::uint32_t>(reply);
  // A property of another type comes back without a value, so it ends here as a missing one does.
  // QMargins takes left, top, right, bottom, hence the crossed indices below: edges 1, 2, 30, 4
  // become QMargins(1, 30, 2, 4).
  if (edges.size() != 4) return std::nullopt;
  // left, right, top, bottom
  return QMargins(static_cast<int>(edges[0]), static_cast<int>(edges[2]),
                  static_cast<int>(edges[1]), static_cast<int>(edges[3]));
}

}  // namespace

void setMoveAndCloseOnly(WId window) {
  xcb_connection_t* const connection = qtConnection();
  if (connection == nullptr) return;
  // The Motif hints: flags, functions, decorations, input mode, status.
  constexpr std::uint32_t kFunctions = 1U << 0;
  constexpr std::uint32_t kDecorations = 1U << 1;
  constexpr std::uint32_t kFunctionMove = 1U << 2;
  constexpr std::uint32_t kFunctionClose = 1U << 5;
  constexpr std::uint32_t kDecorBorder = 1U << 1;
  constexpr std::uint32_t kDecorTitle = 1U << 3;
  constexpr std::uint32_t kDecorMenu = 1U << 4;
  // The first word says which of the next two are to be read: 1 | 2 = 3. The functions are then 4
  // | 32 = 36 and the decorations 2 | 8 | 16 = 26.
  const std::array<std::uint32_t, 5> hints{kFunctions | kDecorations,
                                           kFunctionMove | kFunctionClose,
                                           kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  const xcb_atom_t motif = internAtom(connection, "_MOTIF_WM_HINTS");
  // The property's type is the same atom as its name. The length counts 32-bit items, 5 here, not
  // bytes.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window), motif,
                      motif, 32, hints.size(), hints.data());
  // A property change has no reply to wait for, so without the flush it could stay in XCB's
  // buffer.
  xcb_flush(connection);
}

void clearTitle(WId window) {
  xcb_connection_t* const connection = qtConnection();
  if (connection == nullptr) return;
  const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
  for (const std::string_view property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
    // The property is left present with a value of zero bytes, not deleted.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        internAtom(connection, property), utf8, 8, 0, nullptr);
  }
  xcb_flush(connection);
}

QMargins requestFrameExtents(WId window, std::chrono::milliseconds timeout) {
  xcb_connection_t* const connection = qtConnection();
  if (connection == nullptr) return {};
  const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  // Without a manager that knows the request nothing would answer, and the loop below would use up
  // the whole timeout.
  if (!managerSupports(connection, request)) return {};

  const auto target = static_cast<xcb_window_t>(window);
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = target;
  message.type = request;
  // The event goes to the root window with the substructure masks, which is where a window manager
  // listens; message.window tells it which client is meant.
  xcb_send_event(connection, 0, rootOf(connection),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);

  // The answer is a property on the window. Qt reads this connection's
  // events, so the property is polled rather than waited for.
  const xcb_atom_t extents = internAtom(connection, "_NET_FRAME_EXTENTS");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The property is read before the clock is, so even a zero timeout gets one look, and a frame
  // already announced is returned at once. The calling thread is blocked meanwhile, and the last
  // sleep may run slightly past the deadline.
  do {
    if (const auto frame = frameExtents(connection, target, extents)) return *frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return {};
}

FrameExtentsWatcher::FrameExtentsWatcher(WId window, std::function<void(const QMargins&)> changed)
    : window_(window), atom_(XCB_ATOM_NONE), changed_(std::move(changed)) {
  // If this leaves the atom at None, the filter ignores every event.
  if (xcb_connection_t* const connection = qtConnection()) {
    atom_ = internAtom(connection, "_NET_FRAME_EXTENTS");
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameExtentsWatcher::~FrameExtentsWatcher() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool FrameExtentsWatcher::nativeEventFilter(const QByteArray& eventType, void* message,
                                            qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t" || atom_ == XCB_ATOM_NONE) return false;
  const auto* const event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* const notify = static_cast<const xcb_property_notify_event_t*>(message);
  // A deleted property also raises this event, but carries no frame to hand on.
  if (notify->window != static_cast<xcb_window_t>(window_) || notify->atom != atom_ ||
      notify->state != XCB_PROPERTY_NEW_VALUE) {
    return false;
  }
  // The event says only that the property changed, so its value is fetched now. Two quick changes
  // may therefore both hand over the newer frame, and a property gone or malformed by then hands
  // over nothing.
  if (xcb_connection_t* const connection = qtConnection()) {
    if (const auto frame = frameExtents(connection, notify->window, atom_)) changed_(*frame);
  }
  return false;  // Qt reads it too
}

}  // namespace desktop
