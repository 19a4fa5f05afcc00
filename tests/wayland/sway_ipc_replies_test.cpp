/*
 * Feeds JSON texts to the parsers of sway's replies and events and checks what they take out. Text
 * that is no JSON or has another shape gives an empty result, false for a subscription, or a
 * refusal in words for a command. The event parsers also give nothing for changes they do not
 * handle.
 */
#include "sway_ipc_replies.h"

#include <gtest/gtest.h>

namespace {

using namespace desktop::sway;

// The reply is a list with one result per command, and the first failure gives the refusal. In the
// third row the first command ran, so the second one's error is returned. A failure without an
// error text reads "refused", and an empty list is a refusal too, because nothing ran.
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

// Needs both the change "run" and a command. Any command is returned, "exec foot" as well, so
// picking out the program's own is left to the caller.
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
  // An empty config is a valid answer and differs from a reply that has no config at all.
  EXPECT_EQ(parseConfigReply(R"({"config":""})"), "");
  EXPECT_EQ(parseConfigReply(R"({"human_readable":"1.7"})"), std::nullopt);
  EXPECT_EQ(parseConfigReply("garbage"), std::nullopt);

  EXPECT_TRUE(parseSubscribeReply(R"({"success":true})"));
  EXPECT_FALSE(parseSubscribeReply(R"({"success":false})"));
  // A reply that is a list instead of an object counts as a failed subscription.
  EXPECT_FALSE(parseSubscribeReply("[]"));
}

// The change "new" gives WindowShown and "focus" gives WindowFocused. The application is the
// app_id or, where that is null as for the XWayland window, the class from window_properties:
// "Xmessage".
TEST(SwayIpcReplies, WindowEventsSayWhichWindowCameOrTookTheFocus) {
  using Kind = desktop::WindowSighting::Kind;
  const struct {
    const char* payload;
    std::optional<Kind> kind;
    std::string application;
    // Rows that leave it out expect 0, which is also what an event without a pid gives.
    std::int64_t pid = 0;
  } cases[] = {
      // As sway 1.7 sends them, cut short: a native dialog, an XWayland one.
      {R"({ "change": "new", "container": { "id": 6, "type": "con", "focused": false, )"
       R"("name": null, "window": null, "pid": 763, "app_id": "banmacro-gtk-target", )"
       R"("shell": "xdg_shell" } })",
       Kind::WindowShown, "banmacro-gtk-target", 763},
      {R"({ "change": "new", "container": { "id": 7, "type": "con", "window": 4194352, )"
       R"("pid": 793, "app_id": null, "shell": "xwayland", "window_properties": )"
       R"({ "class": "Xmessage", "instance": "xmessage", "transient_for": null } } })",
       Kind::WindowShown, "Xmessage", 793},
      {R"({"change":"focus","container":{"id":5,"pid":4242,"app_id":"org.gnome.Nautilus"}})",
       Kind::WindowFocused, "org.gnome.Nautilus", 4242},
      // A window that names itself in neither way is still a window.
      {R"({"change":"focus","container":{"id":5,"app_id":null}})", Kind::WindowFocused, ""},
      // Other changes, and what is not a window event.
      {R"({"change":"title","container":{"id":5,"app_id":"a"}})", std::nullopt, ""},
      {R"({"change":"close","container":{"id":5,"app_id":"a"}})", std::nullopt, ""},
      {R"({"change":"floating","container":{"id":5,"app_id":"a"}})", std::nullopt, ""},
      {R"({"change":"new"})", std::nullopt, ""},
      {R"({"change":"focus","container":"a"})", std::nullopt, ""},
      {"[]", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const auto window = parseWindowEvent(c.payload);
    // Must end the test on a mismatch, because the lines below read both optionals.
    ASSERT_EQ(window.has_value(), c.kind.has_value()) << c.payload;
    // Both are empty here, as the row expects, so there is nothing more to compare.
    if (!window) continue;
    EXPECT_EQ(window->sighting.kind, *c.kind) << c.payload;
    EXPECT_EQ(window->sighting.application, c.application) << c.payload;
    EXPECT_EQ(window->pid, c.pid) << c.payload;
  }
}

}  // namespace
