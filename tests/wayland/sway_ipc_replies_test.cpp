#include "sway_ipc_replies.h"

#include <gtest/gtest.h>

namespace {

using namespace desktop::sway;

TEST(SwayIpcReplies, CommandRepliesSayWhetherEveryCommandRan) {
  const struct {
    const char* payload;
    std::optional<std::string> refusal;
  } cases[] = {
      {R"([{"success":true}])", std::nullopt},
      {R"([{"success":true},{"success":true}])", std::nullopt},
      {R"([{"success":true},{"success":false,"parse_error":true,"error":"Unknown command"}])",
       "Unknown command"},
      {R"([{"success":false}])", "refused"},
      {R"([])", "sway ran no command"},
      {R"({"success":true})", "sway's reply could not be read"},
      {"not json", "sway's reply could not be read"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firstRefusal(parseCommandReply(c.payload)), c.refusal) << c.payload;
  }
}

TEST(SwayIpcReplies, BindingEventsGiveTheCommandThatRan) {
  const struct {
    const char* payload;
    std::optional<std::string> command;
  } cases[] = {
      {R"({"change":"run","binding":{"command":"nop banmacro F5","event_state_mask":[],)"
       R"("input_code":0,"symbol":"F5","input_type":"keyboard"}})",
       "nop banmacro F5"},
      {R"({"change":"run","binding":{"command":"exec foot","symbol":"Return"}})", "exec foot"},
      {R"({"change":"other","binding":{"command":"nop banmacro F5"}})", std::nullopt},
      {R"({"change":"run","binding":{}})", std::nullopt},
      {R"({"change":"run"})", std::nullopt},
      {"[]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseBindingEvent(c.payload), c.command) << c.payload;
}

TEST(SwayIpcReplies, ConfigAndSubscribeReplies) {
  EXPECT_EQ(parseConfigReply(R"({"config":"bindsym F5 exec a\n"})"), "bindsym F5 exec a\n");
  EXPECT_EQ(parseConfigReply(R"({"config":""})"), "");
  EXPECT_EQ(parseConfigReply(R"({"human_readable":"1.7"})"), std::nullopt);
  EXPECT_EQ(parseConfigReply("garbage"), std::nullopt);

  EXPECT_TRUE(parseSubscribeReply(R"({"success":true})"));
  EXPECT_FALSE(parseSubscribeReply(R"({"success":false})"));
  EXPECT_FALSE(parseSubscribeReply("[]"));
}

}  // namespace
