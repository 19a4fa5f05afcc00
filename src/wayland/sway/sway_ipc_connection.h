// One connection to sway's IPC socket ($SWAYSOCK): requests with their
// replies, and the events of a subscription, read as they come.
//
// Threads: one thread uses a connection at a time.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sway_ipc_framing.h"
#include "unique_fd.h"

namespace desktop::sway {

class IpcConnection {
 public:
  // How long a reply may take before sway is taken as gone.
  static constexpr std::chrono::milliseconds kReplyTimeout{2000};

  // Connects to the socket at `path`; on failure nothing, and why in `why`.
  [[nodiscard]] static std::unique_ptr<IpcConnection> open(const std::string& path,
                                                           std::string& why);

  // Sends a request and waits for its reply; nothing when sway does not
  // answer in time or the connection is lost. Events that come first are
  // kept for nextMessage().
  [[nodiscard]] std::optional<Message> request(MessageType type, std::string_view payload);
  // Sends a request without waiting for its reply.
  bool send(MessageType type, std::string_view payload);

  [[nodiscard]] int fd() const { return fd_.get(); }
  // Reads what the socket holds without waiting; false once it is closed
  // or the stream broken.
  bool readAvailable();
  [[nodiscard]] std::optional<Message> nextMessage();

  explicit IpcConnection(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  bool readSome(int timeoutMs);

  UniqueFd fd_;
  MessageReader reader_;
  std::deque<Message> kept_;  // events read while waiting for a reply
};

}  // namespace desktop::sway
