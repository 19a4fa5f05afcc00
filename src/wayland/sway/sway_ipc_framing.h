// The framing of sway's IPC (the i3 one): the magic "i3-ipc", the payload's
// length and the message type, both 32-bit in the machine's byte order,
// then the payload. Events carry the type's high bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace desktop::sway {

enum class MessageType : std::uint32_t {
  RunCommand = 0,
  Subscribe = 2,
  GetVersion = 7,
  GetConfig = 9,
};

inline constexpr std::uint32_t kEventBit = 0x80000000u;
inline constexpr std::uint32_t kWindowEvent = kEventBit | 3u;
inline constexpr std::uint32_t kBindingEvent = kEventBit | 5u;
inline constexpr std::uint32_t kShutdownEvent = kEventBit | 6u;

struct Message {
  std::uint32_t type = 0;
  std::string payload;
};

[[nodiscard]] std::string encodeMessage(MessageType type, std::string_view payload);

// Gathers what the socket gives, in pieces of any size, and hands out whole
// messages. A header with a wrong magic makes it broken for good: the
// stream cannot be resynchronised.
class MessageReader {
 public:
  // Larger payloads are taken for a broken stream (a config is far smaller).
  static constexpr std::uint32_t kMaxPayload = 16u << 20;

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message, if one is in.
  [[nodiscard]] std::optional<Message> next();
  [[nodiscard]] bool broken() const { return broken_; }

 private:
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace desktop::sway
