/*
 * Picks a font that can draw all the label's characters, finds the size and spacing at which they
 * fit, and lays the lines out for drawing. A family name comes from fontconfig's installed fonts
 * or from the program's resources. fitLabelFont measures that family and returns a LabelFont,
 * whose numbers LabelLayout turns into placed lines. The layout trusts them unchecked, so what is
 * measured here and how the lines are placed there must change together.
 */
#include "label_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextLine>
#include <QTextOption>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "label_fit.h"
#include "main_window.h"

namespace macro {
namespace {

namespace layout = main_window;

// The size the window's layout is drawn for: a full-width character 12
// pixels wide, a half-width one 6.
constexpr int kLargestPixelSize = 12;
constexpr int kSmallestPixelSize = 8;

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
// Destroying the set also releases its hold on the patterns in it, so a name must be copied out
// first.
struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

// Every character that is drawn, Latin and digits included: some CJK fonts
// leave ASCII to others, and the edit box shows its digits in this face too.
bool hasEveryCharacter(const FcPattern* font, const QString& text) {
  // Borrowed from the pattern, so it is not freed here.
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  const QList<uint> codePoints = text.toUcs4();
  return std::all_of(codePoints.begin(), codePoints.end(), [charset](uint c) {
    // Control characters such as the line breaks pass, since no glyph is drawn for them.
    return c < 0x20 || FcCharSetHasChar(charset, c) == FcTrue;
  });
}

// The font's English family name where it has one: the name Qt lists it by.
QString familyName(const FcPattern* font) {
  FcChar8* first = nullptr;
  // Family names and their languages are parallel lists: entry i of one belongs to entry i of the
  // other. The loop ends at the first missing index, and without an English entry the first name
  // is used.
  for (int i = 0;; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, i, &family) != FcResultMatch) break;
    if (i == 0) first = family;
    FcChar8* language = nullptr;
    if (FcPatternGetString(font, FC_FAMILYLANG, i, &language) == FcResultMatch &&
        QByteArrayView(reinterpret_cast<const char*>(language)) == "en") {
      return QString::fromUtf8(reinterpret_cast<const char*>(family));
    }
  }
  return first != nullptr ? QString::fromUtf8(reinterpret_cast<const char*>(first)) : QString();
}

}  // namespace

QString chineseFontFamily(const QString& text) {
  const std::unique_ptr<FcPattern, PatternDeleter> pattern(
      FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn")));
  if (pattern == nullptr) return {};
  // Both substitutions must come before the sort, which matches against the completed pattern.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // FcFalse keeps fonts that add no characters beyond those before them. Trimming could drop the
  // one font that has the whole text by itself.
  const std::unique_ptr<FcFontSet, FontSetDeleter> fonts(
      FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
  if (fonts == nullptr) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    if (hasEveryCharacter(fonts->fonts[i], text)) return familyName(fonts->fonts[i]);
  }
  return {};
}

QString carriedFontFamily() {
  const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/label_font.otf"));
  if (id < 0) return {};
  // A font that loads but lists no family gives an empty name, as a failed load does.
  return QFontDatabase::applicationFontFamilies(id).value(0);
}

LabelFont fitLabelFont(const QString& family, const QString& text) {
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  const QString interval = paragraphs.value(layout::kIntervalLine - 1);
  const label_fit::Span gap =
      label_fit::gapOf(std::u16string_view(reinterpret_cast<const char16_t*>(interval.utf16()),
                                           static_cast<std::size_t>(interval.size())));

  // Tries 12 pixels down to 8 and returns at the first size whose measurements fit.
  for (int size = kLargestPixelSize; size >= kSmallestPixelSize; --size) {
    QFont font(family);
    font.setPixelSize(size);
    const QFontMetricsF metrics(font);

    // The ink of the text's own glyphs sets the pitch, not the font's line
    // spacing: some CJK fonts keep room there for taller scripts.
    qreal inkTop = 0;
    qreal inkBottom = 0;
    for (const QString& paragraph : paragraphs) {
      if (paragraph.isEmpty()) continue;
      const QRectF ink = metrics.tightBoundingRect(paragraph);
      inkTop = std::min(inkTop, ink.top());
      inkBottom = std::max(inkBottom, ink.bottom());
    }
    const int top = static_cast<int>(std::floor(inkTop));
    const int inkHeight = static_cast<int>(std::ceil(inkBottom)) - top;
    const int pitch =
        std::min(static_cast<int>(std::ceil(metrics.lineSpacing())), label_fit::kLargestLinePitch);
    // Centres the ink in the pitch. Ink from -9.6 to 0.8 gives top -10 and height 11; with a pitch
    // of 13 the baseline is (13 - 11) / 2 + 10 = 11, so the ink runs from 1 to 11.8.
    const int baseline = (pitch - inkHeight) / 2 - top;

    // Spaces wide enough for the gap to reach past the box; every line
    // measured with them.
    const qreal lead = metrics.horizontalAdvance(interval.left(static_cast<qsizetype>(gap.begin)));
    const qreal ownSpace = metrics.horizontalAdvance(QLatin1Char(' '));
    const qreal space = label_fit::spaceAdvance(ownSpace, size, lead, gap.end - gap.begin);
    label_fit::Measurement measured{
        .linePitch = static_cast<double>(pitch),
        .inkTop = static_cast<double>(baseline + top),
        .inkBottom = baseline + inkBottom,
        .textHeight = static_cast<double>(paragraphs.size() * pitch),
        .lineWidths = {},
        .gapStart = lead,
        .gapEnd = lead + static_cast<qreal>(gap.end - gap.begin) * space,
    };
    for (const QString& paragraph : paragraphs) {
      const auto widened = static_cast<qreal>(paragraph.count(QLatin1Char(' ')));
      // Adds what widening gives each space: 17 spaces going from 3 to 5 pixels lengthen the line
      // by 34.
      measured.lineWidths.push_back(metrics.horizontalAdvance(paragraph) +
                                    widened * (space - ownSpace));
    }
    if (label_fit::fits(measured)) return {font, pitch, baseline, space};
  }

  // No size fitted: the largest one is used with the font's own line spacing, ascent and space
  // width.
  QFont font(family);
  font.setPixelSize(kLargestPixelSize);
  const QFontMetricsF metrics(font);
  return {font, static_cast<int>(std::ceil(metrics.lineSpacing())),
          static_cast<int>(std::ceil(metrics.ascent())),
          metrics.horizontalAdvance(QLatin1Char(' '))};
}

LabelLayout::LabelLayout(const QString& text, const LabelFont& font, qreal width) {
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WordWrap);
  // Spaces are widened by letter spacing on them alone.
  QTextCharFormat widened;
  widened.setFontLetterSpacingType(QFont::AbsoluteSpacing);
  // Letter spacing is added to a character's own advance, so only the difference is set here.
  widened.setFontLetterSpacing(font.spaceAdvance -
                               QFontMetricsF(font.font).horizontalAdvance(QLatin1Char(' ')));
  qreal top = 0;
  int index = 0;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    auto& layout = paragraphs_.emplace_back(std::make_unique<QTextLayout>(paragraph, font.font));
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> spaces;
    for (qsizetype i = paragraph.indexOf(QLatin1Char(' ')); i >= 0;
         i = paragraph.indexOf(QLatin1Char(' '), i + 1)) {
      spaces.append({static_cast<int>(i), 1, widened});
    }
    layout->setFormats(spaces);
    // Keeps the shaped glyphs after endLayout, so that repainting does not shape the text again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    // An empty paragraph still yields one line, so blank lines take up their pitch.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(width);
      // A line is positioned by its top, so its ascent is taken off to put the baseline in place:
      // baseline 11 and ascent 12.5 start it 1.5 pixels above top.
      line.setPosition(QPointF(0, top + font.baseline - line.ascent()));
      lines_.push_back({top, line.x(), line.naturalTextWidth(), index});
      top += font.linePitch;
    }
    layout->endLayout();
    ++index;
  }
}

qreal LabelLayout::cursorX(int paragraph, int position) const {
  const QTextLayout& layout = *paragraphs_.at(static_cast<std::size_t>(paragraph));
  // The placed line already includes the widened spaces, so the result matches what is drawn.
  return layout.lineForTextPosition(position).cursorToX(position);
}

void LabelLayout::draw(QPainter* painter, QPointF origin) const {
  // Each line's position already counts from the top of the whole text, so every paragraph takes
  // the same origin.
  for (const auto& paragraph : paragraphs_) paragraph->draw(painter, origin);
}

}  // namespace macro
