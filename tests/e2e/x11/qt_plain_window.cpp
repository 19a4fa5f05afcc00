// qt_plain_window: a Qt Widgets window with no context menu, as the gesture
// meets a plain window of a Qt application. Qt answers the window manager's
// pings itself, on the root with StructureNotify and SubstructureRedirect.
//
// Output, one line each, flushed at once:
//   ready <window> <root_x> <root_y> <width> <height>
//   key <key>          a key press, as Qt names the key
//
// Runs until killed. Uses the display named by DISPLAY.
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class PlainWindow final : public QWidget {
 protected:
  void keyPressEvent(QKeyEvent* event) override {
    std::printf("key %s\n", QKeySequence(event->key()).toString().toUtf8().constData());
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  PlainWindow window;
  window.setWindowTitle(QStringLiteral("qt-plain"));
  window.setGeometry(40, 40, 400, 300);
  window.show();
  QTimer::singleShot(200, &window, [&window] {
    const QRect frame = window.geometry();
    std::printf("ready %llu %d %d %d %d\n", static_cast<unsigned long long>(window.winId()),
                frame.x(), frame.y(), frame.width(), frame.height());
    std::fflush(stdout);
  });
  return QApplication::exec();
}
