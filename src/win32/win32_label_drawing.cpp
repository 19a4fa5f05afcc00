/*
 * A subclass answers the label's paint messages: labelProc takes the LabelFont from its reference
 * data, paint fills the background and selects the font, and drawLabelLines steps down the text
 * one line pitch at a time. WM_PAINT and WM_PRINTCLIENT share that path, so both give the same
 * picture. The LabelFont is held by address, not copied, so it must not move while the label
 * exists.
 */
#include "win32_label_drawing.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace macro {
namespace {

constexpr UINT_PTR kSubclassId = 1;

void drawLine(HDC dc, int top, std::wstring_view line, const LineSetting& lines) {
  if (line.empty()) return;
  const auto count = static_cast<int>(line.size());
  // Each character's own advance, a space's as the setting says.
  std::vector<int> ends(line.size());
  SIZE size{};
  GetTextExtentExPointW(dc, line.data(), count, 0, nullptr, ends.data(), &size);
  std::vector<INT> advances(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // The ends are running totals: 7, 11, 18 with a space in the middle and a spaceAdvance of 6
    // give advances 7, 6, 7.
    advances[i] = line[i] == L' ' ? lines.spaceAdvance : ends[i] - (i > 0 ? ends[i - 1] : 0);
  }
  ExtTextOutW(dc, 0, top + lines.cellOffset, 0, nullptr, line.data(), static_cast<UINT>(count),
              advances.data());
}

// The label's client area as it shows: the parent's brush for a static
// control (the parent sets the colours too), then the text.
void paint(HWND label, HDC dc, const RECT& area, const LabelFont& font) {
  // Sent before any text is drawn, as the parent's handler may set the text colour on this dc.
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(label), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(label)));
  if (brush == nullptr) brush = GetSysColorBrush(COLOR_BTNFACE);
  FillRect(dc, &area, brush);
  const HGDIOBJ previous = SelectObject(dc, font.font.get());
  SetBkMode(dc, TRANSPARENT);
  const int length = GetWindowTextLengthW(label);
  // One more for the terminator GetWindowTextW writes; the resize then cuts to what was copied,
  // which can be less than the length reported.
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(std::max(GetWindowTextW(label, text.data(), length + 1), 0)));
  drawLabelLines(dc, text, font.lines);
  SelectObject(dc, previous);
}

LRESULT CALLBACK labelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                           DWORD_PTR data) {
  const auto& font = *reinterpret_cast<const LabelFont*>(data);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT painting{};
      if (const HDC dc = BeginPaint(label, &painting)) {
        paint(label, dc, painting.rcPaint, font);
        EndPaint(label, &painting);
      }
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(label, &client);
      paint(label, reinterpret_cast<HDC>(wParam), client, font);
      return 0;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(label, labelProc, kSubclassId);
      break;
    default:
      break;
  }
  return DefSubclassProc(label, message, wParam, lParam);
}

}  // namespace

void drawLabelLines(HDC dc, std::wstring_view text, const LineSetting& lines) {
  int top = 0;
  for (const std::wstring_view line : labelLines(text)) {
    drawLine(dc, top, line, lines);
    // An empty line draws nothing but still takes its pitch, so later lines keep their places.
    top += lines.linePitch;
  }
}

bool drawLabelItself(HWND label, const LabelFont& font) {
  return SetWindowSubclass(label, labelProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&font)) !=
         FALSE;
}

}  // namespace macro
