// The Linux program's entry: checks for an X display, then runs the window
// on Qt's event loop until the user closes it, while the desktop's own thread
// serves the hotkeys, the repeat clock and the gesture: through X, or in a
// sway, KWin or GNOME session through the compositor's own hotkeys and input.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "descriptor_budget.h"
#include "exit_watch.h"
#include "left_behind.h"
#include "linux_desktop_services.h"
#include "qt_keyboard_events.h"
#include "qt_main_window.h"
#include "quit_on_signals.h"
#include "session_choice.h"
#include "warning.h"
#include "x11_desktop_services.h"
#include "x11_display_loss.h"
#include "x11_single_instance.h"
#include "x11_window_destroyed.h"

namespace {

// What a watcher of the program's locks while it gives back, in the user's
// runtime folder: every run of the user's waits for it.
std::string giveBackLock() {
  const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return folder.isEmpty() ? std::string() : (folder + "/banmacro-give-back.lock").toStdString();
}

std::string hexWindow(std::uint32_t window) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", window);
  return text;
}

void reportNoXTest(const std::string& displayName) {
  std::fprintf(stderr,
               "banmacro: X display \"%s\" has no XTEST extension: the gesture cannot be sent\n",
               displayName.c_str());
}

// Runs the window until it is closed, the desktop served by `services`.
int runWindow(desktop::LinuxDesktopServices& services, desktop::SingleInstance& instance) {
  macro::QtMainWindow window(services, [&services](const auto& event) { services.call(event); });
  // Ends the desktop's thread before the window and its controller go.
  const desktop::ServingScope serving(services);
  window.start();
  const desktop::QuitWhenDestroyed endWithWindow(window.winId());
  instance.publishWindow(static_cast<std::uint32_t>(window.winId()));

  // Only the end-to-end tests set this: they check the layout from it.
  if (qEnvironmentVariableIsSet("BANMACRO_GEOMETRY_REPORT")) {
    QTimer::singleShot(0, &window,
                       [&window] { std::cout << window.geometryReport() << std::flush; });
  }
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string shortage = desktop::descriptorShortage(desktop::kDescriptorsNeeded);
      !shortage.empty()) {
    desktop::warn(shortage);
    return 1;
  }
  desktop::holdQuitSignals();  // before any thread starts
  // What a Wayland desktop binds for the program outlives it: a watcher
  // gives it back however the program ends. It forks: before any thread.
  desktop::ExitWatch exitWatch;
  if (desktop::isWaylandSession()) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    exitWatch = desktop::ExitWatch::start(desktop::giveBackLeftBehind, giveBackLock());
  }

  // Qt aborts when it finds no display; say which one could not be opened instead.
  desktop::DisplayConnection display = desktop::openDefaultDisplay();
  if (!display) {
    const std::string name = desktop::defaultDisplayName();
    if (name.empty()) {
      std::fprintf(stderr, "banmacro: cannot open an X display: DISPLAY is not set\n");
    } else {
      std::fprintf(stderr, "banmacro: cannot open X display \"%s\"\n", name.c_str());
    }
    return 1;
  }
  std::optional<desktop::DisplayLossAtStart> starting(std::in_place, desktop::isWaylandSession());
  const std::string displayName = desktop::defaultDisplayName();
  // A Wayland session may not need XTEST: it is checked once the choice is made.
  const bool wayland = desktop::isWaylandSession();
  if (!wayland && !desktop::hasSyntheticInput(display.get())) {
    reportNoXTest(displayName);
    return 1;
  }

  // A second start would show a window whose hotkeys the first one holds.
  desktop::SingleInstance instance;
  if (!instance.first()) {
    constexpr auto kWaitForWindow = std::chrono::seconds(5);
    const desktop::SingleInstance::Answer answer = instance.answerClaim(kWaitForWindow);
    const std::string running = "already running on X display \"" + displayName + "\"";
    switch (answer.kind) {
      using Kind = desktop::SingleInstance::Answer::Kind;
      case Kind::Raised:
        desktop::warn(running + ": its window is brought to the front");
        return 0;
      case Kind::NotNamed:
        desktop::warn(running + ", but its window did not appear");
        return 1;
      case Kind::NotRaised:
        desktop::warn(running + ", but its window went before it could be brought to the front");
        return 1;
      case Kind::TakenOver:
        desktop::warn("another program claims to be this one on X display \"" + displayName +
                      "\", but the window it names (" + hexWindow(answer.window) + ") is " +
                      answer.why + ": starting anyway");
        break;
    }
  }

  // A killed run's watcher may still be giving the keys back: were they
  // taken now, it would take them from this run.
  if (wayland) {
    constexpr auto kLongestGiveBack = std::chrono::seconds(3);
    desktop::ExitWatch::waitForGiveBacks(giveBackLock(), kLongestGiveBack);
  }

  // The program takes no command line; Qt sees only the program's name.
  int qtArgc = argc > 0 ? 1 : 0;
  QApplication app(qtArgc, argv);
  starting.reset();
  const desktop::DisplayLossExit displayLossExit(wayland);
  QApplication::setApplicationName(QStringLiteral("banmacro"));  // the window class, WM_CLASS
  macro::skipPointerButtonStateNotices();
  const desktop::QuitOnSignals quitOnSignals;
  if (auto services = wayland ? desktop::chooseWaylandServices(exitWatch) : nullptr) {
    if (!exitWatch.watching()) {
      desktop::warn(
          "no process can be started to watch for the program's end: should it be killed, its "
          "hotkeys stay bound until it runs again");
    }
    return runWindow(*services, instance);
  }
  exitWatch = {};  // X's grabs end with the program's connection
  if (wayland && !desktop::hasSyntheticInput(display.get())) {
    reportNoXTest(displayName);
    return 1;
  }
  desktop::X11DesktopServices services(std::move(display));
  return runWindow(services, instance);
}
