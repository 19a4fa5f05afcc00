// GLib's header first: Qt's "signals" keyword would break it.
#include <gio/gio.h>

#include "kwin_left_behind.h"

#include <memory>

#include "kglobalaccel_names.h"

namespace desktop::kwin {
namespace {

// These two texts open a record and tell its kind; making, checking and giving back all compare
// against them.
constexpr const char* kShortcut = "kglobalaccel action";
constexpr const char* kScript = "kwin script";
constexpr int kReplyTimeoutMs = 2000;

// unique_ptr skips the deleter for a null pointer, so a failed call or connection needs no check
// before it is freed.
struct GlibFree {
  void operator()(GDBusConnection* bus) const { g_object_unref(bus); }
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

// Waits up to 2 seconds and drops both the reply and the error: giving back is a best effort. The
// call takes over the floating `arguments`, so callers do not free them. The toUtf8() temporaries
// live until the whole expression ends, which covers the call.
void call(GDBusConnection* bus, const QString& service, const QString& path,
          const QString& interface, const char* method, GVariant* arguments) {
  const std::unique_ptr<GVariant, GlibFree> reply(g_dbus_connection_call_sync(
      bus, service.toUtf8().constData(), path.toUtf8().constData(), interface.toUtf8().constData(),
      method, arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, kReplyTimeoutMs, nullptr, nullptr));
}

}  // namespace

// For F5 with id 3 the record is the kind, then "banmacro", "hotkey-3", "banmacro", "F5".
ExitWatch::Record shortcutLeftBehind(const QStringList& action) {
  ExitWatch::Record record{kShortcut};
  for (const QString& word : action) record.push_back(word.toStdString());
  return record;
}

ExitWatch::Record scriptLeftBehind(const QString& plugin) {
  return {kScript, plugin.toStdString()};
}

// A shortcut needs at least one word after its kind, a script exactly one. giveBackLeftBehind()
// relies on this when it reads record[1].
bool isLeftBehind(const ExitWatch::Record& record) {
  return (record.size() >= 2 && record.front() == kShortcut) ||
         (record.size() == 2 && record.front() == kScript);
}

// Expects a record that isLeftBehind() accepts: it reads front() unchecked and takes whatever is
// not a shortcut for a script. Without a session bus it does nothing.
void giveBackLeftBehind(const ExitWatch::Record& record) {
  const std::unique_ptr<GDBusConnection, GlibFree> bus(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return;
  if (record.front() == kShortcut) {
    GVariantBuilder action;
    g_variant_builder_init(&action, G_VARIANT_TYPE_STRING_ARRAY);
    // Starts after the first word, which is the record's kind and no part of the action.
    for (auto word = record.begin() + 1; word != record.end(); ++word) {
      g_variant_builder_add(&action, "s", word->c_str());
    }
    // g_variant_new() ends the builder and takes its contents, so it needs no clearing here.
    call(bus.get(), kglobalaccel::kService, kglobalaccel::kPath, kglobalaccel::kInterface,
         "unRegister", g_variant_new("(as)", &action));
  } else {
    call(bus.get(), QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
         QStringLiteral("org.kde.kwin.Scripting"), "unloadScript",
         g_variant_new("(s)", record[1].c_str()));
  }
}

}  // namespace desktop::kwin
