#include "win32_text.h"

#include <gtest/gtest.h>

#include <string>

#include "interval_text.h"
#include "main_window.h"

namespace {

using macro::gbkFromWide;
using macro::wideFromGbk;

// Run in a locale whose ANSI code page is not 936, this also shows that the
// conversions name their code page rather than take the system's.
TEST(Win32Text, TheInstructionBytesReadAsTheChineseInstructions) {
  const std::wstring expected = std::wstring(
                                    L"F1开启全自动封人\r\n\r\n"
                                    L"F2关闭全自动封人\r\n\r\n"
                                    L"F5手动封掉选中的人\r\n\r\n\r\n\r\n"
                                    L"封人速度：") +
                                std::wstring(17, L' ') + L"毫秒每次\r\n\r\n\r\n1000毫秒=1秒";
  EXPECT_EQ(wideFromGbk(macro::main_window::kInstructionText), expected);
  EXPECT_EQ(gbkFromWide(expected), macro::main_window::kInstructionText);
}

TEST(Win32Text, TheEditBoxTextReachesTheParserAsCodePage936) {
  const struct {
    std::wstring typed;
    std::string gbk;
    std::int32_t period;
  } cases[] = {
      {L"2000", "2000", 2000},
      {L"１５００", "\xA3\xB1\xA3\xB5\xA3\xB0\xA3\xB0", 1500},  // full-width digits
      {L"　４２", "\xA1\xA1\xA3\xB4\xA3\xB2", 42},              // ideographic space
      {L"12\u0E01", "12?", 12},                                 // a character GBK lacks becomes '?'
      {L"", "", 0},
  };
  for (const auto& c : cases) {
    const std::string gbk = gbkFromWide(c.typed);
    EXPECT_EQ(gbk, c.gbk);
    EXPECT_EQ(macro::intervalFromText(gbk), c.period) << c.gbk;
  }
}

}  // namespace
