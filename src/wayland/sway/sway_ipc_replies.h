// What sway's IPC answers and announces, read from its JSON payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "window_sighting.h"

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

// What a window event says of the target's windows: a new container (a
// top-level window; sway makes none for popups) is WindowShown, a focused
// one WindowFocused, with its app id, or the X class of an XWayland window;
// and the process the window is of (0: not said). The sighting's time is
// left for the caller to set. Nothing for any other change or an unreadable
// event.
struct WindowEvent {
  WindowSighting sighting;
  std::int64_t pid = 0;
};
[[nodiscard]] std::optional<WindowEvent> parseWindowEvent(std::string_view payload);

}  // namespace desktop::sway
