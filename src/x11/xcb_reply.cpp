/*
 * Two blocking requests whose errors are dropped, a failed one leaving a null reply.
 */
#include "xcb_reply.h"

#include <cstring>

namespace desktop {

std::uint32_t internAtom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

void sync(xcb_connection_t* c) {
  // Requests are handled in order, so this reply proves the earlier ones done.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace desktop
