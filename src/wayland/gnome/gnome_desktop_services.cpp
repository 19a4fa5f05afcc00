/*
 * Ties a GNOME session's hotkeys and window sightings to the shared serving code. A press arrives
 * either from the extension's grabs or from a custom shortcut that calls the receiver over the
 * bus; both end in deliverNamedFromQt() with the accelerator as the name. watchWindows() opens the
 * first way by making keys_ or leaves it null, so it has to run before hotkeys are grabbed.
 * Sightings get their time on Qt's thread and are then posted on.
 */
#include "gnome_desktop_services.h"

#include <chrono>
#include <iostream>

#include "gnome_custom_shortcuts.h"
#include "gnome_hotkey_names.h"
#include "gnome_hotkey_receiver.h"
#include "shell_extension_words.h"
#include "shell_key_grabs.h"
#include "shell_window_sightings.h"
#include "warning.h"
#include "wayland_keys.h"

namespace desktop {

GnomeDesktopServices::GnomeDesktopServices(std::unique_ptr<WaylandInputDevice> input,
                                           std::unique_ptr<gnome::CustomShortcuts> shortcuts,
                                           std::string gdbus, WaylandPacing pacing)
    : WaylandDesktopServices(std::move(input), pacing),
      shortcuts_(std::move(shortcuts)),
      receiver_(std::make_unique<gnome::HotkeyReceiver>([this](const QString& key) {
        // On Qt's thread: the desktop's thread looks it up and delivers it.
        deliverNamedFromQt(key.toStdString());
      })),
      gdbus_(std::move(gdbus)),
      // Only the end-to-end tests set this: they check the sightings from it.
      reportsSightings_(qEnvironmentVariableIsSet("BANMACRO_SIGHTING_REPORT")) {}

// The order matters: the three sources whose callbacks use this object go first, then serving
// stops, and only then are the shortcuts taken out of the settings. Left to the members' own
// destruction, the sources would still be alive while serving stops.
GnomeDesktopServices::~GnomeDesktopServices() {
  receiver_.reset();
  keys_.reset();
  sightings_.reset();
  stopServing();
  shortcuts_.reset();
}

bool GnomeDesktopServices::listen(std::string& why) { return receiver_->listen(why); }

bool GnomeDesktopServices::watchWindows(std::string& why) {
  sightings_ = std::make_unique<gnome::ShellWindowSightings>(
      [this](WindowSighting::Kind kind, const std::string& application) {
        onSighted(kind, application);
      });
  if (!sightings_->start(why)) {
    // watchesWindows() goes by this pointer, so a failed start must not leave it set. keys_ stays
    // null as well, and hotkeys become custom shortcuts.
    sightings_.reset();
    return false;
  }
  sees({.menus = true, .windows = true});
  // An extension older than kKeysVersion still reports windows but is not asked for keys.
  if (sightings_->version() >= gnome::kKeysVersion) {
    keys_ = std::make_unique<gnome::ShellKeyGrabs>(
        [this](const std::string& accelerator) { deliverNamedFromQt(accelerator); });
  }
  return true;
}

bool GnomeDesktopServices::grabHotkey(NativeHandle /*ownerWindow*/, HotkeyId id,
                                      ModifierFlags modifiers, VirtualKey virtualKey) {
  const auto accelerator = gnomeAccelerator(modifiers, virtualKey);
  if (!accelerator) return false;
  // Asked before either way is tried, so a key held in GNOME's settings is refused even when the
  // extension could take it.
  if (const auto holder = shortcuts_->holderOf(*accelerator)) {
    warn(*accelerator + " cannot be bound: " + *holder + " holds it in GNOME's settings");
    return false;
  }
  if (keys_) {
    switch (keys_->grab(*accelerator)) {
      case gnome::ShellKeyGrabs::Grab::Grabbed:
        // Presses come back as this same accelerator text, so it is the name under which the id is
        // filed.
        nameHotkey(id, *accelerator);
        return true;
      case gnome::ShellKeyGrabs::Grab::Taken:
        warn(*accelerator + " cannot be bound: GNOME Shell has a shortcut on it already");
        return false;
      case gnome::ShellKeyGrabs::Grab::Unanswered:
        break;  // a custom shortcut, then
    }
  }
  // The names are plain words: nothing in the command needs quoting.
  shortcuts_->add(*accelerator, gdbus_ + " call --session --dest " +
                                    gnome::kHotkeyService.toStdString() + " --object-path " +
                                    gnome::kHotkeyPath.toStdString() + " --method " +
                                    gnome::kHotkeyInterface.toStdString() + "." +
                                    gnome::kPressMethod.toStdString() + " " + *accelerator);
  nameHotkey(id, *accelerator);
  return true;
}

void GnomeDesktopServices::onSighted(WindowSighting::Kind kind, const std::string& application) {
  // The time is taken now, on Qt's thread; the desktop's thread is told.
  const WindowSighting sighting{kind, ServiceLoop::Clock::now(), application};
  if (reportsSightings_) {
    // The id last: it may hold spaces.
    std::cout << "sighting " << gnome::sightingWord(kind) << ' '
              << std::chrono::duration_cast<std::chrono::nanoseconds>(
                     sighting.at.time_since_epoch())
                     .count()
              << ' ' << application << std::endl;
  }
  // The sighting is captured by value, since the lambda runs after this call has returned.
  postFromQt([this, sighting] { sighted(sighting); });
}

}  // namespace desktop
