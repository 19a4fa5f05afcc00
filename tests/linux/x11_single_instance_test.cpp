/*
 * Table test of whyNotProgramWindow, which compares what a window says of itself with this machine
 * and the process it names, and returns an empty string for a match or else a phrase telling the
 * mismatch.
 */
#include "x11_single_instance.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using desktop::NamedWindowFacts;
using desktop::ProcessFacts;

// A second start believes a claim only for a live window of this program on
// this machine; otherwise it says what the window is.
TEST(WhyNotProgramWindow, BelievesOnlyALiveWindowOfThisProgramOnThisMachine) {
  const NamedWindowFacts ours{true, "banmacro", "vm", 4242};
  // The last word is the name of the process the window gives; empty stands for one that is not
  // running.
  const ProcessFacts here{"vm", "banmacro", "banmacro"};
  struct Case {
    const char* what;
    NamedWindowFacts window;
    ProcessFacts process;
    std::string why;
  };
  // Apart from the empty window, each failing row changes one fact of the matching pair, so its
  // phrase can come from that fact alone.
  const Case cases[] = {
      {"the running program's window", ours, here, ""},
      {"no such window", {}, here, "not there"},
      {"another program's window", {true, "Xterm", "vm", 4242}, here, "of class \"Xterm\""},
      {"a window with no class", {true, "", "vm", 4242}, here, "without a class"},
      {"another machine's", {true, "banmacro", "far", 4242}, here, "of machine \"far\""},
      {"no machine named", {true, "banmacro", "", 4242}, here, "without a machine name"},
      {"no process named", {true, "banmacro", "vm", std::nullopt}, here, "without a process id"},
      {"its process gone", ours, {"vm", "banmacro", ""}, "of process 4242, which is not running"},
      {"its process another program",
       ours,
       {"vm", "banmacro", "python3"},
       "of process 4242 (python3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(desktop::whyNotProgramWindow(c.window, c.process), c.why);
  }
}

}  // namespace
