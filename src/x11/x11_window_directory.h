// The windows the gesture pacer knows of, on its connection: the client
// window each top-level holds (a window manager's frame holds it inside),
// what that client is, and the windows watched below the top-levels. A
// top-level's client is found once, with round trips, and forgotten as the
// server reports windows going, coming or moving to another frame.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace desktop {

struct WindowAtoms {
  std::uint32_t wmState = 0, wmProtocols = 0, ping = 0;
  std::uint32_t netActiveWindow = 0;
};

class WindowDirectory {
 public:
  struct Client {
    std::uint32_t window = 0;
    bool answersPings = false;
    std::string application;  // its WM_CLASS, or its id where it has none
    bool javaAwt = false;     // a window of Java's AWT, by its WM_CLASS
  };

  WindowDirectory(xcb_connection_t* connection, std::uint32_t root, WindowAtoms atoms)
      : c_(connection), root_(root), atoms_(atoms) {}

  // The client a top-level holds; an empty one for no window (0).
  const Client& clientOf(std::uint32_t topLevel);
  // Whether clientOf(topLevel) answers without a round trip.
  [[nodiscard]] bool knows(std::uint32_t topLevel) const { return clients_.contains(topLevel); }
  // The top-level holding `window`, 0 when none is found.
  [[nodiscard]] std::uint32_t topLevelOf(std::uint32_t window);
  // The client window a frame was reported to take in, else the window itself.
  [[nodiscard]] std::uint32_t clientWindowIn(std::uint32_t topLevel) const;

  // Focus changes on a top-level (each one is watched from its creation).
  void watchTopLevel(std::uint32_t window);
  // Focus changes on a window below the top-levels, once.
  void watchInner(std::uint32_t window);
  [[nodiscard]] std::size_t innerWindowsWatched() const { return innerWindows_.size(); }

  // What the root's substructure events report.
  void created(std::uint32_t topLevel);
  void destroyed(std::uint32_t window);
  void reparented(std::uint32_t window, std::uint32_t parent);

 private:
  xcb_connection_t* c_;
  std::uint32_t root_;
  WindowAtoms atoms_;
  std::unordered_map<std::uint32_t, std::uint32_t> frameClients_;  // frame -> client, as reparented
  std::unordered_map<std::uint32_t, Client> clients_;              // top-level -> its client
  std::unordered_set<std::uint32_t> innerWindows_;                 // watched below the top-levels
};

}  // namespace desktop
