// Synthetic input on GNOME: a remote desktop session of Mutter's own on the
// session bus, made once and kept for the program's life (a session made
// for each gesture loses most of its keys), stopped when it goes.
//
// Threads: made and destroyed on the main thread; its input may be sent
// from one other thread at a time (Qt's bus connection is thread-safe).
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <string>

#include "wayland_input_device.h"

namespace desktop {

class MutterRemoteInput final : public WaylandInputDevice {
 public:
  // Needs Qt's application made. Nothing, and why in `why`, when Mutter
  // makes or starts no session for this program.
  [[nodiscard]] static std::unique_ptr<MutterRemoteInput> connect(std::string& why);
  ~MutterRemoteInput() override;
  MutterRemoteInput(const MutterRemoteInput&) = delete;
  MutterRemoteInput& operator=(const MutterRemoteInput&) = delete;

  void key(std::uint32_t evdevCode) override;
  // A press or a release of an evdev key code.
  void keyState(std::uint32_t evdevCode, bool pressed) const;
  void nudgePointer() override;
  void rightButton(bool pressed) override;
  // The bus sends at once: whether it is still there.
  bool flush() override;
  // A call that Mutter answers after what was sent before it.
  bool roundtrip() override;
  // Nothing to read: the bus has its own thread.
  [[nodiscard]] int fd() const override { return -1; }
  bool onReadable() override { return true; }

 private:
  explicit MutterRemoteInput(QString session) : session_(std::move(session)) {}
  void notify(const QString& method, const QList<QVariant>& arguments) const;

  QString session_;  // the session's object path
};

}  // namespace desktop
