/*
 * Quits the application once the X server reports that the watched window is destroyed. The
 * constructor puts the object among the application's native event filters, which see each raw XCB
 * event before Qt handles it, and the destructor takes it out again.
 */
#include "x11_window_destroyed.h"

#include <xcb/xcb.h>
#include <QCoreApplication>

namespace desktop {

QuitWhenDestroyed::QuitWhenDestroyed(WId window) : window_(window) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

QuitWhenDestroyed::~QuitWhenDestroyed() {
  if (QCoreApplication::instance() != nullptr) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool QuitWhenDestroyed::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* const event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks an event that a client sent with SendEvent, so it is masked off before
  // the type is compared.
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  // Qt selects the structure events of its top-level windows: this one's
  // own destruction comes to it.
  const auto* const destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  if (destroyed->window == static_cast<xcb_window_t>(window_)) QCoreApplication::quit();
  return false;
}

}  // namespace desktop
