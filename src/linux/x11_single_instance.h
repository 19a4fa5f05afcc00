// One program per X display. The first start owns a selection on the display
// and names its window on the selection's owner window; a later start finds
// that owner and, when the named window is a live window of this program on
// this machine, brings it to the front and leaves. Any other client's claim
// is taken over.
//
// Threads: the main thread only; it raises nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace desktop {

// What the X server says of the window a claim names.
struct NamedWindowFacts {
  bool exists = false;
  std::string windowClass;           // WM_CLASS's class part
  std::string machine;               // WM_CLIENT_MACHINE
  std::optional<std::uint32_t> pid;  // _NET_WM_PID
};

// What this machine says of that window's process: its name (as
// /proc/PID/comm has it), empty when there is no such process.
struct ProcessFacts {
  std::string hostName;     // this machine's
  std::string ownName;      // this process's name
  std::string windowsName;  // the named window's process's name
};

// Why the window is not a live window of this program on this machine, in a
// few words that follow "the window is"; empty when it is one.
[[nodiscard]] std::string whyNotProgramWindow(const NamedWindowFacts& window,
                                              const ProcessFacts& process);

class SingleInstance {
 public:
  // Connects to the display named by DISPLAY on a connection of its own,
  // which holds the claim for as long as this object lives.
  SingleInstance();
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other start of the program holds this display (also when
  // the claim cannot be made: nothing is then in the way).
  [[nodiscard]] bool first() const { return first_; }

  // The first start: names the program's window for later starts.
  void publishWindow(std::uint32_t window);

  // What a later start did about the claim.
  struct Answer {
    enum class Kind {
      Raised,     // the running program's window is brought to the front
      NotNamed,   // no window was named in time
      NotRaised,  // the window went before it could be raised
      TakenOver,  // the window is not this program's: this start is now the first
    } kind;
    std::uint32_t window = 0;
    std::string why = {};  // TakenOver: whyNotProgramWindow's words
  };
  // A later start: waits up to `wait` for the running program's window to be
  // named, then raises it, or takes the claim over.
  [[nodiscard]] Answer answerClaim(std::chrono::milliseconds wait);

 private:
  [[nodiscard]] std::uint32_t namedWindow();
  [[nodiscard]] NamedWindowFacts factsOf(std::uint32_t window);
  [[nodiscard]] bool raise(std::uint32_t window);

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t ownWindow_ = 0;    // the selection's owner when this start is the first
  std::uint32_t ownerWindow_ = 0;  // the first start's owner window, seen from a later one
  std::uint32_t windowAtom_ = 0;
  std::uint32_t selection_ = 0;
  bool first_ = true;
};

}  // namespace desktop
