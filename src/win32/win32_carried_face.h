// The face the program carries for its label: a subset of an openly licensed
// CJK font with exactly the label's characters and what the interval box
// shows (tools/make-label-font.py), in the executable's resources. It is
// added for this process alone while this object lives, so that a machine
// with no face for the label still shows its characters.
#pragma once

#include <windows.h>

namespace macro {

class CarriedFace {
 public:
  // The carried face's family name.
  static constexpr wchar_t kFace[] = L"BanMacro Label";

  // Adds the face from `module`'s resources; nothing where it has none.
  explicit CarriedFace(HMODULE module);
  CarriedFace(const CarriedFace&) = delete;
  CarriedFace& operator=(const CarriedFace&) = delete;
  ~CarriedFace();
  [[nodiscard]] bool added() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace macro
