// Synthetic input on KWin: org_kde_kwin_fake_input, which KWin offers only
// to a program whose desktop file allows it, authenticated once and kept
// for the program's life on a Wayland connection of its own.
//
// Threads: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wayland_connection.h"
#include "wayland_input_device.h"

struct wl_registry;
struct org_kde_kwin_fake_input;

namespace desktop {

struct KwinDeleter {
  void operator()(wl_registry* registry) const;
  void operator()(org_kde_kwin_fake_input* input) const;
};

class KwinFakeInput final : public WaylandInputDevice {
 public:
  // Connects to WAYLAND_DISPLAY and authenticates; nothing, and why in
  // `why`, when KWin does not offer the interface to this program.
  [[nodiscard]] static std::unique_ptr<KwinFakeInput> connect(std::string& why);
  ~KwinFakeInput() override = default;
  KwinFakeInput(const KwinFakeInput&) = delete;
  KwinFakeInput& operator=(const KwinFakeInput&) = delete;

  void key(std::uint32_t evdevCode) override;
  // A press or a release of an evdev key code; KWin derives the modifiers
  // from them.
  void keyState(std::uint32_t evdevCode, bool pressed);
  void nudgePointer() override;
  void rightButton(bool pressed) override;
  bool flush() override { return connection_->flush(); }
  bool roundtrip() override { return connection_->roundtrip(); }
  [[nodiscard]] int fd() const override { return connection_->fd(); }
  bool onReadable() override { return connection_->onReadable(); }

  struct Found {  // what the registry announced
    std::uint32_t name = 0;
    std::uint32_t version = 0;
  };

 private:
  KwinFakeInput() = default;

  std::unique_ptr<WaylandConnection> connection_;  // first: it goes last
  std::unique_ptr<wl_registry, KwinDeleter> registry_;
  std::unique_ptr<org_kde_kwin_fake_input, KwinDeleter> input_;
};

}  // namespace desktop
