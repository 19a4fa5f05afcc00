/*
 * Drives the gesture schedule with made-up times, so nothing here sleeps. A gesture is queued as a
 * right click and four keys and comes out as seven events: nudge, press, release, Right, Up,
 * Enter, Enter. The early tests use ScheduleRun, where nothing of the desktop is seen and the
 * waits are fixed. The later ones use Desktop, which steps a clock by milliseconds, hands
 * sightings over before it advances the schedule, and keeps one schedule from gesture to gesture,
 * so that what one teaches shows in the next.
 */
#include "wayland_gesture_schedule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using desktop::DesktopSight;
using desktop::WaylandGestureSchedule;
using desktop::WaylandPacing;
using desktop::WindowSighting;
using Event = WaylandGestureSchedule::Event;
using std::chrono::milliseconds;

constexpr std::uint32_t kRight = 106, kUp = 103, kEnter = 28;
// Pointer events carry code 0. Whole events are compared, so the code has to match as well as the
// kind.
const Event kNudge{Event::Kind::PointerNudge, 0};
const Event kPress{Event::Kind::RightPress, 0};
const Event kRelease{Event::Kind::RightRelease, 0};

// The flag given to addKey has no place in the expected event; it shows in the waiting alone.
Event key(std::uint32_t code) { return {Event::Kind::Key, code}; }

struct ScheduleRun {
  // Held 30 ms, 40 ms for the menu, 100 ms for the dialog.
  WaylandGestureSchedule schedule{
      WaylandPacing{milliseconds(30), milliseconds(40), milliseconds(100)}};
  // The clock's epoch serves as the start, since the tests look at differences from it and at
  // nothing absolute.
  WaylandGestureSchedule::Clock::time_point start{};
  std::vector<Event> sent;

  // Wakes the schedule at an offset from the start. What is due is appended to `sent`, and the
  // result is the time of the next wake, or nullopt when nothing is left to wait for. Offsets
  // within a test must not go backwards.
  std::optional<WaylandGestureSchedule::Clock::time_point> at(milliseconds offset) {
    return schedule.advance(start + offset, [this](const Event& e) { sent.push_back(e); });
  }
  // Queues seven events: the click accounts for three of them (nudge, press, release) and the keys
  // for four. With this pacing, and a wake at each due time, they go at 0, 30, 70 and 170 ms.
  void addGesture() {
    schedule.addRightClick();
    schedule.addKey(kRight, false);
    schedule.addKey(kUp, false);
    schedule.addKey(kEnter, true);
    schedule.addKey(kEnter, true);
  }
};

TEST(WaylandGestureSchedule, HoldsTheButtonThenWaitsForTheMenuAndForTheDialog) {
  ScheduleRun run;
  run.addGesture();
  EXPECT_EQ(run.at(milliseconds(0)), run.start + milliseconds(30));
  EXPECT_EQ(run.sent, (std::vector<Event>{kNudge, kPress}));
  // A wake before the time is up sends nothing and gives the same deadline again, so an early wake
  // neither shortens nor restarts the wait.
  EXPECT_EQ(run.at(milliseconds(29)), run.start + milliseconds(30));  // still held
  EXPECT_EQ(run.sent.size(), 2u);

  // The release after the hold; the menu's wait counts from it.
  EXPECT_EQ(run.at(milliseconds(30)), run.start + milliseconds(70));
  EXPECT_EQ(run.sent, (std::vector<Event>{kNudge, kPress, kRelease}));
  EXPECT_EQ(run.at(milliseconds(69)), run.start + milliseconds(70));
  EXPECT_EQ(run.sent.size(), 3u);

  // Right, Up and the first Enter at once; the second Enter waits.
  EXPECT_EQ(run.at(milliseconds(70)), run.start + milliseconds(170));
  EXPECT_EQ(run.sent,
            (std::vector<Event>{kNudge, kPress, kRelease, key(kRight), key(kUp), key(kEnter)}));
  // One Enter is still queued, so a caller that stopped waking the schedule here would lose it.
  EXPECT_FALSE(run.schedule.idle());

  EXPECT_EQ(run.at(milliseconds(170)), std::nullopt);
  // The event before this one was an Enter too, so this line alone would pass without the last
  // key; the count below shows that it went.
  EXPECT_EQ(run.sent.back(), key(kEnter));
  EXPECT_EQ(run.sent.size(), 7u);
  EXPECT_TRUE(run.schedule.idle());
}

TEST(WaylandGestureSchedule, ALateWakeStillHoldsTheButtonAndWaitsFromWhatWentLast) {
  // Woken long after each wait has run out: what is due goes, but every
  // wait counts from when its own event went, never from the schedule's
  // start, so none is cut short.
  struct Case {
    milliseconds wake;
    std::size_t sentBefore;  // what had gone before this wake
    std::size_t sentAfter;
    // An offset from the start, or nullopt once the queue has run dry.
    std::optional<milliseconds> next;
  };
  const Case cases[] = {
      {milliseconds(500), 2, 3, milliseconds(540)},   // the release; the menu's wait from it
      {milliseconds(900), 3, 6, milliseconds(1000)},  // the keys; the dialog's wait from Enter
      {milliseconds(1500), 6, 7, std::nullopt},
  };
  ScheduleRun run;
  run.addGesture();
  // Sends the nudge and the press, hence the 2 that the first case expects to find already sent.
  run.at(milliseconds(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wake.count());
    EXPECT_EQ(run.sent.size(), c.sentBefore);
    // The wake at 500 finds the release 470 ms overdue. It goes then, and the menu's 40 ms run
    // from 500 to 540, so the keys stay queued although their time on the original plan, 70, is
    // long past.
    const auto next = run.at(c.wake);
    EXPECT_EQ(run.sent.size(), c.sentAfter);
    if (c.next) {
      EXPECT_EQ(next, run.start + *c.next);
    } else {
      EXPECT_EQ(next, std::nullopt);
    }
  }
  EXPECT_EQ(run.sent[2], kRelease);
}

// Without a click there is no menu and no dialog to wait for, so even the second Enter goes in the
// same call as the first.
TEST(WaylandGestureSchedule, KeysWithNoClickBeforeThemGoAtOnce) {
  ScheduleRun run;
  run.schedule.addKey(kEnter, true);
  run.schedule.addKey(kEnter, true);
  EXPECT_EQ(run.at(milliseconds(0)), std::nullopt);
  EXPECT_EQ(run.sent, (std::vector<Event>{key(kEnter), key(kEnter)}));
}

TEST(WaylandGestureSchedule, AGestureQueuedBehindAnotherWaitsItsTurn) {
  ScheduleRun run;
  run.addGesture();
  run.addGesture();
  run.at(milliseconds(0));
  run.at(milliseconds(30));
  run.at(milliseconds(70));
  // The first gesture's last Enter, then the second's press: no wait between.
  EXPECT_EQ(run.at(milliseconds(170)), run.start + milliseconds(200));
  // Seven events of the first gesture plus the nudge and press of the second. The second then runs
  // through the same waits shifted by 170 ms: release at 200, keys at 240, last Enter at 340.
  EXPECT_EQ(run.sent.size(), 9u);
  EXPECT_EQ(run.sent[7], kNudge);
  EXPECT_EQ(run.sent[8], kPress);
  EXPECT_EQ(run.at(milliseconds(200)), run.start + milliseconds(240));
  EXPECT_EQ(run.sent[9], kRelease);
  EXPECT_EQ(run.at(milliseconds(240)), run.start + milliseconds(340));
  EXPECT_EQ(run.at(milliseconds(340)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 14u);
}

// The wait after a release outlives the queue. With nothing behind the click the schedule reports
// idle, yet it must remember when the release went: a key added at 40 still waits until 70, the
// release at 30 plus the menu's 40.
TEST(WaylandGestureSchedule, AClickThatEndsTheQueueStillHoldsWhatComesNext) {
  ScheduleRun run;
  run.schedule.addRightClick();
  EXPECT_EQ(run.at(milliseconds(0)), run.start + milliseconds(30));
  EXPECT_EQ(run.at(milliseconds(30)), std::nullopt);
  EXPECT_TRUE(run.schedule.idle());
  run.schedule.addKey(kRight, false);
  EXPECT_EQ(run.at(milliseconds(40)), run.start + milliseconds(70));
  EXPECT_EQ(run.sent.size(), 3u);
  EXPECT_EQ(run.at(milliseconds(70)), std::nullopt);
  EXPECT_EQ(run.sent.size(), 4u);
}

// A gesture at an application, with what its desktop reports of it, run a
// millisecond at a time with the default pacing; times are milliseconds from
// the gesture's start, sightings from the event they follow.
struct Reported {
  WindowSighting::Kind kind;
  // The event or report the time is counted from. A report whose `from` has not happened yet stays
  // pending, so one tied to MenuGone needs a MenuGone report in the same list.
  enum class From { Start, Release, ItemEnter, MenuGone } from;
  int ms;
};
// Offsets from the gesture's start. The press is left out, as it goes at the start, and the Up
// key, as it goes along with its neighbours.
struct GestureTimes {
  int release = 0, firstKey = 0, itemEnter = 0, lastEnter = 0;
  friend bool operator==(const GestureTimes&, const GestureTimes&) = default;
};
// Lets a failed comparison print the four times in words.
std::ostream& operator<<(std::ostream& out, const GestureTimes& t) {
  return out << "release " << t.release << ", first key " << t.firstKey << ", item's Enter "
             << t.itemEnter << ", last Enter " << t.lastEnter;
}

// A simulated desktop around one schedule. Neither the clock nor the schedule is reset between
// gestures, so times learned in one gesture apply to the next.
class Desktop {
 public:
  explicit Desktop(DesktopSight sight) { schedule_.sees(sight); }

  // The target's window has the focus before the gesture.
  void focus(const std::string& application) {
    schedule_.sighted({WindowSighting::Kind::WindowFocused, now(), application});
  }

  // Reports are made as the gesture's events go out, and only those the
  // desktop's sight covers reach the schedule (the services give it no
  // other); then the clock runs on until everything has been observed.
  GestureTimes gesture(const std::string& application, std::vector<Reported> reports) {
    const int start = clock_;
    // Clock readings of the events that reports can be tied to, empty until the event has
    // happened.
    std::optional<int> release, itemEnter, menuGone;
    std::vector<int> sentAt;
    schedule_.addRightClick();
    schedule_.addKey(kRight, false);
    schedule_.addKey(kUp, false);
    schedule_.addKey(kEnter, true);
    schedule_.addKey(kEnter, true);
    // Runs for 4 seconds even after the last Enter has gone, because a dialog may turn up later
    // than that: one shown 1400 ms after the menu went has to be seen for the next gesture to wait
    // for it.
    for (; clock_ < start + 4000; ++clock_) {
      // Reports come before the advance, so a sighting can affect what goes out in the same
      // millisecond. The release and the Enter are noted further down, after this loop, so reports
      // tied to them need an `ms` of at least 1.
      for (auto r = reports.begin(); r != reports.end();) {
        std::optional<int> from;
        switch (r->from) {
          case Reported::From::Start:
            from = start;
            break;
          case Reported::From::Release:
            from = release;
            break;
          case Reported::From::ItemEnter:
            from = itemEnter;
            break;
          case Reported::From::MenuGone:
            from = menuGone;
            break;
        }
        if (from && *from + r->ms == clock_) {
          // Noted here because the menu's going is itself a report, and a dialog's times are
          // counted from it.
          if (r->kind == WindowSighting::Kind::MenuGone) menuGone = clock_;
          schedule_.sighted({r->kind, now(), application});
          // erase gives the iterator after the removed report, so this branch must not step on as
          // the other one does.
          r = reports.erase(r);
        } else {
          ++r;
        }
      }
      schedule_.advance(now(), [&](const Event& e) {
        sentAt.push_back(clock_ - start);
        if (e == kRelease) release = clock_;
        // The sixth event is the Enter that runs the item.
        if (sentAt.size() == 6) itemEnter = clock_;
      });
    }
    EXPECT_EQ(sentAt.size(), 7u);
    // The expectation above does not stop the function, so this return keeps the indexing below
    // within bounds; the zeros then fail the caller's comparison as well.
    if (sentAt.size() != 7) return {};
    // Positions in the order sent: 2 is the release, 3 Right, 5 the item's Enter and 6 the last
    // Enter.
    return {sentAt[2], sentAt[3], sentAt[5], sentAt[6]};
  }

 private:
  // Starts an hour past the epoch, so no time here equals a default-made time point.
  [[nodiscard]] WaylandGestureSchedule::Clock::time_point now() const {
    return WaylandGestureSchedule::Clock::time_point{} + std::chrono::hours(1) +
           milliseconds(clock_);
  }
  WaylandGestureSchedule schedule_;
  int clock_ = 0;
};

using Kind = WindowSighting::Kind;
using From = Reported::From;

constexpr DesktopSight kEverything{.menus = true, .windows = true};
constexpr DesktopSight kWindowsOnly{.menus = false, .windows = true};

// The menu shown 20 ms after the press, gone 8 ms after the item's Enter.
const std::vector<Reported> kMenu = {{Kind::MenuShown, From::Start, 20},
                                     {Kind::MenuGone, From::ItemEnter, 8}};
// Takes the reports by value, so the shared kMenu stays as it is. The window gets its focus 10 ms
// after it is shown.
std::vector<Reported> withDialog(std::vector<Reported> reports, From from, int shownMs) {
  reports.push_back({Kind::WindowShown, from, shownMs});
  reports.push_back({Kind::WindowFocused, from, shownMs + 10});
  return reports;
}

// The second case traced: the menu shows at 20, so the button is released at 30 and the keys go
// with it; the menu goes at 38, and 40 quiet ms later, at 78, comes the last Enter. With a dialog
// 300 ms after the menu, the first gesture still ends at 78, but the second holds its last Enter
// until after the focus at 348.
TEST(WaylandGestureSchedule, WaitsForWhatTheDesktopShowsAndLearnsWhatCameLate) {
  struct Case {
    std::string what;
    DesktopSight sight;
    // Runs parallel to `times`: gesture i is checked against times[i], so both lists need the same
    // length.
    std::vector<std::vector<Reported>> gestures;  // one after another, at one application
    std::vector<GestureTimes> times;
  };
  // `{none}` is one gesture without reports; an empty list in its place would be no gesture, and
  // the case would check nothing.
  const std::vector<Reported> none;
  const std::vector<Case> cases = {
      {"nothing seen: the fixed times", {}, {none}, {{60, 120, 120, 270}}},
      {"a menu seen early: released and keyed after it; an item that opens nothing ends "
       "40 ms after its menu went",
       kEverything,
       {kMenu},
       {{30, 30, 30, 78}}},
      {"a menu seen after the hold: the keys a moment after it",
       kEverything,
       {{{Kind::MenuShown, From::Start, 100}, {Kind::MenuGone, From::ItemEnter, 8}}},
       {{60, 110, 110, 158}}},
      {"no menu seen: the keys at the bound, the item at the menu's bound",
       kEverything,
       {none},
       {{60, 120, 120, 270}}},
      {"a menu later than the bound is waited for from the second gesture on",
       kEverything,
       {{{Kind::MenuShown, From::Start, 150}, {Kind::MenuGone, From::ItemEnter, 8}},
        {{Kind::MenuShown, From::Start, 150}, {Kind::MenuGone, From::ItemEnter, 8}}},
       {{60, 120, 120, 168}, {60, 160, 160, 208}}},
      {"a dialog 300 ms after the menu went: missed the first time, waited for the second",
       kEverything,
       {withDialog(kMenu, From::MenuGone, 300), withDialog(kMenu, From::MenuGone, 300)},
       {{30, 30, 30, 78}, {30, 30, 30, 408}}},
      {"a dialog 800 ms after it, the same",
       kEverything,
       {withDialog(kMenu, From::MenuGone, 800), withDialog(kMenu, From::MenuGone, 800)},
       {{30, 30, 30, 78}, {30, 30, 30, 908}}},
      {"a dialog 1.4 s after it (a busy file manager's Properties), the same",
       kEverything,
       {withDialog(kMenu, From::MenuGone, 1400), withDialog(kMenu, From::MenuGone, 1400)},
       {{30, 30, 30, 78}, {30, 30, 30, 1508}}},
      {"a dialog within the quiet bound is waited for at once",
       kEverything,
       {withDialog(kMenu, From::MenuGone, 30)},
       {{30, 30, 30, 138}}},
      {"a dialog shown is waited for until its focus",
       kEverything,
       {{kMenu[0],
         kMenu[1],
         {Kind::WindowShown, From::MenuGone, 30},
         {Kind::WindowFocused, From::MenuGone, 200}}},
       {{30, 30, 30, 298}}},
      {"after a dialog, an item that opens nothing waits what was learned",
       kEverything,
       {withDialog(kMenu, From::MenuGone, 30), kMenu},
       {{30, 30, 30, 138}, {30, 30, 30, 98}}},
      {"a focus the click moved is not the item's window",
       kEverything,
       {{{Kind::WindowFocused, From::Start, 5}, kMenu[0], kMenu[1]}},
       {{30, 30, 30, 78}}},
      {"only windows seen: the quiet bound from the Enter",
       kWindowsOnly,
       {none},
       {{60, 120, 120, 160}}},
      {"a dialog 300 ms after the Enter, learned there too",
       kWindowsOnly,
       {withDialog({}, From::ItemEnter, 300), withDialog({}, From::ItemEnter, 300)},
       {{60, 120, 120, 160}, {60, 120, 120, 490}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new desktop for each case, so nothing learned leaks from one case to another, while the
    // gestures within a case share it.
    Desktop desktop(c.sight);
    desktop.focus("org.example.Target");
    for (std::size_t i = 0; i < c.gestures.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(desktop.gesture("org.example.Target", c.gestures[i]), c.times[i]);
    }
  }
}

TEST(WaylandGestureSchedule, LearnsPerApplication) {
  // A dialog 300 ms late at one application is not waited for at another.
  Desktop desktop(kEverything);
  desktop.focus("org.example.Slow");
  // The result is dropped: this gesture is here to teach the schedule the late dialog.
  desktop.gesture("org.example.Slow", withDialog(kMenu, From::MenuGone, 300));
  desktop.focus("org.example.Quick");
  // The same 78 as for an application with no history.
  EXPECT_EQ(desktop.gesture("org.example.Quick", kMenu), (GestureTimes{30, 30, 30, 78}));
  // Coming back shows that the learned time was kept for this application while another one had
  // the focus.
  desktop.focus("org.example.Slow");
  EXPECT_EQ(desktop.gesture("org.example.Slow", withDialog(kMenu, From::MenuGone, 300)),
            (GestureTimes{30, 30, 30, 408}));
}

}  // namespace
