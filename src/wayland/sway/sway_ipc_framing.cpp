/*
 * Builds and takes apart the byte frames of the IPC socket. encodeMessage() lays out one frame for
 * sending. MessageReader::next() cuts whole frames off the front of the buffer that feed() fills,
 * so a caller repeats it until it gives nothing.
 */
#include "sway_ipc_framing.h"

#include <array>
#include <cstring>

namespace desktop::sway {
namespace {

constexpr std::string_view kMagic = "i3-ipc";
// 6 + 4 + 4 = 14 bytes: the magic goes out without a terminating null.
constexpr std::size_t kHeaderSize = kMagic.size() + 2 * sizeof(std::uint32_t);

void appendWord(std::string& out, std::uint32_t word) {
  std::array<char, sizeof word> bytes{};
  std::memcpy(bytes.data(), &word, sizeof word);
  out.append(bytes.data(), bytes.size());
}

std::uint32_t wordAt(const std::string& in, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, in.data() + offset, sizeof word);
  return word;
}

}  // namespace

std::string encodeMessage(MessageType type, std::string_view payload) {
  std::string out;
  out.reserve(kHeaderSize + payload.size());
  out.append(kMagic);
  appendWord(out, static_cast<std::uint32_t>(payload.size()));
  appendWord(out, static_cast<std::uint32_t>(type));
  out.append(payload);
  return out;
}

std::optional<Message> MessageReader::next() {
  if (broken_ || buffer_.size() < kHeaderSize) return std::nullopt;
  if (std::string_view(buffer_).substr(0, kMagic.size()) != kMagic) {
    broken_ = true;
    return std::nullopt;
  }
  const std::uint32_t length = wordAt(buffer_, kMagic.size());
  // Checked before waiting for the payload, so a garbage length cannot make the buffer grow
  // towards 4 GiB.
  if (length > kMaxPayload) {
    broken_ = true;
    return std::nullopt;
  }
  // A partial frame stays buffered: a payload of 5 bytes needs 19 in all.
  if (buffer_.size() < kHeaderSize + length) return std::nullopt;
  Message message{wordAt(buffer_, kMagic.size() + sizeof(std::uint32_t)),
                  buffer_.substr(kHeaderSize, length)};
  buffer_.erase(0, kHeaderSize + length);
  return message;
}

}  // namespace desktop::sway
