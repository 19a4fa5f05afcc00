/*
 * Builds the fixed-size window, ties its controls to the controller and reports where everything
 * lies. The constructor lays out the controls; start() then creates the native window, the
 * controller and the event bindings, in that order, before the window is shown. The interval text
 * crosses to the controller through a copy under a mutex, so the edit box itself is read only by
 * the window's own code. Once a frame is known, the window shrinks by it to keep its outer size
 * and is centred again.
 */
#include "x11_main_window.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "main_window.h"
#include "x11_text.h"

namespace macro {
namespace {

namespace layout = main_window;

// A CJK font that the project installs. Its fixed-pitch variant has
// half-width Latin glyphs, so the ninth line's run of spaces is as wide as
// the gap the edit box fills; at 11 pixels the twelve lines fit the label.
constexpr const char* kFontFamily = "WenQuanYi Micro Hei Mono";
constexpr int kFontPixelSize = 11;

QRect toQRect(const layout::Rect& r) { return {r.x, r.y, r.width, r.height}; }

QString fromGbk(std::string_view gbk) { return QString::fromStdString(gbkToUtf8(gbk)); }

// The instruction text as the label shows it: its CR LF pairs become line breaks.
QString instructionText() {
  QString text = fromGbk(layout::kInstructionText);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

// Waits for the server's answer. The 0 asks for the atom to be created when it does not exist yet;
// a failed request gives XCB_ATOM_NONE.
xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* const reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  // The caller owns an xcb reply and frees it; free() accepts the null of a failed request.
  std::free(reply);
  return atom;
}

// Qt writes the program's name into a title left empty; this window's title
// is empty, for window managers that read either title property.
void clearTitle(WId window) {
  const auto* const x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Null when Qt runs on a platform other than X11: there is no xcb connection to write to then.
  if (x11 == nullptr) return;
  xcb_connection_t* const connection = x11->connection();
  const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
  for (const std::string_view property : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
    // Replacing with zero items of 8 bits leaves the property present but empty, whereas deleting
    // it would leave the window without one.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                        internAtom(connection, property), utf8, 8, 0, nullptr);
  }
  xcb_flush(connection);
}

}  // namespace

void FeedbackLabel::raiseFeedback(desktop::HotkeyId id, std::int32_t extra) {
  // Nothing is bound until start(), and calling an empty std::function would throw.
  if (handler_) handler_(id, extra);
}

void RepeatTimerControl::raisePeriodic() {
  if (handler_) handler_();
}

X11MainWindow::X11MainWindow(desktop::DesktopServices& desktop, ControllerCall callController)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      编辑框1(new QLineEdit(this)),
      标签1(new FeedbackLabel(this)),
      desktop_(desktop),
      callController_(std::move(callController)) {
  QFont font(QString::fromLatin1(kFontFamily));
  font.setPixelSize(kFontPixelSize);
  setFont(font);
  setWindowTitle(QString());
  setFixedSize(layout::kOuterWidth, layout::kOuterHeight);

  标签1->setObjectName(QStringLiteral("标签1"));
  标签1->setGeometry(toQRect(layout::kInstructions));
  标签1->setText(instructionText());
  标签1->setTextFormat(Qt::PlainText);
  标签1->setWordWrap(true);
  标签1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  标签1->setAutoFillBackground(true);
  标签1->setBackgroundRole(QPalette::Button);
  标签1->setForegroundRole(QPalette::WindowText);
  QPalette labelPalette = 标签1->palette();
  // The text stays black whatever the desktop's theme sets.
  labelPalette.setColor(QPalette::WindowText, Qt::black);
  标签1->setPalette(labelPalette);

  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(toQRect(layout::kIntervalEdit));
  编辑框1->setText(fromGbk(layout::kInitialInterval));
  // QLineEdit stops at 32767 characters unless told otherwise.
  编辑框1->setMaxLength(std::numeric_limits<int>::max());
  // Members are initialised in the order the class declares them, so the label is created after
  // the edit box and would cover it.
  编辑框1->raise();
  // The first text was set before the connection below exists, so its copy is taken by hand.
  intervalText_ = 编辑框1->text();
  connect(编辑框1, &QLineEdit::textChanged, this, [this](const QString& text) {
    const std::lock_guard lock(intervalMutex_);
    intervalText_ = text;
  });
}

// To be called once, after construction. winId() forces the native window into being, since the
// title, the timer and the controller all need its handle before the window is shown.
void X11MainWindow::start() {
  const auto handle = static_cast<desktop::NativeHandle>(winId());
  clearTitle(winId());
  时钟1.setWindow(handle);
  controller_.emplace(
      desktop_, handle, *标签1,
      [this] {
        // The lock is held only to copy the QString, which shares its data; the conversion runs
        // outside it, so typing never waits for a long text to be converted.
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
  // Bound only once controller_ holds a value, as both handlers dereference it unchecked.
  标签1->bindFeedback([this](desktop::HotkeyId id, std::int32_t extra) {
    controller_->onHotkeyFeedback(id, extra);
  });
  时钟1.bindPeriodic([this] { controller_->onRepeatTick(); });

  centreOnPrimaryScreen();
  // Returns when the controller has handled the event, so the window appears only after that.
  callController_([this] { controller_->onMainWindowCreated(); });
  show();
}

bool X11MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The base class handles the event first. A frame can become known at either of these events, as
  // the window manager adds it on its own time.
  if (event->type() == QEvent::Show || event->type() == QEvent::Move) fitFrame();
  return handled;
}

void X11MainWindow::fitFrame() {
  const QWindow* const window = windowHandle();
  if (window == nullptr) return;
  const QMargins frame = window->frameMargins();
  // Resizing and moving below can bring further move events back here; with the margins already
  // stored, they end at this line instead of looping.
  if (frame == fittedFrame_) return;
  fittedFrame_ = frame;
  // Qt sizes a window without its frame: margins of 1 left, 1 right, 20 top and 1 bottom take 2
  // from the width and 21 from the height.
  setFixedSize(layout::kOuterWidth - frame.left() - frame.right(),
               layout::kOuterHeight - frame.top() - frame.bottom());
  centreOnPrimaryScreen();
}

void X11MainWindow::centreOnPrimaryScreen() {
  const QScreen* const screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const layout::Point origin = layout::centredOrigin(area.width(), area.height());
  // The primary screen need not start at 0, 0 on the X desktop, so its own offset is added to the
  // centred origin.
  move(area.x() + origin.x, area.y() + origin.y);  // a window's position is its frame's
}

std::string X11MainWindow::geometryReport() const {
  std::ostringstream out;
  const auto rect = [&out](const char* name, const QRect& r) {
    out << name << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << '\n';
  };
  out << "id " << winId() << '\n';
  rect("window", frameGeometry());
  rect("client", geometry());
  // Children from the top of the stack down.
  const QObjectList& children = this->children();
  // Qt keeps later-raised children at the end of the list, so walking it backwards gives the
  // topmost first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (const auto* widget = qobject_cast<const QWidget*>(*it)) {
      rect(("control " + widget->objectName().toStdString()).c_str(), widget->geometry());
    }
  }

  // Where the label's lines fall, with the same metrics and flags it draws with.
  const QFontMetrics metrics(标签1->font());
  const QRect textArea = 标签1->contentsRect();
  const QString text = 标签1->text();
  const QRect drawn =
      metrics.boundingRect(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  out << "text " << drawn.height() / metrics.lineSpacing() << ' ' << metrics.lineSpacing() << ' '
      << drawn.width() << ' ' << drawn.height() << '\n';

  // The gap of the interval line: after its leading words, up to its trailing ones.
  const QString line = text.split(QLatin1Char('\n')).value(layout::kIntervalLine - 1);
  const qsizetype gapStart = line.indexOf(QLatin1Char(' '));
  // For "ab   cd" the gap starts at 2 and ends at 5, the first character after the spaces. Without
  // a space both stay -1, the loop is skipped and the two reported edges coincide.
  qsizetype gapEnd = gapStart;
  while (gapEnd >= 0 && gapEnd < line.size() && line[gapEnd] == QLatin1Char(' ')) ++gapEnd;
  const QPoint origin = 标签1->geometry().topLeft() + textArea.topLeft();
  const int top = origin.y() + (layout::kIntervalLine - 1) * metrics.lineSpacing();
  out << "gap " << origin.x() + metrics.horizontalAdvance(line.left(gapStart)) << ' '
      << origin.x() + metrics.horizontalAdvance(line.left(gapEnd)) << ' ' << top << ' '
      << top + metrics.height() << '\n';
  return out.str();
}

}  // namespace macro
