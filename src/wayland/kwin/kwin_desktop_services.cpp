/*
 * Registers each hotkey as an action with kglobalaccel, claims its key, and turns the events of
 * the KWin window watch into sightings. An action is entered in the exit watch before it is
 * registered and struck off once it is given back or refused, so the record covers the whole time
 * KDE may hold it. Presses and window events arrive on Qt's thread and are passed on to the
 * desktop's thread from there.
 */
#include "kwin_desktop_services.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QVariant>
#include <optional>

#include "kglobalaccel_names.h"
#include "kwin_left_behind.h"
#include "kwin_shortcut_listener.h"
#include "kwin_window_watch.h"
#include "warning.h"
#include "wayland_input_device.h"
#include "wayland_keys.h"

namespace desktop {
namespace {

const QString kComponent = QStringLiteral("banmacro");
constexpr int kReplyTimeoutMs = 5000;

// Holds the calling thread for up to 5 seconds. A failure comes back as an error message, so
// callers must look at the type or the arguments.
QDBusMessage kglobalaccelCall(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage message = QDBusMessage::createMethodCall(kglobalaccel::kService, kglobalaccel::kPath,
                                                        kglobalaccel::kInterface, method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kReplyTimeoutMs);
}

}  // namespace

KwinDesktopServices::KwinDesktopServices(std::unique_ptr<WaylandInputDevice> input,
                                         WaylandPacing pacing)
    : WaylandDesktopServices(std::move(input), pacing),
      listener_(std::make_unique<KwinShortcutListener>(
          kComponent,
          // On Qt's thread: the desktop's thread looks it up and delivers it.
          [this](const QString& action) { deliverNamedFromQt(action.toStdString()); })) {}

// The order matters. The listener and the watch go first, as their callbacks use this object; then
// stopServing() ends the desktop's thread, which owns registered_ until then. Only after that may
// the list be read here.
KwinDesktopServices::~KwinDesktopServices() {
  listener_.reset();
  watch_.reset();
  stopServing();
  for (const QStringList& action : registered_) {
    const QDBusMessage reply = kglobalaccelCall(QStringLiteral("unRegister"), {action});
    if (reply.type() == QDBusMessage::ErrorMessage) {
      // Word 3 is the key's readable name, as grabHotkey() put it there.
      warn(action.at(3).toStdString() +
           " could not be given back to KDE: " + reply.errorMessage().toStdString());
    }
    exitWatch().forget(kwin::shortcutLeftBehind(action));
  }
}

bool KwinDesktopServices::watchWindows(std::string& why) {
  watch_ = std::make_unique<KwinWindowWatch>(exitWatch(), [this](const QString& kind,
                                                                 const QString& application) {
    using Kind = WindowSighting::Kind;
    // Stays empty for a name not listed, and the event is then dropped. These names differ from
    // the ones the GNOME extension sends.
    std::optional<Kind> known;
    if (kind == QLatin1String("MenuShown")) known = Kind::MenuShown;
    if (kind == QLatin1String("MenuGone")) known = Kind::MenuGone;
    if (kind == QLatin1String("WindowShown")) known = Kind::WindowShown;
    if (kind == QLatin1String("WindowFocused")) known = Kind::WindowFocused;
    if (!known) return;
    // On Qt's thread: the time is taken now, the desktop's thread is told.
    postFromQt([this, sighting = WindowSighting{*known, ServiceLoop::Clock::now(),
                                                application.toStdString()}] { sighted(sighting); });
  });
  // sees() is reached only after a successful start; otherwise the gesture would wait for events
  // that nobody sends.
  if (!watch_->start(why)) {
    watch_.reset();
    return false;
  }
  sees({.menus = true, .windows = true});
  return true;
}

bool KwinDesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                     ModifierFlags modifiers, VirtualKey virtualKey) {
  // The same key in two forms: a number for kglobalaccel and a text for people and warnings.
  // Without either the hotkey is refused here, before anything is recorded or registered.
  const auto code = qtKeyCode(modifiers, virtualKey);
  const auto name = swayKeyCombo(modifiers, virtualKey);
  if (!code || !name) return false;
  const QString key = QString::fromStdString(*name);
  // The id makes the action unique: id 3 gives "hotkey-3". That second word is also what
  // nameHotkey() ties to the id below, so a press can be traced back to its hotkey.
  const QStringList action = {kComponent, QStringLiteral("hotkey-") + QString::number(id),
                              QStringLiteral("banmacro"), key};
  // Told first: an action unregistered that was never registered harms nothing.
  const auto leftBehind = kwin::shortcutLeftBehind(action);
  exitWatch().remember(leftBehind);
  const QDBusMessage registered = kglobalaccelCall(QStringLiteral("doRegister"), {action});
  if (registered.type() == QDBusMessage::ErrorMessage) {
    exitWatch().forget(leftBehind);
    warn(*name + " cannot be bound: kglobalaccel says \"" +
         registered.errorMessage().toStdString() + "\"");
    return false;
  }
  // The flags make 2 | 4 = 6 and stay unsigned, and the keys go as a list of int: D-Bus calls are
  // matched by argument types, so these must not change.
  const QDBusMessage reply = kglobalaccelCall(
      QStringLiteral("setShortcut"),
      {action, QVariant::fromValue(QList<int>{*code}),
       QVariant::fromValue(kglobalaccel::kSetPresent | kglobalaccel::kNoAutoloading)});
  // The answer lists the keys the action really got, so success is read from it and not from the
  // message type. An empty list counts as a refusal, just as a first key other than the one asked
  // for does.
  const QList<QVariant> answer = reply.arguments();
  const QList<int> keys = answer.isEmpty() ? QList<int>() : qdbus_cast<QList<int>>(answer.first());
  if (keys.isEmpty() || keys.first() != *code) {
    // Another program holds the key: kglobalaccel leaves it 0.
    kglobalaccelCall(QStringLiteral("unRegister"), {action});
    exitWatch().forget(leftBehind);
    warn(*name + " cannot be bound: another program holds it as a global shortcut");
    return false;
  }
  // Reached only with the key in hand: a refused hotkey gets no name and leaves nothing for the
  // destructor to unregister.
  nameHotkey(id, action.at(1).toStdString());
  registered_.push_back(action);
  return true;
}

}  // namespace desktop
