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
#include <vector>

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

// What Qt said during the start, while DisplayLossAtStart lives (the main
// thread alone touches it then): Qt's message handler takes no context.
std::vector<QByteArray>& heldStartLines() {
  static std::vector<QByteArray> lines;
  return lines;
}

void writeHeldStartLines() {
  for (const QByteArray& line : heldStartLines()) std::fprintf(stderr, "%s\n", line.constData());
  heldStartLines().clear();
}

// Whether the display cannot be reached now: it was there a moment ago (the
// program connected first), so it is lost.
bool displayGone() {
  xcb_connection_t* const probe = xcb_connect(nullptr, nullptr);
  const bool gone = xcb_connection_has_error(probe) != 0;
  xcb_disconnect(probe);
  return gone;
}

// Qt complains of a display that is going (a keymap it cannot read, a
// connection it cannot make), then may abort. A server that is shutting down
// may still take a connection for a moment: before Qt aborts, the display is
// given that moment to be gone.
void onQtStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  constexpr int kFatalGraceSteps = 20;  // of 25 ms
  const int steps = type == QtFatalMsg ? kFatalGraceSteps : 0;
  for (int step = 0;; ++step) {
    if (displayGone()) exitForLostDisplay(XDisplayName(nullptr));
    if (step >= steps) break;
    usleep(25'000);
  }
  heldStartLines().push_back(qFormatLogMessage(type, context, message).toLocal8Bit());
  if (type == QtFatalMsg) writeHeldStartLines();  // Qt aborts next
}

}  // namespace

DisplayLossAtStart::DisplayLossAtStart() {
  XSetIOErrorHandler(onXlibIoError);
  qInstallMessageHandler(onQtStartMessage);
}

DisplayLossAtStart::~DisplayLossAtStart() {
  qInstallMessageHandler(nullptr);
  writeHeldStartLines();
}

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
