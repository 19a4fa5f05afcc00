// Where the running program takes the hotkeys that GNOME's custom shortcuts
// pass on, on the session bus: `banmacro --hotkey F5` calls Press("F5").
#pragma once

#include <QString>

namespace desktop::gnome {

inline const QString kHotkeyService = QStringLiteral("org.banmacro.Hotkeys");
inline const QString kHotkeyPath = QStringLiteral("/org/banmacro/Hotkeys");
inline const QString kHotkeyInterface = QStringLiteral("org.banmacro.Hotkeys");
inline const QString kPressMethod = QStringLiteral("Press");

}  // namespace desktop::gnome
