/*
 * Turns accessibility signals into menu sightings, in the order the signals came. start() finds
 * the accessibility bus through the session bus, subscribes, and registers the wanted events with
 * blocking calls. After that nothing blocks: onEvent() queues each relevant signal and asks for
 * what is missing, the object's role and the sender's name and process, and each answer calls
 * deliver(). That empties the queue from the front up to the first event still lacking an answer,
 * passing events through the menu tracker. An application that leaves the bus takes its queued
 * events and cached details with it.
 */
#include "atspi_menu_watch.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QStringList>
#include <QVariant>

namespace desktop {
namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kBusDaemon = QStringLiteral("org.freedesktop.DBus");
constexpr int kStartTimeoutMs = 5000;
// An application busy for longer has its event taken for no menu's.
constexpr int kAnswerTimeoutMs = 500;

// The events applications send only when someone asked for them.
const char* const kEvents[] = {"window:create", "window:destroy", "object:state-changed:showing"};

QDBusMessage a11yBusCall(const QString& interface, const QString& method,
                         const QList<QVariant>& arguments = {}) {
  // Goes over the session bus, not the accessibility bus, and blocks the calling thread for up to
  // 5000 ms; a failure or timeout comes back as an error message.
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kStartTimeoutMs);
}

QVariant firstArgument(const QDBusMessage& reply) {
  // An invalid QVariant stands for a failed or empty reply; it converts to false or to an empty
  // string, so start() needs no separate check for it.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().first();
}

}  // namespace

AtspiMenuWatch::AtspiMenuWatch(OnSighting onSighting)
    : onSighting_(std::move(onSighting)),
      // One watch a program: the name is its connection's in QtDBus.
      connectionName_(QStringLiteral("banmacro-accessibility")) {}

AtspiMenuWatch::~AtspiMenuWatch() {
  if (bus_) {
    // QtDBus keeps a named connection open while a QDBusConnection object still refers to it, so
    // the watch's own reference goes first.
    bus_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
  }
}

bool AtspiMenuWatch::start(std::string& why) {
  if (!QDBusConnection::sessionBus().isConnected()) {
    why = "no session bus";
    return false;
  }
  const QDBusMessage enabled =
      a11yBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
  if (enabled.type() != QDBusMessage::ReplyMessage) {
    why = "the session has no accessibility bus (at-spi2-core)";
    return false;
  }
  // The Get method of D-Bus properties wraps its value in a variant, hence the two steps to reach
  // the boolean.
  if (!firstArgument(enabled).value<QDBusVariant>().variant().toBool()) {
    why = "the accessibility bus is off in this session (org.a11y.Status IsEnabled)";
    return false;
  }
  const QString address =
      firstArgument(a11yBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")))
          .toString();
  if (address.isEmpty()) {
    why = "the accessibility bus does not say its address";
    return false;
  }
  bus_ = QDBusConnection::connectToBus(address, connectionName_);
  if (!bus_->isConnected()) {
    why = "the accessibility bus cannot be joined: " + bus_->lastError().message().toStdString();
    return false;
  }
  const QString window = QStringLiteral("org.a11y.atspi.Event.Window");
  const QString object = QStringLiteral("org.a11y.atspi.Event.Object");
  // The empty service and path match every sender and object. The slots are connected before any
  // event is registered, so that signals applications start to send on that request already have a
  // receiver.
  const bool connected =
      bus_->connect({}, {}, window, QStringLiteral("Create"), this, SLOT(onEvent(QDBusMessage))) &&
      bus_->connect({}, {}, window, QStringLiteral("Destroy"), this, SLOT(onEvent(QDBusMessage))) &&
      bus_->connect({}, {}, object, QStringLiteral("StateChanged"), this,
                    SLOT(onEvent(QDBusMessage))) &&
      bus_->connect(kBusDaemon, QStringLiteral("/org/freedesktop/DBus"), kBusDaemon,
                    QStringLiteral("NameOwnerChanged"), this,
                    SLOT(onNameOwnerChanged(QString, QString, QString)));
  if (!connected) {
    why = "the accessibility bus does not deliver its events";
    return false;
  }
  for (const char* event : kEvents) {
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    // at-spi2-core 2.46 takes properties to send along and an application
    // to ask; earlier ones, the event alone.
    request.setArguments({QString::fromLatin1(event), QStringList(), QString()});
    QDBusMessage reply = bus_->call(request, QDBus::Block, kStartTimeoutMs);
    // A timeout counts as an error too, so one event can hold start() for two waits of 5000 ms, 10
    // seconds in all.
    if (reply.type() == QDBusMessage::ErrorMessage) {
      request.setArguments({QString::fromLatin1(event)});
      reply = bus_->call(request, QDBus::Block, kStartTimeoutMs);
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
      why = "the accessibility bus's registry refuses " + std::string(event) + ": " +
            reply.errorMessage().toStdString();
      return false;
    }
  }
  return true;
}

void AtspiMenuWatch::onEvent(const QDBusMessage& message) {
  // Taken before any question is asked: the sighting must carry the time the signal was handled,
  // not that of the last answer, which may come hundreds of milliseconds later.
  const auto at = Clock::now();
  const QList<QVariant> arguments = message.arguments();
  if (arguments.size() < 2) return;
  const auto change =
      atspi::changeOf(message.interface().toStdString(), message.member().toStdString(),
                      arguments.at(0).toString().toStdString(), arguments.at(1).toInt());
  if (!change) return;
  auto event = std::make_shared<Event>();
  event->object = {message.service().toStdString(), message.path().toStdString()};
  event->change = *change;
  event->at = at;
  // The entry made by the first event stops later ones from asking again, even while the answers
  // are still on their way.
  if (!applications_.contains(event->object.application)) askApplication(message.service());
  // Queued before the role is asked or deliver() runs, also when the event needs no role: it may
  // have to wait behind an earlier one.
  events_.push_back(event);
  if (atspi::MenuTracker::needsRole(*change)) {
    askRole(event);
  } else {
    deliver();
  }
}

void AtspiMenuWatch::askApplication(const QString& service) {
  const std::string key = service.toStdString();
  // One for the name and one for the process id. Each answer, failed ones included, takes one off,
  // in either order; at 0 the application no longer holds up deliver(). A failed answer leaves the
  // name empty or the pid 0.
  applications_[key].unanswered = 2;
  // Captures the key rather than a reference to the entry, which onNameOwnerChanged() may erase
  // before the answer comes.
  const auto answered = [this, key](const std::function<void(Application&)>& fill) {
    const auto found = applications_.find(key);
    if (found == applications_.end()) return;  // it left meanwhile
    fill(found->second);
    --found->second.unanswered;
    deliver();
  };

  QDBusMessage name = QDBusMessage::createMethodCall(
      service, kRootPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  name.setArguments({kAccessible, QStringLiteral("Name")});
  auto* nameWatcher = new QDBusPendingCallWatcher(bus_->asyncCall(name, kAnswerTimeoutMs), this);
  connect(nameWatcher, &QDBusPendingCallWatcher::finished, this,
          [answered](QDBusPendingCallWatcher* watcher) {
            const QDBusPendingReply<QDBusVariant> reply = *watcher;
            answered([&reply](Application& application) {
              if (reply.isValid())
                application.name = reply.value().variant().toString().toStdString();
            });
            watcher->deleteLater();
          });

  // The bus daemon is asked, not the application, so this answer does not depend on the
  // application being responsive.
  QDBusMessage pid =
      QDBusMessage::createMethodCall(kBusDaemon, QStringLiteral("/org/freedesktop/DBus"),
                                     kBusDaemon, QStringLiteral("GetConnectionUnixProcessID"));
  pid.setArguments({service});
  auto* pidWatcher = new QDBusPendingCallWatcher(bus_->asyncCall(pid, kAnswerTimeoutMs), this);
  connect(pidWatcher, &QDBusPendingCallWatcher::finished, this,
          [answered](QDBusPendingCallWatcher* watcher) {
            const QDBusPendingReply<std::uint32_t> reply = *watcher;
            answered([&reply](Application& application) {
              if (reply.isValid()) application.pid = reply.value();
            });
            watcher->deleteLater();
          });
}

void AtspiMenuWatch::askRole(const std::shared_ptr<Event>& event) {
  // Events start with the role taken as known, so only those asked about here wait for it.
  event->roleKnown = false;
  const QDBusMessage role = QDBusMessage::createMethodCall(
      QString::fromStdString(event->object.application), QString::fromStdString(event->object.path),
      kAccessible, QStringLiteral("GetRole"));
  auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(role, kAnswerTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, event](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<std::uint32_t> reply = *finished;
            // Role 0 matches neither menu role, so an unanswered question ends as no sighting
            // instead of blocking the queue.
            event->role = reply.isValid() ? reply.value() : 0;
            event->roleKnown = true;
            deliver();
            finished->deleteLater();
          });
}

void AtspiMenuWatch::deliver() {
  while (!events_.empty()) {
    const Event& event = *events_.front();
    // Stops rather than skips, to keep the order. Say a menu is shown and hidden before its role
    // arrives: the hiding waits behind the showing, and the answer 41 then yields MenuShown and
    // MenuGone in one pass. Were the hiding handled first, the tracker would not know the menu,
    // and the later showing would leave it listed as shown.
    if (!event.roleKnown) return;
    const auto application = applications_.find(event.object.application);
    if (application != applications_.end() && application->second.unanswered > 0) return;
    if (const auto kind = tracker_.onChange(event.object, event.change, event.role)) {
      const bool known = application != applications_.end();
      onSighting_({*kind, event.at, known ? application->second.name : std::string()},
                  known ? application->second.pid : 0);
    }
    events_.pop_front();
  }
}

void AtspiMenuWatch::onNameOwnerChanged(const QString& name, const QString& /*oldOwner*/,
                                        const QString& newOwner) {
  // An empty new owner means the name was given up. Only unique names, which start with a colon,
  // matter: objects and applications are keyed by the sender's unique name.
  if (!newOwner.isEmpty() || !name.startsWith(QLatin1Char(':'))) return;
  const std::string gone = name.toStdString();
  tracker_.forgetApplication(gone);
  applications_.erase(gone);
  std::erase_if(events_, [&gone](const auto& event) { return event->object.application == gone; });
  // The events just removed may have been the ones holding up the front, so those of other
  // applications behind them can now go out.
  deliver();
}

}  // namespace desktop
