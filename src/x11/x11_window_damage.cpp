#include "x11_window_damage.h"

#include <xcb/damage.h>

#include <utility>

namespace desktop {

std::optional<WindowDamage> WindowDamage::watch(xcb_connection_t* connection,
                                                std::uint32_t window) {
  const xcb_query_extension_reply_t* const extension =
      xcb_get_extension_data(connection, &xcb_damage_id);
  if (extension == nullptr || !extension->present) return std::nullopt;
  // A client names the version it speaks before its first request; the
  // server handles the requests in order, so the reply need not be awaited.
  xcb_discard_reply(connection, xcb_damage_query_version(connection, 1, 1).sequence);
  const std::uint32_t damage = xcb_generate_id(connection);
  xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
  return WindowDamage(connection, damage, extension->first_event);
}

WindowDamage::~WindowDamage() {
  if (damage_ != 0) xcb_damage_destroy(c_, damage_);
}

WindowDamage::WindowDamage(WindowDamage&& other) noexcept
    : c_(other.c_), damage_(std::exchange(other.damage_, 0)), firstEvent_(other.firstEvent_) {}

bool WindowDamage::reports(const xcb_generic_event_t& event) const {
  if ((event.response_type & 0x7f) != firstEvent_ + XCB_DAMAGE_NOTIFY) return false;
  return reinterpret_cast<const xcb_damage_notify_event_t&>(event).damage == damage_;
}

}  // namespace desktop
