// What sway's IPC answers and announces, read from its JSON payloads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop::sway {

struct CommandOutcome {
  bool success = false;
  std::string error;  // sway's words when it refused
};

// A RUN_COMMAND reply: one outcome per command. An unreadable reply is one
// failed outcome that says so.
[[nodiscard]] std::vector<CommandOutcome> parseCommandReply(std::string_view payload);
// The first refusal's words; nothing when every command succeeded.
[[nodiscard]] std::optional<std::string> firstRefusal(const std::vector<CommandOutcome>& outcomes);

// A SUBSCRIBE reply: whether the events will come.
[[nodiscard]] bool parseSubscribeReply(std::string_view payload);

// A GET_CONFIG reply: the text of the config file sway loaded.
[[nodiscard]] std::optional<std::string> parseConfigReply(std::string_view payload);

// A binding event: the command of the binding that ran; nothing for any
// other change or an unreadable event.
[[nodiscard]] std::optional<std::string> parseBindingEvent(std::string_view payload);

}  // namespace desktop::sway
