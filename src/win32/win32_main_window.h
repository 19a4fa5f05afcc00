// The Windows shell: the main window with its label, edit box and timer,
// each bound to MacroController, and the program's start-up. One thread,
// the UI thread, runs all of it.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "macro_controller.h"
#include "win32_carried_face.h"
#include "win32_desktop_services.h"
#include "win32_label_font.h"

namespace macro {

// A registered window class, unregistered when it goes.
class WindowClass {
 public:
  WindowClass(HINSTANCE instance, const WNDCLASSEXW& description);
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;
  ~WindowClass();
  [[nodiscard]] bool registered() const { return atom_ != 0; }
  [[nodiscard]] const wchar_t* name() const { return name_; }

 private:
  HINSTANCE instance_;
  const wchar_t* name_;
  ATOM atom_;
};

// A top-level window, destroyed when it goes (its children with it).
class UniqueWindow {
 public:
  UniqueWindow() = default;
  explicit UniqueWindow(HWND window) : window_(window) {}
  UniqueWindow(const UniqueWindow&) = delete;
  UniqueWindow& operator=(const UniqueWindow&) = delete;
  ~UniqueWindow();
  void reset(HWND window);
  [[nodiscard]] HWND get() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// The label: it shows the instructions, and hotkeys raise its feedback event.
class InstructionsLabel final : public desktop::FeedbackTarget {
 public:
  using Feedback = std::function<void(desktop::HotkeyId, std::int32_t)>;
  void bind(HWND window, Feedback feedback);
  [[nodiscard]] HWND window() const { return window_; }
  void raiseFeedback(desktop::HotkeyId id, std::int32_t extra) override;

 private:
  HWND window_ = nullptr;
  Feedback feedback_;
};

// The timer: a hidden child window whose WM_TIMER is the periodic event.
class RepeatTimer final : public desktop::TimerControl {
 public:
  using Periodic = std::function<void()>;
  static constexpr wchar_t kClassName[] = L"BanMacroRepeatTimer";
  // The procedure of the timer's window class.
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void bind(HWND window, Periodic periodic);
  [[nodiscard]] HWND window() const { return window_; }
  [[nodiscard]] desktop::NativeHandle timerWindow() const override;
  void raisePeriodic() override;

 private:
  HWND window_ = nullptr;
  Periodic periodic_;
};

class Win32MainWindow {
 public:
  static constexpr wchar_t kClassName[] = L"BanMacroMainWindow";

  // Creates the window and its controls, then raises the created event.
  // Empty when the window could not be created.
  static std::unique_ptr<Win32MainWindow> create(HINSTANCE instance,
                                                 desktop::Win32DesktopServices& services);
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;
  ~Win32MainWindow() = default;

  void show(int showCommand) const;
  [[nodiscard]] HWND handle() const { return window_.get(); }

 private:
  Win32MainWindow(HINSTANCE instance, desktop::Win32DesktopServices& services);
  bool createWindows(HINSTANCE instance);
  // Sizes the window (to `suggested` where Windows gives a rectangle, else
  // keeping its centre), places the controls and makes their fonts for a
  // resolution.
  void applyDpi(int dpi, const RECT* suggested);
  [[nodiscard]] std::string intervalText() const;
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  desktop::Win32DesktopServices& desktop_;
  // Declared first so that they outlive the windows of their classes.
  WindowClass mainClass_;
  WindowClass timerClass_;

  CarriedFace carriedFace_;          // outlives the fonts made of it
  LabelFont labelFont_;              // outlives the label, which draws with it
  UniqueFont boxFont_;               // outlives the interval box, which shows its text in it
  int dpi_ = main_window::kBaseDpi;  // the resolution the window is laid out for
  HWND 编辑框1 = nullptr;            // the interval box
  RepeatTimer 时钟1;
  InstructionsLabel 标签1;
  // Made once the main window exists: it registers the hotkeys there.
  std::optional<MacroController> controller_;
  // Last, so that it goes first: its window procedure uses the members above.
  UniqueWindow window_;
};

// Start-up: the main window, then the message loop until the window is
// closed. Returns the process's exit code.
int runProgram(HINSTANCE instance, int showCommand);

}  // namespace macro
