/*
 * Numbers the hotkeys and routes their events: registration hands out ids in sequence and stores
 * one receiver, to which delivery passes ids from the issued range.
 */
#include "desktop_services.h"

namespace desktop {

ModifierFlags translateModifierCode(ModifierCode code) {
  ModifierFlags flags = 0;
  switch (code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      // The code's bits differ from the flags' bits: 5 (Ctrl + Alt) becomes 0x2 | 0x1 = 0x3.
      if (code & 1) flags |= kModControl;
      if (code & 2) flags |= kModShift;
      if (code & 4) flags |= kModAlt;
      return flags;
    default:
      return static_cast<ModifierFlags>(code);
  }
}

HotkeyId DesktopServices::registerHotkey(NativeHandle ownerWindow, FeedbackTarget& receiverLabel,
                                         ModifierCode modifierCode, VirtualKey virtualKey) {
  const HotkeyId id = nextId_++;
  receiver_ = &receiverLabel;
  return grabHotkey(ownerWindow, id, translateModifierCode(modifierCode), virtualKey) ? id : 0;
}

void DesktopServices::deliverHotkey(HotkeyId id) {
  if (receiver_ != nullptr && id >= kFirstHotkeyId && id < nextId_) {
    receiver_->raiseFeedback(id, 0);
  }
}

}  // namespace desktop
