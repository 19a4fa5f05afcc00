/*
 * Compares the names in the shell extension's script and metadata with the constants the program
 * uses, so that the two cannot drift apart unnoticed. The files are searched as text and the
 * script is not run, so the checks also depend on its quotes and spacing. The remaining tests hand
 * words and states straight to the program's own functions.
 */
#include "shell_extension_words.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

using desktop::WindowSighting;
using desktop::gnome::extensionAbsence;
using desktop::gnome::kExtensionUuid;
using desktop::gnome::kGrabKeyMethod;
using desktop::gnome::kKeyPressedSignal;
using desktop::gnome::kKeysVersion;
using desktop::gnome::kSightingsInterface;
using desktop::gnome::kSightingsPath;
using desktop::gnome::sightingKind;
using desktop::gnome::sightingWord;

// A file that cannot be opened gives an empty string, and the searches in it then fail the test.
std::string extensionFile(const std::string& name) {
  std::ifstream file(std::string(SHELL_EXTENSION_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ShellExtensionWords, EveryKindTheExtensionSendsIsOneTheProgramKnows) {
  const std::string script = extensionFile("extension.js");
  // Matches a call such as _send('menu-gone' and captures the word. A kind passed in double quotes
  // or through a variable would not be seen.
  const std::regex sent(R"(_send\('([a-z-]+)')");
  std::set<std::string> words;
  for (auto match = std::sregex_iterator(script.begin(), script.end(), sent);
       match != std::sregex_iterator(); ++match) {
    // Group 1 is the word without the call around it, and the set folds repeated sends into one.
    words.insert((*match)[1]);
  }
  // The sets must be equal, so a kind added to or dropped from the script fails here until this
  // list follows.
  EXPECT_EQ(words,
            (std::set<std::string>{"menu-shown", "menu-gone", "window-shown", "window-focused"}));
  for (const auto& word : words) {
    const auto kind = sightingKind(word);
    ASSERT_TRUE(kind.has_value()) << word;
    // The way back must give the same word, so two words cannot share a kind.
    EXPECT_EQ(sightingWord(*kind), word);
  }
  // Where the program calls it, and the name GNOME Shell knows it by.
  EXPECT_NE(script.find("'" + std::string(kSightingsPath) + "'"), std::string::npos);
  EXPECT_NE(script.find("'" + std::string(kSightingsInterface) + "'"), std::string::npos);
  EXPECT_NE(
      extensionFile("metadata.json").find("\"uuid\": \"" + std::string(kExtensionUuid) + "\""),
      std::string::npos);
}

TEST(ShellExtensionWords, TheExtensionServesTheKeysUnderTheNamesTheProgramCalls) {
  const std::string script = extensionFile("extension.js");
  EXPECT_NE(script.find("<method name=\"" + std::string(kGrabKeyMethod) + "\">"),
            std::string::npos);
  // GJS hands a D-Bus call to the method with the Async suffix when the object has none of the
  // plain name.
  EXPECT_NE(script.find(std::string(kGrabKeyMethod) + "Async("), std::string::npos);
  EXPECT_NE(script.find("<signal name=\"" + std::string(kKeyPressedSignal) + "\">"),
            std::string::npos);
  // The declaration found above has double quotes, so the name in single quotes must stand
  // elsewhere in the script.
  EXPECT_NE(script.find("'" + std::string(kKeyPressedSignal) + "'"), std::string::npos);
  // The version it answers Watch() with tells the program it takes keys.
  std::smatch version;
  // Must stop the test on a miss, since version[1] would be empty and stoul would throw.
  ASSERT_TRUE(std::regex_search(script, version, std::regex(R"(const VERSION = (\d+);)")));
  // At least, not equal: a newer extension still serves the keys.
  EXPECT_GE(std::stoul(version[1]), kKeysVersion);
}

// Words match exactly: a shortened word, other capitals or a trailing space make it unknown.
TEST(ShellExtensionWords, AWordOfALaterExtensionIsDropped) {
  for (const char* word : {"", "menu", "Menu-Shown", "window-closed", "menu-shown "}) {
    EXPECT_EQ(sightingKind(word), std::nullopt) << '"' << word << '"';
  }
}

// Without a state, the installed flag picks the message. An error text is added in brackets, so
// state 3 with "SyntaxError: bad" says "failed (SyntaxError: bad)".
TEST(ShellExtensionWords, EachStateOfTheExtensionSaysWhatTheUserCanDo) {
  const struct {
    std::optional<double> state;
    std::string error;
    bool installed;
    std::string says;
  } cases[] = {
      {std::nullopt, "", false, "is not installed (banmacro's package installs it)"},
      {std::nullopt, "", true,
       "was installed after this login (GNOME Shell loads it at the next one, once enabled with "
       "gnome-extensions enable banmacro@banmacro.github.io)"},
      {2, "", true, "is disabled (gnome-extensions enable banmacro@banmacro.github.io enables it)"},
      {6, "", true, "is disabled (gnome-extensions enable"},  // loaded, never enabled
      {3, "SyntaxError: bad", true, "failed (SyntaxError: bad)"},
      {3, "", true, "failed"},
      {4, "", true, "is not made for this version of GNOME Shell"},
      {1, "No such method", true, "is enabled but does not answer (No such method)"},
      {42, "", true, "is in an unknown state"},
  };
  for (const auto& c : cases) {
    const std::string line = extensionAbsence(c.state, c.error, c.installed);
    // Finding the prefix at position 0 means the line starts with it.
    EXPECT_EQ(line.rfind("GNOME Shell's extension banmacro@banmacro.github.io ", 0), 0U) << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << line;
  }
}

}  // namespace
