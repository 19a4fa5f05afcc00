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
#include <vector>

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

DisplayLossAtStart::DisplayLossAtStart(bool waylandSession) {
  compositorsDisplay = waylandSession;
  XSetIOErrorHandler(onXlibIoError);
  qInstallMessageHandler(onQtStartMessage);
}

DisplayLossAtStart::~DisplayLossAtStart() {
  qInstallMessageHandler(nullptr);
  writeHeldStartLines();
}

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
