#include "win32_label_font.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <initializer_list>
#include <optional>

#include "main_window.h"
#include "win32_carried_face.h"
#include "win32_glyph_check.h"
#include "win32_warning.h"

namespace macro {
namespace {

// Below this no text is worth reading.
constexpr int kSmallestPixels = 6;
// How many pixels below the size that fits a face may go to draw its
// characters whole: some draw them whole only where they are too small to
// read, and the carried face does better.
constexpr int kSmallerToDrawWhole = 1;
// Faces tried before those the system lists: SimSun, installed with every
// display language on older Windows, under its English and Chinese names;
// then the UI face of newer ones, which install SimSun only with their
// Chinese fonts.
constexpr const wchar_t* kNamedFaces[] = {L"SimSun", L"宋体", L"Microsoft YaHei UI",
                                          L"Microsoft YaHei"};

// The screen's device context, released when it goes.
class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  ~ScreenDc() {
    if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
  }
  [[nodiscard]] HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// A font selected into a device context until this goes.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font) : dc_(dc), previous_(SelectObject(dc, font)) {}
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;
  ~SelectedFont() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

int extent(HDC dc, std::wstring_view text) {
  SIZE size{};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The rows the ink of the text's glyphs takes, from the top of the font's
// cell; the whole cell where the font has no outlines to measure.
std::pair<int, int> inkRows(HDC dc, const TEXTMETRICW& metrics, std::wstring_view text) {
  constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const auto cell = static_cast<int>(metrics.tmHeight);
  int top = cell;
  int bottom = 0;
  for (const wchar_t c : text) {
    if (std::iswspace(c) != 0) continue;
    GLYPHMETRICS glyph{};
    if (GetGlyphOutlineW(dc, c, GGO_METRICS, &glyph, 0, nullptr, &kIdentity) == GDI_ERROR) {
      return {0, cell};
    }
    const int glyphTop = metrics.tmAscent - glyph.gmptGlyphOrigin.y;
    top = std::min(top, glyphTop);
    bottom = std::max(bottom, glyphTop + static_cast<int>(glyph.gmBlackBoxY));
  }
  return top < bottom ? std::pair{top, bottom} : std::pair{0, cell};
}

int CALLBACK noteFace(const LOGFONTW* /*font*/, const TEXTMETRICW* /*metrics*/, DWORD /*type*/,
                      LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

int CALLBACK collectFace(const LOGFONTW* font, const TEXTMETRICW* /*metrics*/, DWORD /*type*/,
                         LPARAM faces) {
  // A face whose name starts with @ is the vertical form of another.
  if (font->lfFaceName[0] != L'@') {
    reinterpret_cast<std::vector<std::wstring>*>(faces)->emplace_back(font->lfFaceName);
  }
  return 1;
}

wchar_t lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }

bool sameName(std::wstring_view a, std::wstring_view b) {
  return std::ranges::equal(a, b, [](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

// Whether the face's name holds one of the words, as a word of its own
// where `whole` (the region marks: "SC", not the "sc" of a longer word).
bool names(std::wstring_view face, std::initializer_list<std::wstring_view> words, bool whole) {
  std::wstring folded(face);
  for (wchar_t& c : folded) c = lower(c);
  const auto isLetter = [](wchar_t c) { return std::iswalpha(static_cast<wint_t>(c)) != 0; };
  for (const std::wstring_view word : words) {
    std::wstring wanted(word);
    for (wchar_t& c : wanted) c = lower(c);
    for (std::size_t at = folded.find(wanted); at != std::wstring::npos;
         at = folded.find(wanted, at + 1)) {
      const std::size_t end = at + wanted.size();
      if (!whole || ((at == 0 || !isLetter(folded[at - 1])) &&
                     (end == folded.size() || !isLetter(folded[end])))) {
        return true;
      }
    }
  }
  return false;
}

// The characters the interval box shows most: digits and Latin.
constexpr std::wstring_view kBoxCharacters = L"0123456789.-+eE";

// The font at the largest pixel size from its own down whose text fits and,
// where `whole` asks for it, is drawn whole; a face that draws it whole only
// well below the size that fits does not do. Its height keeps its meaning:
// the characters' (negative) or the cell's.
std::optional<LabelFont> fitted(HDC dc, LOGFONTW font, std::wstring_view text, Spaces spaces,
                                const main_window::Layout& layout, bool whole) {
  const int sign = font.lfHeight > 0 ? 1 : -1;
  std::optional<int> firstFit;
  for (int pixels = std::abs(font.lfHeight); pixels >= kSmallestPixels; --pixels) {
    if (firstFit && *firstFit - pixels > kSmallerToDrawWhole) break;
    font.lfHeight = sign * pixels;
    UniqueFont candidate(CreateFontIndirectW(&font));
    if (candidate.get() == nullptr) continue;
    const SetText set = setLabelText(dc, candidate.get(), text, spaces, layout);
    if (!label_fit::fits(set.measured, layout)) continue;
    if (!firstFit) firstFit = pixels;
    if (!whole || drawsWhole(dc, font, text)) return LabelFont{std::move(candidate), set.lines};
  }
  return std::nullopt;
}

// The font's setting at its own size, fitting or not.
LabelFont asItIs(HDC dc, const LOGFONTW& font, std::wstring_view text,
                 const main_window::Layout& layout) {
  UniqueFont own(CreateFontIndirectW(&font));
  LineSetting lines{};
  if (dc != nullptr && own.get() != nullptr) {
    lines = setLabelText(dc, own.get(), text, Spaces::kWidened, layout).lines;
  }
  return {std::move(own), lines};
}

}  // namespace

std::vector<std::wstring_view> labelLines(std::wstring_view text) {
  constexpr std::wstring_view kBreak = L"\r\n";
  std::vector<std::wstring_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find(kBreak, start), text.size());
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) return lines;
    start = end + kBreak.size();
  }
}

UniqueFont& UniqueFont::operator=(UniqueFont&& other) noexcept {
  if (this != &other) {
    if (font_ != nullptr) DeleteObject(font_);
    font_ = std::exchange(other.font_, nullptr);
  }
  return *this;
}

UniqueFont::~UniqueFont() {
  if (font_ != nullptr) DeleteObject(font_);
}

SetText setLabelText(HDC dc, HFONT font, std::wstring_view text, Spaces spaces,
                     const main_window::Layout& layout) {
  const SelectedFont selected(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const auto [inkTop, inkBottom] = inkRows(dc, metrics, text);

  SetText set;
  LineSetting& lines = set.lines;
  // The font's own line height where twelve lines fit at it, as a static
  // control sets them; else closer, the ink centred in each line.
  lines.linePitch = std::min<int>(metrics.tmHeight, label_fit::largestLinePitch(layout));
  lines.cellOffset = metrics.tmHeight <= lines.linePitch
                         ? 0
                         : (lines.linePitch - (inkBottom - inkTop)) / 2 - inkTop;

  const std::vector<std::wstring_view> textLines = labelLines(text);
  const std::wstring_view interval = textLines.size() >= main_window::kIntervalLine
                                         ? textLines[main_window::kIntervalLine - 1]
                                         : std::wstring_view();
  const label_fit::Span gap = label_fit::gapOf(interval);
  const int lead = extent(dc, interval.substr(0, gap.begin));
  const int ownSpace = extent(dc, L" ");
  const int emSize = metrics.tmHeight - metrics.tmInternalLeading;
  lines.spaceAdvance = spaces == Spaces::kOwn
                           ? ownSpace
                           : static_cast<int>(label_fit::spaceAdvance(ownSpace, emSize, lead,
                                                                      gap.end - gap.begin, layout));

  label_fit::Measurement& measured = set.measured;
  measured.linePitch = lines.linePitch;
  measured.inkTop = lines.cellOffset + inkTop;
  measured.inkBottom = lines.cellOffset + inkBottom;
  measured.textHeight = static_cast<double>(textLines.size()) * lines.linePitch;
  for (const std::wstring_view line : textLines) {
    const auto widened = static_cast<int>(std::ranges::count(line, L' '));
    measured.lineWidths.push_back(extent(dc, line) + widened * (lines.spaceAdvance - ownSpace));
  }
  measured.gapStart = lead;
  measured.gapEnd = lead + static_cast<double>(gap.end - gap.begin) * lines.spaceAdvance;
  return set;
}

bool faceInstalled(HDC dc, std::wstring_view face) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  std::ranges::copy(face, wanted.lfFaceName);
  bool found = false;
  EnumFontFamiliesExW(dc, &wanted, noteFace, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

bool faceAvailable(HDC dc, std::wstring_view face) {
  if (faceInstalled(dc, face)) return true;
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  std::ranges::copy(face, wanted.lfFaceName);
  const UniqueFont font(CreateFontIndirectW(&wanted));
  if (font.get() == nullptr) return false;
  const SelectedFont selected(dc, font.get());
  wchar_t taken[LF_FACESIZE] = {};
  const int length = GetTextFaceW(dc, LF_FACESIZE, taken);
  return length > 0 && sameName(std::wstring_view(taken, std::wcslen(taken)), face);
}

bool hasEveryCharacter(HDC dc, HFONT font, std::wstring_view text) {
  std::wstring characters;
  for (const std::wstring_view line : labelLines(text)) characters += line;
  if (characters.empty()) return true;
  const SelectedFont selected(dc, font);
  std::vector<WORD> glyphs(characters.size());
  if (GetGlyphIndicesW(dc, characters.c_str(), static_cast<int>(characters.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) {
    return false;
  }
  return std::ranges::find(glyphs, WORD{0xFFFF}) == glyphs.end();
}

FaceRank rankOfFace(std::wstring_view face) {
  FaceRank rank;
  // Brush (kai) faces, then serif (Ming, Song, Mincho) ones, after plain ones.
  if (names(face, {L"kai", L"楷"}, false)) {
    rank.style = 2;
  } else if (names(face, {L"serif", L"ming", L"song", L"sung", L"mincho", L"明", L"宋"}, false)) {
    rank.style = 1;
  }
  if (names(face, {L"sc", L"cn", L"gb"}, true) || names(face, {L"简"}, false)) {
    rank.forms = 0;
  } else if (names(face, {L"jp", L"tc", L"hk", L"kr", L"tw"}, true) ||
             names(face, {L"繁"}, false)) {
    rank.forms = 2;
  } else {
    rank.forms = 1;
  }
  return rank;
}

std::vector<FaceCandidate> labelFaceCandidates(HDC dc) {
  std::vector<FaceCandidate> candidates;
  for (const wchar_t* face : kNamedFaces) candidates.push_back({face, Spaces::kWidened});
  LOGFONTW any{};
  any.lfCharSet = DEFAULT_CHARSET;
  std::vector<std::wstring> listed;
  EnumFontFamiliesExW(dc, &any, collectFace, reinterpret_cast<LPARAM>(&listed), 0);
  std::vector<std::wstring> faces;
  for (const std::wstring& face : listed) {
    const auto known = [&face](std::wstring_view other) { return sameName(face, other); };
    if (std::ranges::none_of(kNamedFaces, known) && std::ranges::none_of(faces, known) &&
        !known(CarriedFace::kFace)) {
      faces.push_back(face);
    }
  }
  std::ranges::stable_sort(faces, {}, [](const std::wstring& face) { return rankOfFace(face); });
  for (const Spaces spaces : {Spaces::kOwn, Spaces::kWidened}) {
    for (const std::wstring& face : faces) candidates.push_back({face, spaces});
  }
  for (const Spaces spaces : {Spaces::kOwn, Spaces::kWidened}) {
    candidates.push_back({CarriedFace::kFace, spaces});
  }
  return candidates;
}

LOGFONTW guiFontAt(int dpi) {
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  const ScreenDc screen;
  const int systemDpi = screen.get() != nullptr ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
  if (systemDpi > 0 && dpi > 0) gui.lfHeight = MulDiv(gui.lfHeight, dpi, systemDpi);
  return gui;
}

LOGFONTW boxFontAt(int dpi, const LabelFont& label) {
  LOGFONTW box = guiFontAt(dpi);
  const ScreenDc screen;
  const HDC dc = screen.get();
  if (dc == nullptr || label.font.get() == nullptr) return box;
  const UniqueFont gui(CreateFontIndirectW(&box));
  if (gui.get() != nullptr && hasEveryCharacter(dc, gui.get(), kBoxCharacters) &&
      drawsWhole(dc, box, kBoxCharacters)) {
    return box;
  }
  LOGFONTW face{};
  GetObjectW(label.font.get(), sizeof face, &face);
  std::ranges::copy(face.lfFaceName, box.lfFaceName);
  box.lfCharSet = face.lfCharSet;
  return box;
}

LabelFont chooseLabelFont(std::wstring_view text, const std::vector<FaceCandidate>& candidates,
                          const main_window::Layout& layout) {
  const ScreenDc screen;
  const LOGFONTW gui = guiFontAt(layout.dpi);
  const HDC dc = screen.get();
  if (dc == nullptr) return asItIs(dc, gui, text, layout);
  for (const FaceCandidate& candidate : candidates) {
    if (candidate.face.size() >= LF_FACESIZE || !faceAvailable(dc, candidate.face)) continue;
    LOGFONTW named = gui;
    // The characters' height in points, as a font dialog gives it.
    named.lfHeight = -MulDiv(kLabelPoints, layout.dpi, 72);
    named.lfCharSet = DEFAULT_CHARSET;
    std::ranges::fill(named.lfFaceName, L'\0');
    std::ranges::copy(candidate.face, named.lfFaceName);
    const UniqueFont probe(CreateFontIndirectW(&named));
    if (probe.get() == nullptr || !hasEveryCharacter(dc, probe.get(), text)) continue;
    if (auto font = fitted(dc, named, text, candidate.spaces, layout, true)) {
      return std::move(*font);
    }
  }
  desktop::warn(
      "no font at hand, not even the program's own, has every character of the instructions, "
      "draws them whole and fits them in the window; they take the default GUI font, in which "
      "the Chinese may show as empty boxes");
  if (auto font = fitted(dc, gui, text, Spaces::kWidened, layout, false)) return std::move(*font);
  desktop::warn("the instructions fit the window in no font at hand; they may run under the box");
  return asItIs(dc, gui, text, layout);
}

LabelFont chooseLabelFont(std::wstring_view text, const main_window::Layout& layout) {
  const ScreenDc screen;
  return chooseLabelFont(text, labelFaceCandidates(screen.get()), layout);
}

}  // namespace macro
