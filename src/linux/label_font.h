// The instruction label's font: a CJK font that fontconfig offers, or else the
// one the program carries, at the pixel size and line pitch that its own
// metrics allow, so that the twelve lines fit the label and the interval line
// leaves the edit box its gap.
#pragma once

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <vector>

namespace macro {

// Fontconfig's first sans-serif choice for Simplified Chinese that has every
// character of `text`, Latin included; empty when no installed font has them all.
[[nodiscard]] QString chineseFontFamily(const QString& text);

// The face the program carries for the label's characters (from its Qt
// resources), added to this process's fonts; empty when the resources lack it.
[[nodiscard]] QString carriedFontFamily();

struct LabelFont {
  QFont font;              // at its pixel size
  int linePitch = 0;       // from one line's top to the next
  int baseline = 0;        // from a line's top to its baseline: the ink centred in the line
  qreal spaceAdvance = 0;  // a space's width in the label, at least the font's own
};

// The largest pixel size, up to the 12 pixels the window is drawn for, at
// which `family` sets the instruction text into the label.
[[nodiscard]] LabelFont fitLabelFont(const QString& family, const QString& text);

// Text broken at its line breaks and wrapped at `width`, one line every
// linePitch pixels from the top.
class LabelLayout {
 public:
  LabelLayout(const QString& text, const LabelFont& font, qreal width);

  struct Line {
    qreal top;
    qreal left;
    qreal width;    // the advance of its text
    int paragraph;  // from 0, counted at the line breaks
  };
  [[nodiscard]] const std::vector<Line>& lines() const { return lines_; }
  // The x of a character of one paragraph, from the left edge.
  [[nodiscard]] qreal cursorX(int paragraph, int position) const;

  void draw(QPainter* painter, QPointF origin) const;

 private:
  std::vector<std::unique_ptr<QTextLayout>> paragraphs_;
  std::vector<Line> lines_;
};

}  // namespace macro
