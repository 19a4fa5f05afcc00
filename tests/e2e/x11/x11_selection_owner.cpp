// x11_selection_owner: a test client that owns the CLIPBOARD selection and
// serves one text, as the program a user copies from would.
//
// Usage: x11_selection_owner FILE [CHUNK]
//   FILE   the text to serve, UTF-8, read whole at start
//   CHUNK  0 or absent: each conversion is one property; above 0: texts longer
//          than CHUNK bytes go by the incremental (INCR) protocol, CHUNK bytes
//          a step
//
// Output, one line each, flushed at once:
//   ready              CLIPBOARD is owned
//   served <bytes>     a conversion to UTF8_STRING has been completely handed over
//
// Answers TARGETS and UTF8_STRING; refuses any other target. Runs until killed.
// Uses the display named by DISPLAY.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

// An incremental transfer under way: the next chunk goes out when the
// requestor has deleted the property holding the previous one.
struct Transfer {
  Window requestor;
  Atom property;
  std::size_t sent;
};

struct Atoms {
  Atom clipboard, targets, utf8, incr;
};

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

void notify(Display* display, const XSelectionRequestEvent& request, Atom property) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = display;
  reply.xselection.requestor = request.requestor;
  reply.xselection.selection = request.selection;
  reply.xselection.target = request.target;
  reply.xselection.property = property;
  reply.xselection.time = request.time;
  XSendEvent(display, request.requestor, False, NoEventMask, &reply);
}

void putText(Display* display, Window window, Atom property, Atom type, const char* data,
             std::size_t size) {
  XChangeProperty(display, window, property, type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data), static_cast<int>(size));
}

// Serves `text` to every requestor, a whole or by increments.
class Server {
 public:
  Server(Display* display, Atoms atoms, std::string text, std::size_t chunk)
      : display_(display), atoms_(atoms), text_(std::move(text)), chunk_(chunk) {}

  void onRequest(const XSelectionRequestEvent& request) {
    // Obsolete clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == atoms_.targets) {
      const Atom offered[] = {atoms_.targets, atoms_.utf8};
      XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      notify(display_, request, property);
    } else if (request.target == atoms_.utf8 && (chunk_ == 0 || text_.size() <= chunk_)) {
      putText(display_, request.requestor, property, atoms_.utf8, text_.data(), text_.size());
      notify(display_, request, property);
      served();
    } else if (request.target == atoms_.utf8) {
      // The requestor's deletions of the property pace the transfer.
      XSelectInput(display_, request.requestor, PropertyChangeMask);
      const long total = static_cast<long>(text_.size());
      XChangeProperty(display_, request.requestor, property, atoms_.incr, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&total), 1);
      transfers_[{request.requestor, property}] = {request.requestor, property, 0};
      notify(display_, request, property);
    } else {
      notify(display_, request, None);
    }
  }

  void onPropertyDeleted(const XPropertyEvent& deleted) {
    const auto found = transfers_.find({deleted.window, deleted.atom});
    if (found == transfers_.end()) return;
    Transfer& transfer = found->second;
    const std::size_t size = std::min(chunk_, text_.size() - transfer.sent);
    // The last step is an empty property: the end of the transfer.
    putText(display_, transfer.requestor, transfer.property, atoms_.utf8,
            text_.data() + transfer.sent, size);
    transfer.sent += size;
    if (size == 0) {
      transfers_.erase(found);
      served();
    }
  }

 private:
  // Said only once the text and its notice have left for the server: a
  // reader of the line may end this program at once.
  void served() const {
    XFlush(display_);
    std::printf("served %zu\n", text_.size());
    std::fflush(stdout);
  }

  Display* display_;
  Atoms atoms_;
  std::string text_;
  std::size_t chunk_;
  std::map<std::pair<Window, Atom>, Transfer> transfers_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: x11_selection_owner FILE [CHUNK]\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t chunk = argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 0;

  const std::unique_ptr<Display, DisplayCloser> connection(XOpenDisplay(nullptr));
  Display* const display = connection.get();
  if (display == nullptr) {
    std::fprintf(stderr, "x11_selection_owner: cannot open display \"%s\"\n",
                 XDisplayName(nullptr));
    return 1;
  }
  const Atoms atoms{
      XInternAtom(display, "CLIPBOARD", False), XInternAtom(display, "TARGETS", False),
      XInternAtom(display, "UTF8_STRING", False), XInternAtom(display, "INCR", False)};
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
  if (XGetSelectionOwner(display, atoms.clipboard) != window) {
    std::fprintf(stderr, "x11_selection_owner: could not take CLIPBOARD\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  Server server(display, atoms, std::move(text), chunk);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == SelectionRequest) {
      server.onRequest(event.xselectionrequest);
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      server.onPropertyDeleted(event.xproperty);
    } else if (event.type == SelectionClear) {
      std::fprintf(stderr, "x11_selection_owner: lost CLIPBOARD\n");
      return 1;
    }
    XFlush(display);
  }
}
