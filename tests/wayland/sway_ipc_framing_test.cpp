/*
 * Tests how sway messages are packed into bytes and read back: a six-byte magic, a 32-bit length,
 * a 32-bit type and then the payload. The reader is fed bytes as they arrive and asked for
 * messages until it has no complete one. Bytes that cannot be a message break it for good.
 */
#include "sway_ipc_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using desktop::sway::encodeMessage;
using desktop::sway::MessageReader;
using desktop::sway::MessageType;

// Copies the integers' own bytes, which gives the machine's order. The length counts the payload
// alone: "nop" has length 3 in a message of 17 bytes.
std::string header(std::uint32_t length, std::uint32_t type) {
  std::string out = "i3-ipc";
  out.append(reinterpret_cast<const char*>(&length), sizeof length);
  out.append(reinterpret_cast<const char*>(&type), sizeof type);
  return out;
}

TEST(SwayIpcFraming, EncodesMagicLengthAndTypeInTheMachinesOrder) {
  EXPECT_EQ(encodeMessage(MessageType::RunCommand, "nop"), header(3, 0) + "nop");
  EXPECT_EQ(encodeMessage(MessageType::GetConfig, ""), header(0, 9));
  EXPECT_EQ(encodeMessage(MessageType::Subscribe, R"(["binding"])"),
            header(11, 2) + R"(["binding"])");
}

TEST(SwayIpcFraming, ReadsMessagesThatComeInPiecesOfAnySize) {
  // Messages of 19, 14 and 16 bytes, 49 in all. Pieces of 1 byte split every field, and the last
  // round feeds everything at once. The middle message has no payload and must still come out.
  const std::string stream = header(5, 0x80000005u) + "hello" + header(0, 7) + header(2, 0) + "[]";
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    MessageReader reader;
    std::vector<desktop::sway::Message> got;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      // One piece can complete several messages, so the reader is emptied after each feed.
      reader.feed(std::string_view(stream).substr(at, piece));
      while (auto message = reader.next()) got.push_back(*message);
    }
    ASSERT_EQ(got.size(), 3u) << "pieces of " << piece;
    EXPECT_EQ(got[0].type, desktop::sway::kBindingEvent);
    EXPECT_EQ(got[0].payload, "hello");
    EXPECT_EQ(got[1].type, 7u);
    EXPECT_EQ(got[1].payload, "");
    EXPECT_EQ(got[2].payload, "[]");
    EXPECT_FALSE(reader.broken());
  }
}

TEST(SwayIpcFraming, HoldsAnIncompleteMessageBack) {
  MessageReader reader;
  // The header promises 4 bytes of payload and only 2 are there.
  reader.feed(header(4, 0) + "ab");
  EXPECT_FALSE(reader.next());
  reader.feed("cd");
  const auto message = reader.next();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->payload, "abcd");
  EXPECT_FALSE(reader.next());
}

TEST(SwayIpcFraming, AStreamThatIsNotIpcStaysBroken) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "i4-ipc" + header(0, 0).substr(6)},
      {"a length past any reply", header(MessageReader::kMaxPayload + 1, 0)},
  };
  // The header alone is enough to break the reader: the second row's length is one above the
  // limit, and no payload follows.
  for (const auto& c : cases) {
    MessageReader reader;
    reader.feed(c.bytes);
    EXPECT_FALSE(reader.next()) << c.what;
    EXPECT_TRUE(reader.broken()) << c.what;
    reader.feed(header(0, 0));  // a good message after it is not read either
    EXPECT_FALSE(reader.next()) << c.what;
  }
}

}  // namespace
