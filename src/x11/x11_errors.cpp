#include "x11_errors.h"

#include <X11/Xlib.h>

#include <array>
#include <utility>

#include "warning.h"

namespace desktop {
namespace {

constexpr std::uint8_t kBadWindow = 3;

// X's own error codes; an extension's come after them.
constexpr std::array<const char*, 18> kErrorNames{
    "",          "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
    "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
    "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};

std::string nameOf(std::uint8_t code) {
  return code < kErrorNames.size() && code != 0 ? kErrorNames[code]
                                                : "error " + std::to_string(code);
}

// Xlib's handler takes no data of its own: the one display it serves and its
// log are kept here while an XlibErrorsTo lives (made on the main thread,
// read by the handler on the thread that reads the display).
struct XlibRoute {
  Display* display = nullptr;
  XErrorLog* log = nullptr;
  XErrorHandler previous = nullptr;
};
XlibRoute route;

int onXlibError(Display* display, XErrorEvent* error) {
  if (display != route.display || route.log == nullptr) {
    return route.previous != nullptr ? route.previous(display, error) : 0;
  }
  route.log->report({error->error_code, error->request_code, error->minor_code});
  return 0;
}

}  // namespace

bool isExpected(const XErrorKind& kind) { return kind.code == kBadWindow; }

bool XErrorLog::report(const XErrorKind& kind) {
  if (isExpected(kind) || !said_.insert(kind).second) return false;
  warn("an X request failed on " + connection_ + ": " + nameOf(kind.code) + " for request " +
       std::to_string(kind.request) + "." + std::to_string(kind.minor) +
       " (said once; the program goes on)");
  return true;
}

XlibErrorsTo::XlibErrorsTo(_XDisplay* display, XErrorLog& log) {
  route.display = display;
  route.log = &log;
  route.previous = XSetErrorHandler(onXlibError);
}

XlibErrorsTo::~XlibErrorsTo() {
  XSetErrorHandler(route.previous);
  route = {};
}

}  // namespace desktop
