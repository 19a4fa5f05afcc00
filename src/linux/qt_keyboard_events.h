// What the window's toolkit is told of the keyboard.
#pragma once

namespace macro {

// Qt follows the keyboard's state through XKB state notices and asks for
// every kind, a pointer button's press and release among them, though it
// reads only the modifiers and the group from them: each of the gesture's
// clicks would wake the window's thread four times. Once the application
// exists, the window's connection stops asking for the buttons' changes.
void skipPointerButtonStateNotices();

}  // namespace macro
