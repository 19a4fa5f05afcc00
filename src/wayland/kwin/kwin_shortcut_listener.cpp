/*
 * Stays connected to one component's press signal from construction to destruction, and hands each
 * matching action name to the callback.
 */
#include "kwin_shortcut_listener.h"

#include <QDBusConnection>

#include "kglobalaccel_names.h"

namespace desktop {

KwinShortcutListener::KwinShortcutListener(const QString& component, Pressed pressed)
    : component_(component), pressed_(std::move(pressed)) {
  // SLOT finds onPressed by this text at run time, so a change of its parameter types must be made
  // here and in the destructor too.
  QDBusConnection::sessionBus().connect(
      kglobalaccel::kService, kglobalaccel::componentPath(component),
      kglobalaccel::kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
      SLOT(onPressed(QString, QString, qlonglong)));
}

KwinShortcutListener::~KwinShortcutListener() {
  QDBusConnection::sessionBus().disconnect(
      kglobalaccel::kService, kglobalaccel::componentPath(component_),
      kglobalaccel::kComponentInterface, QStringLiteral("globalShortcutPressed"), this,
      SLOT(onPressed(QString, QString, qlonglong)));
}

void KwinShortcutListener::onPressed(const QString& component, const QString& action,
                                     qlonglong /*timestamp*/) {
  // The signal names its component itself; a press of another one is dropped.
  if (component == component_) pressed_(action);
}

}  // namespace desktop
