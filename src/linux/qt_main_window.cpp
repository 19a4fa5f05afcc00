#include "qt_main_window.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QtMath>

#include <algorithm>
#include <chrono>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "gbk_text.h"
#include "label_fit.h"
#include "main_window.h"
#include "warning.h"

namespace macro {
namespace {

namespace layout = main_window;

// How long a window manager may take to announce the frame it will draw
// (Openbox answers in about 3 ms). Some managers claim the request but answer
// only once they manage the window: the start waits this long for them, and
// the window is re-fitted when their frame appears.
constexpr std::chrono::milliseconds kFrameAnswerTimeout{200};

// The icon the program's resources hold, for the taskbar and the frame.
QIcon programIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128}) {
    icon.addFile(QStringLiteral(":/icons/%1x%1/apps/banmacro.png").arg(size), QSize(size, size));
  }
  return icon;
}

QRect toQRect(const layout::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A frame that cannot be right (another client wrote it, say) is not fitted to.
bool fits(const QMargins& frame) {
  return layout::frameFits(frame.left(), frame.right(), frame.top(), frame.bottom());
}

QString fromGbk(std::string_view gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

// The instruction text as the label shows it: its CR LF pairs become line breaks.
QString instructionText() {
  QString text = fromGbk(layout::kInstructionText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

void FeedbackLabel::raiseFeedback(desktop::HotkeyId id, std::int32_t extra) {
  if (handler_) handler_(id, extra);
}

void FeedbackLabel::setInstructions(const QString& text, const LabelFont& font) {
  setFont(font.font);
  setText(text);
  layout_.emplace(text, font, contentsRect().width());
}

void FeedbackLabel::paintEvent(QPaintEvent* event) {
  if (!layout_) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  layout_->draw(&painter, contentsRect().topLeft());
}

void RepeatTimerControl::raisePeriodic() {
  if (handler_) handler_();
}

QtMainWindow::QtMainWindow(desktop::DesktopServices& services, ControllerCall callController)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      编辑框1(new QLineEdit(this)),
      标签1(new FeedbackLabel(this)),
      desktop_(services),
      callController_(std::move(callController)) {
  const QString text = instructionText();
  QString family = chineseFontFamily(text);
  if (family.isEmpty()) family = carriedFontFamily();
  if (family.isEmpty()) {
    desktop::warn(
        "no installed font has the window's Chinese characters: install the package "
        "fonts-wqy-microhei");
    family = QFont().family();
  }
  labelFont_ = fitLabelFont(family, text);
  setFont(labelFont_.font);
  setWindowTitle(QString());
  setWindowIcon(programIcon());
  setFixedSize(layout::kOuterWidth, layout::kOuterHeight);

  标签1->setObjectName(QStringLiteral("标签1"));
  标签1->setGeometry(toQRect(layout::kInstructions));
  标签1->setTextFormat(Qt::PlainText);
  标签1->setWordWrap(true);
  标签1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  标签1->setAutoFillBackground(true);
  标签1->setBackgroundRole(QPalette::Button);
  标签1->setForegroundRole(QPalette::WindowText);
  QPalette labelPalette = 标签1->palette();
  labelPalette.setColor(QPalette::WindowText, Qt::black);
  标签1->setPalette(labelPalette);
  标签1->setInstructions(text, labelFont_);

  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(toQRect(layout::kIntervalEdit));
  编辑框1->setText(fromGbk(layout::kInitialInterval));
  编辑框1->setMaxLength(std::numeric_limits<int>::max());
  编辑框1->raise();
  intervalText_ = 编辑框1->text();
  connect(编辑框1, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::lock_guard lock(intervalMutex_);
    intervalText_ = text;
  });
}

void QtMainWindow::start() {
  // The native window exists from here on, not yet mapped: what a window
  // manager reads when it maps it is set first.
  const WId window = winId();
  const auto handle = static_cast<desktop::NativeHandle>(window);
  desktop::clearTitle(window);
  desktop::setMoveAndCloseOnly(window);
  const QMargins announced = desktop::requestFrameExtents(window, kFrameAnswerTimeout);
  placeInFrame(fits(announced) ? announced : QMargins());
  frameWatcher_ =
      std::make_unique<desktop::FrameExtentsWatcher>(window, [this](const QMargins& frame) {
        if (frame == fittedFrame_ || !fits(frame)) return;
        QMetaObject::invokeMethod(
            this, [this, frame] { placeInFrame(frame); }, Qt::QueuedConnection);
      });
  时钟1.setWindow(handle);
  controller_.emplace(
      desktop_, handle, *标签1,
      [this] {
        QString text;
        {
          const std::lock_guard lock(intervalMutex_);
          text = intervalText_;
        }
        std::string utf8 = text.toStdString();
        // ASCII reads the same in GBK: a long pasted text needs no converter.
        const bool ascii =
            std::ranges::all_of(utf8, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        return ascii ? utf8 : utf8ToGbk(utf8);
      },
      时钟1);
  标签1->bindFeedback([this](desktop::HotkeyId id, std::int32_t extra) {
    controller_->onHotkeyFeedback(id, extra);
  });
  时钟1.bindPeriodic([this] { controller_->onRepeatTick(); });

  callController_([this] { controller_->onMainWindowCreated(); });
  show();
}

void QtMainWindow::placeInFrame(const QMargins& frame) {
  fittedFrame_ = frame;
  const QSize client(layout::kOuterWidth - frame.left() - frame.right(),
                     layout::kOuterHeight - frame.top() - frame.bottom());
  setFixedSize(client);
  const QScreen* const screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const layout::Point origin = layout::centredOrigin(area.width(), area.height());
  // The client's place, inside the frame whose corner is the centred origin.
  setGeometry(
      QRect(QPoint(area.x() + origin.x + frame.left(), area.y() + origin.y + frame.top()), client));
}

std::string QtMainWindow::geometryReport() const {
  std::ostringstream out;
  const auto rect = [&out](const char* name, const QRect& r) {
    out << name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
  };
  out << "id " << winId() << '\n';
  rect("window", geometry().marginsAdded(fittedFrame_));  // frame included
  rect("client", geometry());
  // Children from the top of the stack down.
  const QObjectList& children = this->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (const auto* widget = qobject_cast<const QWidget*>(*it)) {
      rect(("control " + widget->objectName().toStdString()).c_str(), widget->geometry());
    }
  }

  // Where the label's lines fall, as it draws them.
  const LabelLayout& lines = *标签1->instructionLayout();
  qreal widest = 0;
  for (const LabelLayout::Line& line : lines.lines()) widest = std::max(widest, line.width);
  const auto count = static_cast<int>(lines.lines().size());
  out << "text " << count << ' ' << labelFont_.linePitch << ' ' << qCeil(widest) << ' '
      << count * labelFont_.linePitch << '\n';
  out << "font " << labelFont_.font.pixelSize() << ' ' << labelFont_.linePitch << ' '
      << qRound(labelFont_.spaceAdvance) << '\n';
  out << "family " << QFontInfo(labelFont_.font).family().toStdString() << '\n';

  // The gap of the interval line: after its leading words, up to its trailing ones.
  const std::u16string line =
      标签1->text().split(QLatin1Char('\n')).value(layout::kIntervalLine - 1).toStdU16String();
  const label_fit::Span gap = label_fit::gapOf(std::u16string_view(line));
  const QPoint origin = 标签1->geometry().topLeft() + 标签1->contentsRect().topLeft();
  const auto placed = std::find_if(
      lines.lines().begin(), lines.lines().end(),
      [](const LabelLayout::Line& l) { return l.paragraph == layout::kIntervalLine - 1; });
  const int top = origin.y() + (placed != lines.lines().end() ? qFloor(placed->top) : 0);
  const int paragraph = layout::kIntervalLine - 1;
  out << "gap " << origin.x() + qFloor(lines.cursorX(paragraph, static_cast<int>(gap.begin))) << ' '
      << origin.x() + qCeil(lines.cursorX(paragraph, static_cast<int>(gap.end))) << ' ' << top
      << ' ' << top + labelFont_.linePitch << '\n';
  return out.str();
}

}  // namespace macro
