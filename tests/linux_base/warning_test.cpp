/*
 * Checks that a warning reaches standard error as one line behind the program's name.
 */
#include "warning.h"

#include <gtest/gtest.h>

TEST(X11Warning, IsOneLineOnStandardErrorNamingTheProgram) {
  testing::internal::CaptureStderr();
  desktop::warn("F1 is held by another program");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "banmacro: F1 is held by another program\n");
}
