// The desktop in a GNOME session: each hotkey is a shortcut of GNOME Shell's
// that banmacro's GNOME Shell extension takes for it and passes on over the
// session bus, when the extension is enabled; else a custom keyboard
// shortcut of GNOME's whose command passes it here (gdbus call ... Press F5).
// The gesture goes out through Mutter's remote desktop input, when Mutter
// gives it, and waits for the menus and windows that the extension reports.
//
// Threads: as WaylandDesktopServices; made and destroyed on the main
// thread, whose Qt loop delivers the passed-on hotkeys.
#pragma once

#include <memory>
#include <string>

#include "wayland_desktop_services.h"

namespace desktop {

namespace gnome {
class CustomShortcuts;
class HotkeyReceiver;
class ShellKeyGrabs;
class ShellWindowSightings;
}  // namespace gnome

class GnomeDesktopServices final : public WaylandDesktopServices {
 public:
  // input: nothing when Mutter gives none; the gesture then does nothing.
  // gdbus: GLib's D-Bus tool, quoted for a command line.
  GnomeDesktopServices(std::unique_ptr<WaylandInputDevice> input,
                       std::unique_ptr<gnome::CustomShortcuts> shortcuts, std::string gdbus,
                       WaylandPacing pacing = {});
  // Takes the shortcuts out of GNOME's settings.
  ~GnomeDesktopServices() override;
  GnomeDesktopServices(const GnomeDesktopServices&) = delete;
  GnomeDesktopServices& operator=(const GnomeDesktopServices&) = delete;

  // Serves the passed-on hotkeys on the session bus; false, and why in
  // `why`, when the bus refuses.
  [[nodiscard]] bool listen(std::string& why);
  // Takes the sightings of banmacro's GNOME Shell extension; false, and
  // why in `why`, when it does not answer. Before serving.
  [[nodiscard]] bool watchWindows(std::string& why);
  [[nodiscard]] bool watchesWindows() const { return sightings_ != nullptr; }
  // The hotkeys are the extension's shortcuts, not custom shortcuts (after
  // watchWindows()).
  [[nodiscard]] bool shellTakesKeys() const { return keys_ != nullptr; }

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  // What the extension reported, on Qt's thread.
  void onSighted(WindowSighting::Kind kind, const std::string& application);

  std::unique_ptr<gnome::CustomShortcuts> shortcuts_;
  std::unique_ptr<gnome::HotkeyReceiver> receiver_;
  std::unique_ptr<gnome::ShellWindowSightings> sightings_;
  std::unique_ptr<gnome::ShellKeyGrabs> keys_;
  std::string gdbus_;
  bool reportsSightings_ = false;  // the end-to-end tests' report, on standard output
};

}  // namespace desktop
