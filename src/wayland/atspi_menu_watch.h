// Tells when an application's popup menu shows and goes, as the
// accessibility bus (AT-SPI 2) reports it, for a desktop whose compositor
// shows no popups to clients. Applications put their accessible objects on
// that bus when the user's session has it on (org.a11y.Status IsEnabled);
// this watch reads it only then, and never turns it on: that would change
// every application of the session. Which toolkits tell what is in
// atspi_menu_tracker.h.
//
// Threads: a QObject of Qt's thread, whose loop delivers the bus's signals
// and answers; the sightings are told on that thread.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "atspi_menu_tracker.h"
#include "window_sighting.h"

class QDBusMessage;

namespace desktop {

class AtspiMenuWatch : public QObject {
  Q_OBJECT

 public:
  // A menu shown or gone: the sighting's application is the name the
  // application gives itself on the bus; pid its process (0: unknown).
  using OnSighting = std::function<void(const WindowSighting& sighting, std::int64_t pid)>;
  explicit AtspiMenuWatch(OnSighting onSighting);
  // Leaves the accessibility bus, which drops what the watch asked for.
  ~AtspiMenuWatch() override;
  AtspiMenuWatch(const AtspiMenuWatch&) = delete;
  AtspiMenuWatch& operator=(const AtspiMenuWatch&) = delete;

  // Joins the accessibility bus and asks applications for their menus'
  // events; false, and why in `why`, when the session has no such bus or
  // has it off.
  [[nodiscard]] bool start(std::string& why);

 private slots:
  void onEvent(const QDBusMessage& message);
  void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

 private:
  using Clock = std::chrono::steady_clock;
  // What an application says of itself, asked once.
  struct Application {
    std::string name;
    std::int64_t pid = 0;
    int unanswered = 0;
  };
  // An event in the order it came, held until what it means is known.
  struct Event {
    atspi::ObjectRef object;
    atspi::Change change = atspi::Change::Hidden;
    Clock::time_point at;
    bool roleKnown = true;
    std::uint32_t role = 0;
  };

  void askApplication(const QString& service);
  void askRole(const std::shared_ptr<Event>& event);
  // Tells what the events at the front mean, as far as they are answered.
  void deliver();

  OnSighting onSighting_;
  QString connectionName_;
  std::optional<QDBusConnection> bus_;
  atspi::MenuTracker tracker_;
  std::map<std::string, Application> applications_;
  std::deque<std::shared_ptr<Event>> events_;
};

}  // namespace desktop
