#include "x11_errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "private_x_server.h"

// After googletest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace desktop {
namespace {

using ::testing::HasSubstr;

constexpr std::uint8_t kBadValue = 2, kBadWindow = 3, kBadMatch = 8, kBadAccess = 10;
constexpr std::uint8_t kChangeProperty = 18, kMapWindow = 8;

TEST(XErrorsTest, OnlyAWindowGoneIsExpected) {
  EXPECT_TRUE(isExpected({kBadWindow, kMapWindow, 0}));
  for (const std::uint8_t code : {kBadValue, kBadMatch, kBadAccess}) {
    EXPECT_FALSE(isExpected({code, kChangeProperty, 0})) << int{code};
  }
}

TEST(XErrorsTest, EachUnexpectedKindIsSaidOnce) {
  XErrorLog log("the test's connection");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(log.report({kBadValue, kChangeProperty, 0}));
  EXPECT_FALSE(log.report({kBadValue, kChangeProperty, 0}));
  EXPECT_FALSE(log.report({kBadWindow, kMapWindow, 0}));
  EXPECT_TRUE(log.report({kBadValue, 131, 46}));  // another request
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_THAT(said, HasSubstr("BadValue for request 18.0"));
  EXPECT_THAT(said, HasSubstr("on the test's connection"));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2);
}

int othersSeen = 0;
int countOthers(Display* /*display*/, XErrorEvent* /*error*/) {
  ++othersSeen;
  return 0;
}

// Errors on the routed display reach the log; another display's go on to the
// handler that was there before (Qt's, in the program).
TEST(XErrorsTest, XlibErrorsOfTheDisplayGoToTheLogAndOthersToTheHandlerBefore) {
  const PrivateXServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  Display* const ours = XOpenDisplay(server.display().c_str());
  Display* const theirs = XOpenDisplay(server.display().c_str());
  ASSERT_TRUE(ours != nullptr && theirs != nullptr);
  XSetErrorHandler(countOthers);
  XErrorLog log("the test's connection");
  testing::internal::CaptureStderr();
  {
    const XlibErrorsTo route(ours, log);
    // PropModeReplace is 0..2: 7 answers BadValue, twice; the window that
    // is not there answers BadWindow, which says nothing.
    const unsigned char data = 0;
    for (int i = 0; i < 2; ++i) {
      XChangeProperty(ours, DefaultRootWindow(ours), XA_WM_NAME, XA_STRING, 8, 7, &data, 1);
    }
    XMapWindow(ours, 0x1fffffe);
    XSync(ours, False);
    XChangeProperty(theirs, DefaultRootWindow(theirs), XA_WM_NAME, XA_STRING, 8, 7, &data, 1);
    XSync(theirs, False);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_THAT(said, HasSubstr("BadValue for request 18.0"));
  EXPECT_EQ(othersSeen, 1);
  XCloseDisplay(theirs);
  XCloseDisplay(ours);
}

}  // namespace
}  // namespace desktop
