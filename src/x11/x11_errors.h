// X errors on the program's own connections. Some come of a race no request
// can rule out: a window watched or asked about is destroyed by its client
// between two requests (BadWindow). Those say nothing. Any other is a fault
// of a request of the program's or of the server: one line on standard
// error, once for each kind (the error and the request it answers).
#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>

struct _XDisplay;

namespace desktop {

struct XErrorKind {
  std::uint8_t code = 0;     // X's error code: 3 BadWindow, 2 BadValue, ...
  std::uint8_t request = 0;  // the major opcode of the request it answers
  std::uint16_t minor = 0;   // an extension's request
  friend auto operator<=>(const XErrorKind&, const XErrorKind&) = default;
};

// Whether the error is the race above, not worth a word.
[[nodiscard]] bool isExpected(const XErrorKind& kind);

// Says each unexpected kind once, naming the connection. One thread uses it.
class XErrorLog {
 public:
  explicit XErrorLog(std::string connection) : connection_(std::move(connection)) {}
  // True when the error was said now.
  bool report(const XErrorKind& kind);

 private:
  std::string connection_;
  std::set<XErrorKind> said_;
};

// Xlib hands every error of a display with no handler for its request to
// one handler per process (Qt's plugin puts one that ignores all). While
// this lives, the errors of `display` go to `log`, on whichever thread reads
// them; the others to the handler that was there before. Made and destroyed
// on the main thread; one at a time.
class XlibErrorsTo {
 public:
  XlibErrorsTo(_XDisplay* display, XErrorLog& log);
  ~XlibErrorsTo();
  XlibErrorsTo(const XlibErrorsTo&) = delete;
  XlibErrorsTo& operator=(const XlibErrorsTo&) = delete;
};

}  // namespace desktop
