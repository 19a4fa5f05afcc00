// Hears kglobalaccel's globalShortcutPressed for one component on the
// session bus. A QObject of the main thread: Qt's loop delivers the signal.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <utility>

namespace desktop {

class KwinShortcutListener : public QObject {
  Q_OBJECT

 public:
  using Pressed = std::function<void(const QString& action)>;
  KwinShortcutListener(const QString& component, Pressed pressed);
  ~KwinShortcutListener() override;
  KwinShortcutListener(const KwinShortcutListener&) = delete;
  KwinShortcutListener& operator=(const KwinShortcutListener&) = delete;

 private slots:
  void onPressed(const QString& component, const QString& action, qlonglong timestamp);

 private:
  QString component_;
  Pressed pressed_;
};

}  // namespace desktop
