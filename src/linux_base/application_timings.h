// How long each application's menus, and the windows its menu items open,
// took to come at earlier gestures. An application that opens them while it
// reads on (it answers pings at once) shows nothing of what is coming; from
// its second gesture on, the gesture waits as long as they took before.
// Shared by the X11 pacer and the Wayland schedule; pure.
//
// Beside the times, whether an application's answer to a ping sent once the
// key that runs a menu's item was delivered comes after everything the item
// opens: one that makes its windows as it handles the key has made them by
// the time it reads the ping.
//
// Kept in memory only, for the program's run: at most kCapacity
// applications, the least recently used forgotten first.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

namespace desktop {

class ApplicationTimings {
 public:
  using Duration = std::chrono::steady_clock::duration;

  enum class What {
    Menu,        // from the click's delivery to a menu
    ItemWindow,  // from the menu closing on its item to a new window
    // From the menu closing on its item to the application asking for the
    // activation of the clicked window, where it builds what the item opened
    // (X11 only).
    ItemActivation,
  };

  static constexpr std::size_t kCapacity = 64;
  static constexpr std::size_t kRemembered = 4;  // gestures per application and kind

  explicit ApplicationTimings(Duration cap) : cap_(cap) {}

  // How long to wait for `what` at `application`: twice the longest of its
  // latest gestures (they vary, Java's the most), at most the cap; zero for
  // an application not seen before.
  [[nodiscard]] Duration bound(const std::string& application, What what) const;

  // One gesture's observation: `what` came `after` its reference moment,
  // or not at all (empty).
  void record(const std::string& application, What what, std::optional<Duration> after);

  // One gesture's item at `application`, its client having answered the
  // ping after the item's key: whether every window of the item came before
  // the answer (or none came at all). One that came after it is remembered
  // for good.
  void recordItemAnswer(const std::string& application, bool windowsBeforeAnswer);
  // Whether an item's gesture has been seen at `application` and none of
  // its items' windows came after the answer.
  [[nodiscard]] bool answerFollowsItems(const std::string& application) const;

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  struct History {
    std::array<Duration, kRemembered> latest{};  // zero where no gesture is yet
    std::size_t next = 0;                        // where the next one goes
  };
  enum class ItemAnswer { NotSeen, AfterItems, BeforeAWindow };
  struct Entry {
    std::array<History, 3> of;  // by What
    std::list<std::string>::iterator age;
    ItemAnswer itemAnswer = ItemAnswer::NotSeen;
  };

  // The entry of `application`, made if needed, now the most recently used.
  Entry& use(const std::string& application);

  Duration cap_;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> byAge_;  // most recently recorded first
};

}  // namespace desktop
