#include "menu_state.h"

#include <xcb/xproto.h>

namespace desktop {

// A grab's focus events tell whose it is. The root's own moves the focus up
// to the root: the focus window and its ancestors see it with Ancestor and
// Virtual, the root as the window taking it. A grab on a client's window
// moves the focus across to it, or below the root from PointerRoot. With
// the focus following the pointer, the windows under the pointer see either
// kind with Pointer: those say nothing.
bool isClientGrab(std::uint8_t detail, bool in, bool onRoot) {
  if (!in)
    return detail == XCB_NOTIFY_DETAIL_NONLINEAR || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL;
  if (onRoot) {
    return detail == XCB_NOTIFY_DETAIL_VIRTUAL || detail == XCB_NOTIFY_DETAIL_NONLINEAR_VIRTUAL;
  }
  return detail != XCB_NOTIFY_DETAIL_POINTER && detail != XCB_NOTIFY_DETAIL_POINTER_ROOT &&
         detail != XCB_NOTIFY_DETAIL_NONE;
}

}  // namespace desktop
