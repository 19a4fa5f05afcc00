#include "x11_display_loss.h"

// Qt first: Xlib's headers define macros that clash with names in Qt's.
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <X11/Xlib.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "session_loss.h"

namespace desktop {
namespace {

// Set while a DisplayLossExit lives: the X display is the Wayland
// compositor's XWayland, which ends with the compositor.
std::atomic<bool> compositorsDisplay{false};

[[noreturn]] void exitForLostDisplay(const char* name) {
  if (compositorsDisplay) exitForLostSession(kLostCompositor);
  exitForLostSession(std::string("lost the connection to X display \"") +
                     (name != nullptr ? name : "") + "\"");
}

// Xlib calls this for whichever of the process's displays broke; it must not return.
int onXlibIoError(Display* display) { exitForLostDisplay(XDisplayString(display)); }

// Qt's xcb platform says that its connection broke with a warning, then calls
// exit(). Any message while the connection is broken ends the program here.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const auto* const x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 != nullptr && xcb_connection_has_error(x11->connection()) != 0) {
    exitForLostDisplay(x11->display() != nullptr ? XDisplayString(x11->display()) : nullptr);
  }
  // Otherwise as Qt's own handler writes it to a terminal; Qt aborts after a fatal one.
  const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
  std::fprintf(stderr, "%s\n", line.constData());
}

}  // namespace

DisplayLossExit::DisplayLossExit(bool waylandSession)
    : previousPipeHandler_(std::signal(SIGPIPE, SIG_IGN)) {
  compositorsDisplay = waylandSession;
  XSetIOErrorHandler(onXlibIoError);
  qInstallMessageHandler(onQtMessage);
}

DisplayLossExit::~DisplayLossExit() {
  compositorsDisplay = false;
  qInstallMessageHandler(nullptr);
  XSetIOErrorHandler(nullptr);
  if (previousPipeHandler_ != SIG_ERR) std::signal(SIGPIPE, previousPipeHandler_);
}

}  // namespace desktop
