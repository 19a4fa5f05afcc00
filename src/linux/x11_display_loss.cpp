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

namespace desktop {
namespace {

[[noreturn]] void exitForLostDisplay(const char* name) {
  // Qt's thread and the desktop's may both notice; the first one says it.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set()) {
    for (;;) pause();
  }
  std::fprintf(stderr, "banmacro: lost the connection to X display \"%s\"\n",
               name != nullptr ? name : "");
  std::fflush(stderr);
  // No destructors and no atexit handlers: they would talk to the dead server.
  _exit(1);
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

DisplayLossExit::DisplayLossExit() : previousPipeHandler_(std::signal(SIGPIPE, SIG_IGN)) {
  XSetIOErrorHandler(onXlibIoError);
  qInstallMessageHandler(onQtMessage);
}

DisplayLossExit::~DisplayLossExit() {
  qInstallMessageHandler(nullptr);
  XSetIOErrorHandler(nullptr);
  if (previousPipeHandler_ != SIG_ERR) std::signal(SIGPIPE, previousPipeHandler_);
}

}  // namespace desktop
