// Where KDE's global shortcuts are served on the session bus.
#pragma once

#include <QString>

namespace desktop::kglobalaccel {

inline const QString kService = QStringLiteral("org.kde.kglobalaccel");
inline const QString kPath = QStringLiteral("/kglobalaccel");
inline const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
inline const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

// The object a component's signals come from; the component's name is a
// plain word here.
inline QString componentPath(const QString& component) {
  return QStringLiteral("/component/") + component;
}

// setShortcut's flags: the action is there to be pressed, and these keys
// are the ones, whatever was saved for it.
inline constexpr unsigned kSetPresent = 2;
inline constexpr unsigned kNoAutoloading = 4;

}  // namespace desktop::kglobalaccel
