/*
 * Wraps an entry's path as a two-part record, kind and path. isLeftBehind() has to hold before
 * giveBackLeftBehind(), which reads record[1] unchecked.
 */
#include "gnome_left_behind.h"

#include "gnome_custom_shortcuts.h"

namespace desktop::gnome {
namespace {

constexpr const char* kKind = "gnome custom shortcut";

}  // namespace

ExitWatch::Record leftBehind(const std::string& entryPath) { return {kKind, entryPath}; }

bool isLeftBehind(const ExitWatch::Record& record) {
  return record.size() == 2 && record.front() == kKind;
}

void giveBackLeftBehind(const ExitWatch::Record& record) { CustomShortcuts::takeOut({record[1]}); }

}  // namespace desktop::gnome
