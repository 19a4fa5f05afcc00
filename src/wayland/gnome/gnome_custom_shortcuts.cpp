/*
 * Writes hotkeys into GNOME's settings as custom shortcuts and takes them out again, through
 * GSettings. An entry has two parts, its path in the media-keys list and its values under that
 * path, so adding and removing touch both. open() clears entries that carry the program's own
 * prefix before it hands out the object. add() does not look for conflicts, so holderOf() has to
 * be asked before it. add() collects paths in added_, and the destructor passes them to takeOut(),
 * the static routine that also serves the exit watch's records.
 */
#include "gnome_custom_shortcuts.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "gnome_left_behind.h"

namespace desktop::gnome {
namespace {

constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomSchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";
constexpr std::string_view kEntryFolder =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// Marks an entry as the program's own: isOwn() goes by this prefix alone, so a change here leaves
// entries written under the old one in the user's list.
constexpr std::string_view kOwnPrefix = "banmacro-";
// Where GNOME keeps its own shortcuts: the window manager's, the shell's,
// Mutter's and the settings daemon's.
constexpr std::array<const char*, 5> kGnomeSchemas = {
    "org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings", kMediaKeys};
// What add() writes is what resetEntry() clears; a key written there but missing here would stay
// in the settings.
constexpr std::array<const char*, 3> kEntryKeys = {"name", "command", "binding"};

// One overload per GLib type, so that Owned picks the matching release. Owned<gchar> is one
// string, while Owned<gchar*> holds a gchar** and frees the whole array with its strings.
struct GlibFree {
  void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
  void operator()(GSettingsSchemaKey* key) const { g_settings_schema_key_unref(key); }
  void operator()(GSettings* settings) const { g_object_unref(settings); }
  void operator()(GVariant* value) const { g_variant_unref(value); }
  void operator()(gchar** strings) const { g_strfreev(strings); }
  void operator()(gchar* text) const { g_free(text); }
};
template <class T>
using Owned = std::unique_ptr<T, GlibFree>;

Owned<GSettingsSchema> lookup(const char* id) {
  GSettingsSchemaSource* const source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  // TRUE searches the parent sources too. An unknown id gives null.
  return Owned<GSettingsSchema>(g_settings_schema_source_lookup(source, id, TRUE));
}

// Looks the schema up first because GSettings aborts the process when asked for one that is not
// installed. The path is for kCustomSchema, which has no fixed place of its own; the other schemas
// are opened without one.
Owned<GSettings> settingsOf(const char* id, const std::string& path = {}) {
  const auto schema = lookup(id);
  if (!schema) return nullptr;
  return Owned<GSettings>(
      g_settings_new_full(schema.get(), nullptr, path.empty() ? nullptr : path.c_str()));
}

// A key's accelerators: a list of them, or one.
std::vector<std::string> accelerators(GVariant* value) {
  std::vector<std::string> found;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    // Only the array is ours to free: its strings still belong to `value`, so they are copied
    // before g_free.
    const gchar** const items = g_variant_get_strv(value, &count);
    found.assign(items, items + count);
    g_free(static_cast<gpointer>(items));
  } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    found.emplace_back(g_variant_get_string(value, nullptr));
  }
  // Empty for a value of another type, such as a number or a boolean, so that key can hold no
  // accelerator.
  return found;
}

std::string stringOf(GSettings* settings, const char* key) {
  const Owned<gchar> text(g_settings_get_string(settings, key));
  return text ? std::string(text.get()) : std::string();
}

bool isOwn(const std::string& path) {
  return path.rfind(std::string(kEntryFolder) + std::string(kOwnPrefix), 0) == 0;
}

// Keeps only letters and digits, in lower case: "<Primary>F5" gives the id "banmacro-primaryf5".
// The same accelerator gives the same path, so adding it again rewrites its entry rather than
// making a second one.
std::string entryPath(const std::string& accelerator) {
  std::string id(kOwnPrefix);
  for (const char c : accelerator) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return std::string(kEntryFolder) + id + "/";
}

void resetEntry(const std::string& path) {
  if (const auto entry = settingsOf(kCustomSchema, path)) {
    for (const char* key : kEntryKeys) g_settings_reset(entry.get(), key);
  }
}

}  // namespace

std::unique_ptr<CustomShortcuts> CustomShortcuts::open(std::string& why,
                                                       const ExitWatch& exitWatch) {
  if (!lookup(kMediaKeys) || !lookup(kCustomSchema)) {
    why = "GNOME's keyboard shortcut settings are not installed";
    return nullptr;
  }
  GSettingsBackend* const backend = g_settings_backend_get_default();
  // The name belongs to GLib's type system, not to the backend, so it outlives the unref.
  const std::string_view backendType = G_OBJECT_TYPE_NAME(backend);
  g_object_unref(backend);
  // Writes to these backends would seem to succeed and yet be lost or stay inside this process,
  // where GNOME's settings daemon cannot see them.
  if (backendType == "GMemorySettingsBackend" || backendType == "GNullSettingsBackend") {
    why = "nothing keeps GNOME's settings here (no dconf)";
    return nullptr;
  }
  auto shortcuts = std::unique_ptr<CustomShortcuts>(new CustomShortcuts());
  shortcuts->exitWatch_ = &exitWatch;
  std::vector<std::string> paths = shortcuts->list();
  // Moves the program's own entries to the end and keeps the others in the user's order, since
  // that front part is written back as the new list.
  const auto stale = std::stable_partition(paths.begin(), paths.end(),
                                           [](const std::string& path) { return !isOwn(path); });
  if (stale != paths.end()) {
    std::for_each(stale, paths.end(), resetEntry);
    paths.erase(stale, paths.end());
    shortcuts->setList(paths);
    g_settings_sync();
  }
  return shortcuts;
}

CustomShortcuts::~CustomShortcuts() {
  // Without this, an object that added nothing would still rewrite the user's list. The temporary
  // one in takeOut() relies on it too.
  if (added_.empty()) return;
  takeOut(added_);
  // Forgotten only after the entries are out: should the program end in between, the watch still
  // knows them.
  for (const std::string& path : added_) exitWatch_->forget(leftBehind(path));
}

void CustomShortcuts::takeOut(const std::vector<std::string>& entryPaths) {
  // Made only to reach list() and setList(). It has no exit watch, which is fine as its added_
  // stays empty and its destructor returns at once.
  const CustomShortcuts shortcuts;
  std::vector<std::string> paths = shortcuts.list();
  paths.erase(std::remove_if(paths.begin(), paths.end(),
                             [&entryPaths](const std::string& path) {
                               return std::find(entryPaths.begin(), entryPaths.end(), path) !=
                                      entryPaths.end();
                             }),
              paths.end());
  // The list lets go of the paths before the entries are reset, so it does not name emptied
  // entries in the meantime.
  shortcuts.setList(paths);
  std::for_each(entryPaths.begin(), entryPaths.end(), resetEntry);
  // GSettings writes in the background; this blocks until it is done, which matters when the
  // process is about to end.
  g_settings_sync();
}

std::vector<std::string> CustomShortcuts::list() const {
  const auto mediaKeys = settingsOf(kMediaKeys);
  if (!mediaKeys) return {};
  const Owned<GVariant> value(g_settings_get_value(mediaKeys.get(), kListKey));
  return accelerators(value.get());
}

void CustomShortcuts::setList(const std::vector<std::string>& paths) const {
  const auto mediaKeys = settingsOf(kMediaKeys);
  if (!mediaKeys) return;
  std::vector<const gchar*> items;
  items.reserve(paths.size() + 1);
  for (const std::string& path : paths) items.push_back(path.c_str());
  // g_settings_set_strv finds the end by this null; an empty list is the null alone.
  items.push_back(nullptr);
  g_settings_set_strv(mediaKeys.get(), kListKey, items.data());
}

// Gathers the shortcuts of those GNOME schemas that are installed, then the user's custom ones.
// The order counts, as holderOf() names the first match.
std::vector<Shortcut> CustomShortcuts::everyShortcut() const {
  std::vector<Shortcut> shortcuts;
  for (const char* id : kGnomeSchemas) {
    const auto schema = lookup(id);
    const auto settings = settingsOf(id);
    if (!schema || !settings) continue;
    const Owned<gchar*> keys(g_settings_schema_list_keys(schema.get()));
    for (gchar** key = keys.get(); *key != nullptr; ++key) {
      // This key is a string array as well, but of entry paths, not accelerators.
      if (std::string_view(*key) == kListKey) continue;
      const Owned<GSettingsSchemaKey> about(g_settings_schema_get_key(schema.get(), *key));
      // The summary is the readable text from the schema; the bare key name stands in where there
      // is none.
      const char* const summary = g_settings_schema_key_get_summary(about.get());
      const Owned<GVariant> value(g_settings_get_value(settings.get(), *key));
      shortcuts.push_back(
          {std::string("GNOME's shortcut \"") + (summary != nullptr ? summary : *key) + "\"",
           accelerators(value.get())});
    }
  }
  for (const std::string& path : list()) {
    // The program's own entries are no rivals: counted here, a hotkey added earlier would block
    // itself.
    if (isOwn(path)) continue;
    if (const auto entry = settingsOf(kCustomSchema, path)) {
      shortcuts.push_back({"the custom shortcut \"" + stringOf(entry.get(), "name") + "\"",
                           {stringOf(entry.get(), "binding")}});
    }
  }
  return shortcuts;
}

std::optional<std::string> CustomShortcuts::holderOf(const std::string& accelerator) const {
  return gnome::holderOf(accelerator, everyShortcut());
}

void CustomShortcuts::add(const std::string& accelerator, const std::string& command) {
  const std::string path = entryPath(accelerator);
  const auto entry = settingsOf(kCustomSchema, path);
  if (!entry) return;
  // Told first: a shortcut taken out that was never written harms nothing.
  exitWatch_->remember(leftBehind(path));
  // The three values go in before the path joins the list, so that a reader of the list finds a
  // complete entry.
  g_settings_set_string(entry.get(), "name", ("banmacro " + accelerator).c_str());
  g_settings_set_string(entry.get(), "command", command.c_str());
  g_settings_set_string(entry.get(), "binding", accelerator.c_str());
  std::vector<std::string> paths = list();
  // The path may be listed already when the same accelerator is added twice; it is listed once.
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  setList(paths);
  g_settings_sync();
  added_.push_back(path);
}

}  // namespace desktop::gnome
