// Whether a menu is open, from what the server reports: a popup that takes
// the keyboard shows as a client's grab in focus events; one that takes no
// grab as an override-redirect window mapped after the click. No X requests
// here: the pacer hands the events' fields over.
#pragma once

#include <cstdint>

namespace desktop {

// Whether a focus event in grab mode is a client's grab (a popup's) rather
// than the root's own (a hotkey's passive grab, this program's or
// another's). `in`: FocusIn, else FocusOut; `onRoot`: the root heard it.
[[nodiscard]] bool isClientGrab(std::uint8_t detail, bool in, bool onRoot);

class MenuState {
 public:
  // A client's grab took the keyboard.
  void grabbed() {
    seen_ = true;
    kind_ = Kind::Grabbed;
  }
  // An override-redirect window was mapped after the click: a menu, unless
  // one is open already.
  void popupMapped(std::uint32_t window) {
    seen_ = true;
    if (kind_ != Kind::Closed) return;
    kind_ = Kind::Popup;
    popup_ = window;
  }
  // The focus came back from a grab; true when that closed the menu.
  bool ungrabbed() { return kind_ == Kind::Grabbed && close(); }
  // A window was unmapped or destroyed; true when it was the menu's popup.
  bool windowGone(std::uint32_t window) {
    return kind_ == Kind::Popup && window == popup_ && close();
  }

  [[nodiscard]] bool open() const { return kind_ != Kind::Closed; }
  // Whether a menu opened since this state was made (at the gesture's click).
  [[nodiscard]] bool seen() const { return seen_; }

 private:
  enum class Kind { Closed, Grabbed, Popup };

  bool close() {
    kind_ = Kind::Closed;
    popup_ = 0;
    return true;
  }

  Kind kind_ = Kind::Closed;
  std::uint32_t popup_ = 0;  // the override-redirect window of a menu that takes no grab
  bool seen_ = false;
};

}  // namespace desktop
