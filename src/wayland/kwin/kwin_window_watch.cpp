/*
 * Has KWin report window activations through a small script that calls back to an object on the
 * session bus. start() registers the object, writes the script to a temporary file, then has KWin
 * load and run it. The flags serving_ and loaded_ record how far it came, so that the destructor
 * undoes just that much, even after a start that failed halfway.
 */
#include "kwin_window_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include "kwin_left_behind.h"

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
QString scriptText(const QString& busName) {
  return QStringLiteral(
             "workspace.clientActivated.connect(function (client) {\n"
             "  if (client) callDBus(\"%1\", \"%2\", \"org.banmacro.Windows\", \"Activated\");\n"
             "});\n")
      .arg(busName, kPath);
}

}  // namespace

KwinWindowWatch::KwinWindowWatch(const ExitWatch& exitWatch, OnActivated activated)
    : exitWatch_(exitWatch), activated_(std::move(activated)) {}

KwinWindowWatch::~KwinWindowWatch() {
  // Unloaded before the object goes, so that the script does not call a path already removed; the
  // exit watch forgets the record only after the unload was asked for.
  if (loaded_) {
    scripting(QStringLiteral("unloadScript"), {kPlugin});
    exitWatch_.forget(kwin::scriptLeftBehind(kPlugin));
  }
  if (serving_) QDBusConnection::sessionBus().unregisterObject(kPath);
}

bool KwinWindowWatch::start(std::string& why) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Registered before the script runs, so that its first call finds the object.
  // ExportScriptableSlots limits the export to slots marked Q_SCRIPTABLE, here Activated.
  if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots)) {
    why = "the session bus does not take the window watch's object";
    return false;
  }
  serving_ = true;
  // KWin reads the file by its name from another process: without the flush, the text could still
  // sit in Qt's buffer.
  if (!script_.open() || script_.write(scriptText(bus.baseService()).toUtf8()) < 0 ||
      !script_.flush()) {
    why = "its KWin script cannot be written";
    return false;
  }
  // A run killed with its exit watch leaves its script loaded: KWin refuses
  // a second of the same name.
  scripting(QStringLiteral("unloadScript"), {kPlugin});
  // Told first, and loaded_ from here on: a script unloaded that was never
  // loaded harms nothing.
  exitWatch_.remember(kwin::scriptLeftBehind(kPlugin));
  loaded_ = true;
  const QDBusMessage loaded =
      scripting(QStringLiteral("loadScript"), {script_.fileName(), kPlugin});
  // A reply alone is not success: it must carry a number, and a negative one, such as -1, counts
  // as a refusal.
  if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty() ||
      loaded.arguments().first().toInt() < 0) {
    why = "KWin does not load its script (" + loaded.errorMessage().toStdString() + ")";
    return false;
  }
  // Loading does not run the script; this second call does.
  if (scripting(QStringLiteral("start")).type() != QDBusMessage::ReplyMessage) {
    why = "KWin does not run its scripts";
    return false;
  }
  return true;
}

void KwinWindowWatch::Activated() { activated_(); }

}  // namespace desktop
