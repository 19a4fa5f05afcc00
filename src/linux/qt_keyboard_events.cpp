#include "qt_keyboard_events.h"

#include <QGuiApplication>

// xkb.h names a field `explicit`, which C++ keeps for itself.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace macro {

void skipPointerButtonStateNotices() {
  auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_connection_t* const connection = x11->connection();
  // Only the pointer buttons' detail changes; the rest of Qt's selection stays.
  xcb_xkb_select_events_details_t details{};
  details.affectState = XCB_XKB_STATE_PART_POINTER_BUTTONS;
  details.stateDetails = 0;
  xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0,
                            0, 0, 0, &details);
  xcb_flush(connection);
}

}  // namespace macro
