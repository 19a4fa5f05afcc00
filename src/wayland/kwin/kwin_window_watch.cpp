#include "kwin_window_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace desktop {
namespace {

const QString kPath = QStringLiteral("/org/banmacro/Windows");
const QString kPlugin = QStringLiteral("banmacro-window-watch");
constexpr int kReplyTimeoutMs = 5000;

QDBusMessage scripting(const QString& method, const QList<QVariant>& arguments = {}) {
  QDBusMessage message =
      QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                     QStringLiteral("org.kde.kwin.Scripting"), method);
  message.setArguments(arguments);
  return QDBusConnection::sessionBus().call(message, QDBus::Block, kReplyTimeoutMs);
}

// Calls this program's unique bus name back: no well-known name to own.
// Popups come to clientAdded and clientRemoved like other windows, marked
// popupWindow (clientList() lists none). An X tooltip is one too, marked
// tooltip; a native one is an xdg popup like a menu, and is taken for one.
QString scriptText(const QString& busName) {
  return QStringLiteral(
             "function tell(kind, client) {\n"
             "  callDBus(\"%1\", \"%2\", \"org.banmacro.Windows\", \"Sighted\", kind,\n"
             "          String(client.resourceClass));\n"
             "}\n"
             "workspace.clientAdded.connect(function (client) {\n"
             "  if (!client) return;\n"
             "  if (client.popupWindow && !client.tooltip) tell(\"MenuShown\", client);\n"
             "  else if (client.normalWindow || client.dialog) tell(\"WindowShown\", client);\n"
             "});\n"
             "workspace.clientRemoved.connect(function (client) {\n"
             "  if (client && client.popupWindow && !client.tooltip) tell(\"MenuGone\", client);\n"
             "});\n"
             "workspace.clientActivated.connect(function (client) {\n"
             "  if (client) tell(\"WindowFocused\", client);\n"
             "});\n")
      .arg(busName, kPath);
}

}  // namespace

KwinWindowWatch::KwinWindowWatch(OnSighted sighted) : sighted_(std::move(sighted)) {}

KwinWindowWatch::~KwinWindowWatch() {
  if (loaded_) scripting(QStringLiteral("unloadScript"), {kPlugin});
  if (serving_) QDBusConnection::sessionBus().unregisterObject(kPath);
}

bool KwinWindowWatch::start(std::string& why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
    why = "the session bus does not take the window watch's object";
    return false;
  }
  serving_ = true;
  if (!script_.open() || script_.write(scriptText(bus.baseService()).toUtf8()) < 0 ||
      !script_.flush()) {
    why = "its KWin script cannot be written";
    return false;
  }
  // A run killed before it could unload leaves its script loaded: KWin
  // refuses a second of the same name.
  scripting(QStringLiteral("unloadScript"), {kPlugin});
  const QDBusMessage loaded =
      scripting(QStringLiteral("loadScript"), {script_.fileName(), kPlugin});
  if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
      loaded.arguments().first().toInt() < 0) {
    why = "KWin does not load its script (" + loaded.errorMessage().toStdString() + ")";
    return false;
  }
  loaded_ = true;
  if (scripting(QStringLiteral("start")).type() != QDBusMessage::ReplyMessage) {
    why = "KWin does not run its scripts";
    return false;
  }
  return true;
}

void KwinWindowWatch::Sighted(const QString& kind, const QString& application) {
  sighted_(kind, application);
}

}  // namespace desktop
