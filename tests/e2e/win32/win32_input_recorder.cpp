// The end-to-end tests' target window. It records every input message it
// receives as one flushed line on stdout, stamped with the performance
// counter, and carries out commands read from stdin, one a line:
//
//   focus            take the focus and rest the pointer on the window's centre
//   foreground       does this window have the focus? (changes nothing)
//   press VK         press and release a key with keybd_event
//   chord MOD VK     press and release VK while MOD is held, with keybd_event
//   grab VK          register VK as a hotkey of its own, without modifier; on
//                    failure, the error GetLastError gives
//   click X Y        left click at a screen point with mouse_event
//   presses VK N K   press VK N times as fast as the gestures arrive: at most K
//                    presses wait for their gesture (its second Enter key-up);
//                    the reply comes when all have arrived, or when nothing
//                    has for 10 s (stalled=1)
//   find             is the macro's main window there?
//   settext TEXT     put TEXT (UTF-8) into the macro's edit box with WM_SETTEXT
//   inspect          describe the macro's window and its children, top child first,
//                    and which of them has the keyboard focus (its id; 0: none)
//   ping MS          does the macro's window answer SendMessageTimeout within MS?
//   memory           the macro process's memory use, from GetProcessMemoryInfo
//   close            ask the macro's window to close
//   resources PATH   the icon and the version that the executable PATH holds
//   labelfont [DPI]  the face, pixel size and line setting that the macro's label
//                    takes here at DPI (96 if not given), as its own code
//                    chooses them in this process
//   labellayout [DPI [FACE PIXELS own|widened]]
//                    where that font (or FACE, hex of its UTF-8 name, at PIXELS
//                    with its own or widened spaces) puts each character of each line of the
//                    label: a line "glyphs line=N band=Y,H baseline=B x=X1,X2,..."
//                    for each line with text (N from 1; the line's rows Y to
//                    Y+H-1, its baseline B and each character's X, from the
//                    label's top left)
//   quit             end this program
//
// Each command is answered by one line starting "reply NAME".
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "main_window.h"
#include "win32_carried_face.h"
#include "win32_label_font.h"
#include "win32_text.h"

namespace {

constexpr wchar_t kRecorderClass[] = L"BanMacroTestInputRecorder";
constexpr wchar_t kMacroClass[] = L"BanMacroMainWindow";
constexpr UINT kCommandMessage = WM_APP + 1;  // lParam: a std::string* of the reader's
constexpr UINT kEndOfInputMessage = WM_APP + 2;
constexpr UINT_PTR kStallTimerId = 1;
constexpr long long kStallMicroseconds = 10'000'000;

// A run of the presses command: how many are out, how many have arrived.
struct PressRun {
  bool active = false;
  BYTE key = 0;
  int total = 0;
  int ahead = 0;  // presses that may wait for their gesture at once
  int sent = 0;
  int arrived = 0;
  int enterReleases = 0;
  long long started = 0;
  long long lastProgress = 0;
};

struct Recorder {
  HWND window = nullptr;
  LARGE_INTEGER frequency{};
  int hotkeysGrabbed = 0;
  PressRun presses;
};

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

long long microsecondsNow(const Recorder& recorder) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const long long ticks = now.QuadPart;
  const long long perSecond = recorder.frequency.QuadPart;
  return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
}

void emit(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string hex(unsigned long long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%llx", value);
  return buffer;
}

std::string utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// Texts travel as hex of their UTF-8 so that no character needs escaping.
std::string hexText(const std::wstring& text) {
  std::string out;
  for (const unsigned char c : utf8(text)) {
    char buffer[3];
    std::snprintf(buffer, sizeof buffer, "%02x", c);
    out += buffer;
  }
  return out.empty() ? "-" : out;
}

// WM_GETTEXT, as GetWindowText does not ask a window of another process.
std::wstring windowText(HWND window) {
  const auto length = static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  const LRESULT copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::wstring className(HWND window) {
  wchar_t buffer[256] = {};
  GetClassNameW(window, buffer, 256);
  return buffer;
}

const char* messageName(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE:
      return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN:
      return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP:
      return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK:
      return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN:
      return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP:
      return "WM_RBUTTONUP";
    case WM_RBUTTONDBLCLK:
      return "WM_RBUTTONDBLCLK";
    case WM_MBUTTONDOWN:
      return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP:
      return "WM_MBUTTONUP";
    case WM_MOUSEWHEEL:
      return "WM_MOUSEWHEEL";
    case WM_KEYDOWN:
      return "WM_KEYDOWN";
    case WM_KEYUP:
      return "WM_KEYUP";
    case WM_CHAR:
      return "WM_CHAR";
    case WM_SYSKEYDOWN:
      return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "WM_SYSKEYUP";
    case WM_SYSCHAR:
      return "WM_SYSCHAR";
    case WM_HOTKEY:
      return "WM_HOTKEY";
    case WM_CONTEXTMENU:
      return "WM_CONTEXTMENU";
    case WM_NCMOUSEMOVE:
      return "WM_NCMOUSEMOVE";
    case WM_NCRBUTTONDOWN:
      return "WM_NCRBUTTONDOWN";
    case WM_NCRBUTTONUP:
      return "WM_NCRBUTTONUP";
    case WM_NCLBUTTONDOWN:
      return "WM_NCLBUTTONDOWN";
    case WM_NCLBUTTONUP:
      return "WM_NCLBUTTONUP";
    case WM_SETFOCUS:
      return "WM_SETFOCUS";
    case WM_KILLFOCUS:
      return "WM_KILLFOCUS";
    case WM_ACTIVATE:
      return "WM_ACTIVATE";
    default:
      return nullptr;
  }
}

bool isInputMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_HOTKEY ||
         message == WM_INPUT;
}

void record(const Recorder& recorder, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool input = isInputMessage(message);
  const char* const name = messageName(message);
  if (!input && name == nullptr) return;
  std::string line = std::string(input ? "event" : "note") +
                     " t=" + std::to_string(microsecondsNow(recorder)) +
                     " msg=" + (name != nullptr ? name : hex(message)) + " code=" + hex(message) +
                     " wparam=" + hex(static_cast<unsigned long long>(wParam)) +
                     " lparam=" + hex(static_cast<std::uint32_t>(lParam));
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL) {
    // Client coordinates, and the same point on the screen.
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    line += " x=" + std::to_string(point.x) + " y=" + std::to_string(point.y);
    ClientToScreen(window, &point);
    line += " sx=" + std::to_string(point.x) + " sy=" + std::to_string(point.y);
  }
  emit(line);
}

HWND macroWindow() { return FindWindowW(kMacroClass, nullptr); }

bool isEditBox(HWND window) {
  return CompareStringOrdinal(className(window).c_str(), -1, L"Edit", -1, TRUE) == CSTR_EQUAL;
}

BOOL CALLBACK findEditBox(HWND child, LPARAM out) {
  if (!isEditBox(child)) return TRUE;
  *reinterpret_cast<HWND*>(out) = child;
  return FALSE;
}

HWND macroEditBox() {
  const HWND main = macroWindow();
  if (main == nullptr) return nullptr;
  HWND found = nullptr;
  EnumChildWindows(main, findEditBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::string rectFields(const char* prefix, const RECT& rect) {
  return std::string(" ") + prefix + "=" + std::to_string(rect.left) + "," +
         std::to_string(rect.top) + "," + std::to_string(rect.right - rect.left) + "," +
         std::to_string(rect.bottom - rect.top);
}

void inspect() {
  const HWND main = macroWindow();
  if (main == nullptr) {
    emit("reply inspect ok=0");
    return;
  }
  RECT outer{};
  RECT client{};
  GetWindowRect(main, &outer);
  GetClientRect(main, &client);
  POINT clientOrigin{0, 0};
  ClientToScreen(main, &clientOrigin);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // The control of the macro's window that has the keyboard focus: its id.
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  const bool threadKnown =
      GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &thread) != FALSE;
  const int focusId = threadKnown && thread.hwndFocus != nullptr && thread.hwndFocus != main
                          ? GetDlgCtrlID(thread.hwndFocus)
                          : 0;
  emit("window" + rectFields("rect", outer) + rectFields("client", client) +
       " origin=" + std::to_string(clientOrigin.x) + "," + std::to_string(clientOrigin.y) +
       " style=" + hex(static_cast<std::uint32_t>(GetWindowLongW(main, GWL_STYLE))) +
       " exstyle=" + hex(static_cast<std::uint32_t>(GetWindowLongW(main, GWL_EXSTYLE))) +
       " visible=" + std::to_string(IsWindowVisible(main) != FALSE) + " title=" +
       hexText(windowText(main)) + " screen=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) +
       "," + std::to_string(GetSystemMetrics(SM_CYSCREEN)) +
       " btnface=" + std::to_string(GetRValue(face)) + "," + std::to_string(GetGValue(face)) + "," +
       std::to_string(GetBValue(face)) + " foreground=" +
       std::to_string(GetForegroundWindow() == main) + " focus=" + std::to_string(focusId));
  for (HWND child = GetWindow(main, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&rect), 2);
    const bool edit = isEditBox(child);
    emit("child class=" + hexText(className(child)) + " id=" + std::to_string(GetDlgCtrlID(child)) +
         rectFields("rect", rect) +
         " style=" + hex(static_cast<std::uint32_t>(GetWindowLongW(child, GWL_STYLE))) +
         " exstyle=" + hex(static_cast<std::uint32_t>(GetWindowLongW(child, GWL_EXSTYLE))) +
         " visible=" + std::to_string(IsWindowVisible(child) != FALSE) +
         " limit=" + (edit ? std::to_string(SendMessageW(child, EM_GETLIMITTEXT, 0, 0)) : "-") +
         " text=" + hexText(windowText(child)));
  }
  emit("reply inspect ok=1");
}

void labelFont(const std::string& argument) {
  const int dpi = argument.empty() ? macro::main_window::kBaseDpi : std::stoi(argument);
  const macro::LabelFont chosen = macro::chooseLabelFont(
      macro::wideFromGbk(macro::main_window::kInstructionText), macro::main_window::layoutAt(dpi));
  LOGFONTW face{};
  GetObjectW(chosen.font.get(), sizeof face, &face);
  emit("reply labelfont face=" + hexText(face.lfFaceName) +
       " pixels=" + std::to_string(face.lfHeight < 0 ? -face.lfHeight : face.lfHeight) +
       " pitch=" + std::to_string(chosen.lines.linePitch) +
       " offset=" + std::to_string(chosen.lines.cellOffset) +
       " space=" + std::to_string(chosen.lines.spaceAdvance));
}

// A face given by name at a pixel size, set as the label sets it.
macro::LabelFont givenFont(const std::wstring& text, const std::string& faceHex, int pixels,
                           macro::Spaces spaces, const macro::main_window::Layout& layout) {
  std::string face;
  for (std::size_t i = 0; i + 1 < faceHex.size(); i += 2) {
    face.push_back(static_cast<char>(std::stoi(faceHex.substr(i, 2), nullptr, 16)));
  }
  LOGFONTW description{};
  description.lfHeight = -pixels;
  description.lfCharSet = DEFAULT_CHARSET;
  const std::wstring name = wide(face);
  name.copy(description.lfFaceName, LF_FACESIZE - 1);
  macro::UniqueFont font(CreateFontIndirectW(&description));
  const HDC dc = GetDC(nullptr);
  const macro::LineSetting lines = macro::setLabelText(dc, font.get(), text, spaces, layout).lines;
  ReleaseDC(nullptr, dc);
  return {std::move(font), lines};
}

void labelLayout(const std::string& argument) {
  std::istringstream words(argument);
  int dpi = macro::main_window::kBaseDpi;
  std::string faceHex;
  int pixels = 0;
  std::string spaces;
  words >> dpi >> faceHex >> pixels >> spaces;
  const std::wstring text = macro::wideFromGbk(macro::main_window::kInstructionText);
  const macro::main_window::Layout layout = macro::main_window::layoutAt(dpi);
  const macro::LabelFont chosen =
      faceHex.empty()
          ? macro::chooseLabelFont(text, layout)
          : givenFont(text, faceHex, pixels,
                      spaces == "own" ? macro::Spaces::kOwn : macro::Spaces::kWidened, layout);
  const HDC dc = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(dc, chosen.font.get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int pitch = chosen.lines.linePitch;
  int number = 0;
  for (const std::wstring_view line : macro::labelLines(text)) {
    ++number;
    if (line.empty()) continue;
    std::vector<int> ends(line.size());
    SIZE size{};
    GetTextExtentExPointW(dc, line.data(), static_cast<int>(line.size()), 0, nullptr, ends.data(),
                          &size);
    std::string xs;
    int x = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (i > 0) xs.push_back(',');
      xs.append(std::to_string(x));
      x += line[i] == L' ' ? chosen.lines.spaceAdvance : ends[i] - (i > 0 ? ends[i - 1] : 0);
    }
    const int band = (number - 1) * pitch;
    const int baseline = band + chosen.lines.cellOffset + static_cast<int>(metrics.tmAscent);
    emit("glyphs line=" + std::to_string(number) + " band=" + std::to_string(band) + "," +
         std::to_string(pitch) + " baseline=" + std::to_string(baseline) + " x=" + xs);
  }
  SelectObject(dc, previous);
  ReleaseDC(nullptr, dc);
  emit("reply labellayout ok=1");
}

void resources(const std::string& path) {
  const std::wstring file = wide(path);
  const HMODULE module = LoadLibraryExW(file.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  const bool icon =
      module != nullptr && FindResourceW(module, MAKEINTRESOURCEW(1), RT_GROUP_ICON) != nullptr;
  if (module != nullptr) FreeLibrary(module);

  std::string version = "-";
  std::string filename = "-";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
  std::string block(size, '\0');
  if (size != 0 && GetFileVersionInfoW(file.c_str(), 0, size, block.data()) != FALSE) {
    const auto value = [&block](const wchar_t* name) -> std::string {
      void* text = nullptr;
      UINT length = 0;
      if (VerQueryValueW(block.data(), name, &text, &length) == FALSE || length == 0) return "-";
      return hexText(static_cast<const wchar_t*>(text));
    };
    version = value(L"\\StringFileInfo\\040904B0\\FileVersion");
    filename = value(L"\\StringFileInfo\\040904B0\\OriginalFilename");
  }
  emit("reply resources icon=" + std::to_string(icon) + " version=" + version +
       " filename=" + filename);
}

void focus(const Recorder& recorder) {
  SetForegroundWindow(recorder.window);
  SetActiveWindow(recorder.window);
  SetFocus(recorder.window);
  RECT client{};
  GetClientRect(recorder.window, &client);
  POINT centre{(client.right - client.left) / 2, (client.bottom - client.top) / 2};
  ClientToScreen(recorder.window, &centre);
  SetCursorPos(centre.x, centre.y);
  POINT cursor{};
  GetCursorPos(&cursor);
  emit("reply focus foreground=" + std::to_string(GetForegroundWindow() == recorder.window) +
       " focus=" + std::to_string(GetFocus() == recorder.window) +
       " x=" + std::to_string(cursor.x) + " y=" + std::to_string(cursor.y));
}

void click(int x, int y) {
  SetCursorPos(x, y);
  mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
  mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  emit("reply click x=" + std::to_string(x) + " y=" + std::to_string(y));
}

void ping(const Recorder& recorder, UINT timeoutMs) {
  const HWND main = macroWindow();
  DWORD_PTR result = 0;
  const long long t = microsecondsNow(recorder);
  const bool answered =
      main != nullptr && SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                                             timeoutMs, &result) != 0;
  emit("reply ping ok=" + std::to_string(answered) +
       " us=" + std::to_string(microsecondsNow(recorder) - t));
}

void memory() {
  const HWND main = macroWindow();
  DWORD processId = 0;
  if (main != nullptr) GetWindowThreadProcessId(main, &processId);
  const UniqueHandle process(
      processId == 0 ? nullptr
                     : OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (process == nullptr ||
      GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters) == FALSE) {
    emit("reply memory ok=0 error=" + std::to_string(GetLastError()));
    return;
  }
  // On Windows PrivateUsage and PagefileUsage are both the commit charge;
  // Wine leaves the first at 0 and gives the process's anonymous memory,
  // resident or swapped out, as the second.
  emit("reply memory ok=1 private=" + std::to_string(counters.PrivateUsage) +
       " pagefile=" + std::to_string(counters.PagefileUsage) +
       " working=" + std::to_string(counters.WorkingSetSize) +
       " peakworking=" + std::to_string(counters.PeakWorkingSetSize));
}

void pressKey(BYTE key) {
  keybd_event(key, 0, 0, 0);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

void finishPresses(Recorder& recorder, bool stalled) {
  PressRun& run = recorder.presses;
  run.active = false;
  KillTimer(recorder.window, kStallTimerId);
  emit("reply presses sent=" + std::to_string(run.sent) +
       " arrived=" + std::to_string(run.arrived) + " stalled=" + std::to_string(stalled) +
       " t0=" + std::to_string(run.started) + " t1=" + std::to_string(run.lastProgress));
}

// Keeps up to `ahead` presses waiting for their gesture; ends the run when
// every gesture has arrived.
void topUpPresses(Recorder& recorder) {
  PressRun& run = recorder.presses;
  while (run.sent < run.total && run.sent - run.arrived < run.ahead) {
    pressKey(run.key);
    ++run.sent;
  }
  if (run.arrived >= run.total) finishPresses(recorder, false);
}

void startPresses(Recorder& recorder, const std::string& argument) {
  std::istringstream words(argument);
  int key = 0;
  PressRun run;
  words >> key >> run.total >> run.ahead;
  if (!words || key <= 0 || key > 0xFE || run.total <= 0 || run.ahead <= 0) {
    emit("reply presses error=bad-arguments");
    return;
  }
  run.active = true;
  run.key = static_cast<BYTE>(key);
  run.started = run.lastProgress = microsecondsNow(recorder);
  recorder.presses = run;
  SetTimer(recorder.window, kStallTimerId, 250, nullptr);
  topUpPresses(recorder);
}

// A gesture ends with its second Enter key-up.
void countGestureEnd(Recorder& recorder, UINT message, WPARAM wParam) {
  PressRun& run = recorder.presses;
  if (!run.active || message != WM_KEYUP || wParam != VK_RETURN) return;
  run.lastProgress = microsecondsNow(recorder);
  if (++run.enterReleases % 2 == 0) {
    ++run.arrived;
    topUpPresses(recorder);
  }
}

void checkStall(Recorder& recorder) {
  const PressRun& run = recorder.presses;
  if (run.active && microsecondsNow(recorder) - run.lastProgress > kStallMicroseconds)
    finishPresses(recorder, true);
}

void chord(Recorder& recorder, const std::string& argument) {
  std::istringstream words(argument);
  int modifier = 0;
  int key = 0;
  words >> modifier >> key;
  if (!words || modifier <= 0 || modifier > 0xFE || key <= 0 || key > 0xFE) {
    emit("reply chord error=bad-arguments");
    return;
  }
  const long long t = microsecondsNow(recorder);
  keybd_event(static_cast<BYTE>(modifier), 0, 0, 0);
  pressKey(static_cast<BYTE>(key));
  keybd_event(static_cast<BYTE>(modifier), 0, KEYEVENTF_KEYUP, 0);
  emit("reply chord t=" + std::to_string(t));
}

void setText(const std::string& argument) {
  const HWND edit = macroEditBox();
  const std::wstring text = wide(argument);
  const bool ok = edit != nullptr &&
                  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
  emit("reply settext ok=" + std::to_string(ok) +
       " text=" + hexText(edit ? windowText(edit) : L""));
}

using Command = void (*)(Recorder&, const std::string&);

const std::map<std::string, Command>& commands() {
  static const std::map<std::string, Command> table{
      {"focus", [](Recorder& recorder, const std::string&) { focus(recorder); }},
      {"foreground",
       [](Recorder& recorder, const std::string&) {
         emit("reply foreground foreground=" +
              std::to_string(GetForegroundWindow() == recorder.window) +
              " focus=" + std::to_string(GetFocus() == recorder.window));
       }},
      {"press",
       [](Recorder& recorder, const std::string& argument) {
         const auto key = static_cast<BYTE>(std::stoi(argument));
         const long long t = microsecondsNow(recorder);
         pressKey(key);
         emit("reply press t=" + std::to_string(t) + " vk=" + std::to_string(key));
       }},
      {"chord", chord},
      {"grab",
       [](Recorder& recorder, const std::string& argument) {
         const BOOL ok = RegisterHotKey(recorder.window, ++recorder.hotkeysGrabbed, 0,
                                        static_cast<UINT>(std::stoi(argument)));
         const DWORD error = ok != FALSE ? 0 : GetLastError();
         emit("reply grab ok=" + std::to_string(ok != FALSE) + " error=" + std::to_string(error));
       }},
      {"click",
       [](Recorder&, const std::string& argument) {
         std::istringstream words(argument);
         int x = 0;
         int y = 0;
         words >> x >> y;
         click(x, y);
       }},
      {"presses", startPresses},
      {"find",
       [](Recorder&, const std::string&) {
         const HWND main = macroWindow();
         emit("reply find found=" +
              std::to_string(main != nullptr && IsWindowVisible(main) != FALSE));
       }},
      {"settext", [](Recorder&, const std::string& argument) { setText(argument); }},
      {"inspect", [](Recorder&, const std::string&) { inspect(); }},
      {"ping",
       [](Recorder& recorder, const std::string& argument) {
         ping(recorder, static_cast<UINT>(std::stoul(argument)));
       }},
      {"memory", [](Recorder&, const std::string&) { memory(); }},
      {"close",
       [](Recorder&, const std::string&) {
         const HWND main = macroWindow();
         emit("reply close ok=" +
              std::to_string(main != nullptr && PostMessageW(main, WM_CLOSE, 0, 0) != FALSE));
       }},
      {"resources", [](Recorder&, const std::string& argument) { resources(argument); }},
      {"labelfont", [](Recorder&, const std::string& argument) { labelFont(argument); }},
      {"labellayout", [](Recorder&, const std::string& argument) { labelLayout(argument); }},
      {"quit",
       [](Recorder& recorder, const std::string&) {
         emit("reply quit ok=1");
         DestroyWindow(recorder.window);
       }},
  };
  return table;
}

void runCommand(Recorder& recorder, const std::string& line) {
  const std::size_t space = line.find(' ');
  const std::string name = line.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
  const auto command = commands().find(name);
  if (command == commands().end()) {
    emit("reply " + name + " error=unknown-command");
    return;
  }
  command->second(recorder, argument);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* const recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (recorder != nullptr) {
    record(*recorder, window, message, wParam, lParam);
    countGestureEnd(*recorder, message, wParam);
  }
  switch (message) {
    case kCommandMessage: {
      const auto* const line = reinterpret_cast<std::string*>(lParam);
      if (recorder != nullptr) runCommand(*recorder, *line);
      delete line;
      return 0;
    }
    case kEndOfInputMessage:
      DestroyWindow(window);
      return 0;
    case WM_TIMER:
      if (recorder != nullptr && wParam == kStallTimerId) checkStall(*recorder);
      return 0;
    case WM_CONTEXTMENU:
      return 0;  // no menu: the next click must reach this window too
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int main() {
  // The macro's carried face, so that the label font chosen here is its.
  const macro::CarriedFace carried(GetModuleHandleW(nullptr));
  Recorder recorder;
  QueryPerformanceFrequency(&recorder.frequency);

  WNDCLASSEXW description{};
  description.cbSize = sizeof description;
  description.lpfnWndProc = windowProc;
  description.hInstance = GetModuleHandleW(nullptr);
  description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  description.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
  description.lpszClassName = kRecorderClass;
  if (RegisterClassExW(&description) == 0) return 1;
  // Top left, clear of the macro's window, which is centred.
  recorder.window =
      CreateWindowExW(0, kRecorderClass, L"input recorder", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                      10, 300, 200, nullptr, nullptr, description.hInstance, nullptr);
  if (recorder.window == nullptr) return 1;
  SetWindowLongPtrW(recorder.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder));
  emit("ready");

  // Commands are read on their own thread and run on the window's.
  const HWND window = recorder.window;
  std::thread reader([window] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      auto* const command = new std::string(line);
      if (PostMessageW(window, kCommandMessage, 0, reinterpret_cast<LPARAM>(command)) == FALSE) {
        delete command;
        return;
      }
    }
    PostMessageW(window, kEndOfInputMessage, 0, 0);
  });
  reader.detach();

  // No TranslateMessage: only the messages the input itself makes are recorded.
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
