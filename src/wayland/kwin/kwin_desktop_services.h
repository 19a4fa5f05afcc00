// The desktop in a KWin session: hotkeys are kglobalaccel's global
// shortcuts, over D-Bus; the gesture goes out through KWin's fake input,
// when KWin allows this program to have it.
//
// Threads: as WaylandDesktopServices; made and destroyed on the main
// thread, whose Qt loop delivers the shortcuts' signals.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "wayland_desktop_services.h"

namespace desktop {

class KwinShortcutListener;
class KwinWindowWatch;

class KwinDesktopServices final : public WaylandDesktopServices {
 public:
  // input: nothing when KWin gives none; the gesture then does nothing.
  explicit KwinDesktopServices(std::unique_ptr<WaylandInputDevice> input,
                               WaylandPacing pacing = {});
  // Unregisters every shortcut it registered.
  ~KwinDesktopServices() override;
  KwinDesktopServices(const KwinDesktopServices&) = delete;
  KwinDesktopServices& operator=(const KwinDesktopServices&) = delete;

  // Has a KWin script tell when a popup menu comes and goes and when a
  // window comes and is activated, so that the gesture waits for them;
  // before serve(). False, and why in `why`, when KWin refuses: the fixed
  // waits stay.
  [[nodiscard]] bool watchWindows(std::string& why);

 protected:
  bool grabHotkey(NativeHandle ownerWindow, HotkeyId id, ModifierFlags modifiers,
                  VirtualKey virtualKey) override;

 private:
  // Each shortcut's component, action, and their names for people; the
  // desktop's thread's, until it ends.
  std::vector<QStringList> registered_;
  std::unique_ptr<KwinShortcutListener> listener_;
  std::unique_ptr<KwinWindowWatch> watch_;
};

}  // namespace desktop
