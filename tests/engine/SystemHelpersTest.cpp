// The command line, the registry stand-in and the shell helpers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "engine/CommandLine.h"
#include "engine/Log.h"
#include "engine/Registry.h"
#include "engine/Shell.h"
#include "support/EnvGuard.h"
#include "support/FoundationTestUtil.h"
#include "support/TestSupport.h"

namespace {

// Text is the raw command line, first the expected first word, and words everything after it.
struct CommandLineCase {
  const char* text;
  const char* first;
  std::vector<std::string> words;
};

class CommandLineSplit : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineSplit, SplitsAtCommasNotSpaces) {
  const CommandLineCase& c = GetParam();
  GCommandLine line;
  line.Parse(c.text);
  EXPECT_EQ(line.FirstWord(), c.first);
  EXPECT_EQ(line.Words(), c.words);
}

// Splitting happens only at commas, so "-windowed mode" stays one word. Quotes keep a comma inside
// a word and are dropped. An empty piece between two commas is kept as "". Empty input gives an
// empty first word and no others.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineSplit,
                         ::testing::Values(CommandLineCase{"", "", {}},
                                           CommandLineCase{"-windowed mode", "-windowed mode", {}},
                                           CommandLineCase{"a,b,c", "a", {"b", "c"}},
                                           CommandLineCase{"\"x,y\",z", "x,y", {"z"}},
                                           CommandLineCase{"a,,b", "a", {"", "b"}}));

// The command line object is shared. The second Parse must leave no trace of the first, and the
// log gets one "Command Line: " line per word, in order.
TEST(CommandLineTest, EachWordIsLoggedAndParsingReplacesOldWords) {
  OpenDebugFile(zt_test::UserRoot());
  GCommandLine& line = GetCommandLine();
  line.Parse("old,stuff");
  line.Parse("first,second");
  CloseDebugFiles();
  EXPECT_EQ(line.FirstWord(), "first");
  EXPECT_EQ(line.Words(), std::vector<std::string>{"second"});
  EXPECT_TRUE(line.HasWord("second"));
  EXPECT_FALSE(line.HasWord("stuff"));
  const std::string debug = ft::ReadText(zt_test::DebugLogPath());
  EXPECT_NE(debug.find("\nCommand Line: first\nCommand Line: second\n"), std::string::npos);
}

// argv[0] is skipped and the rest are joined with single spaces; a comma inside an argument stays
// untouched. With argc 1 there is nothing to join.
TEST(CommandLineTest, ArgumentsJoinWithSpaces) {
  char a0[] = "zentrak", a1[] = "-w", a2[] = "x,y";
  char* argv[] = {a0, a1, a2, nullptr};
  EXPECT_EQ(JoinCommandLine(3, argv), "-w x,y");
  EXPECT_EQ(JoinCommandLine(1, argv), "");
}

// Writing the install path twice keeps only the newer value. The section written earlier stays,
// and the file text is checked byte for byte.
TEST(RegistryTest, InstallPathIsStoredInTheUserFolderAndOtherKeysSurvive) {
  ASSERT_TRUE(RegistryWriteString("software\\Other", "colour", "blue"));
  ASSERT_TRUE(WriteInstallPath("/opt/zentrak"));
  ASSERT_TRUE(WriteInstallPath("/opt/zentrak2"));
  EXPECT_EQ(RegistryFilePath(), zt_test::UserRoot() + "/registry.ini");
  EXPECT_EQ(
      ft::ReadText(RegistryFilePath()),
      "[software\\Other]\ncolour = blue\n\n[software\\Norvane Games]\nztkinstallpath = /opt/zentrak2\n\n");
}

// A global is used because the hook is a lambda without captures, and only globals are reachable
// from it.
std::vector<std::string> g_opened;

TEST(ShellTest, QueryValuesArePercentEncodedAndTheManualOpensThroughTheShell) {
  // Space, '&', '=', '?', newline and '%' become %XX escapes; '~' is left as it is.
  EXPECT_EQ(PercentEncode("a b&c=d?e\n%~"), "a%20b%26c%3Dd%3Fe%0A%25~");

  g_opened.clear();
  // The hook takes the place of the real opener, and clearing it afterwards keeps later tests on
  // the real path.
  SetShellOpenHook([](const std::string& target) {
    g_opened.push_back(target);
    return true;
  });
  OpenManual();
  SetShellOpenHook(nullptr);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], "ZTK Manual.pdf");
}

TEST(ShellTest, OpeningFailsSoftlyWithoutAnOpener) {
  // EnvGuard puts PATH back when the test ends. A PATH naming only the test folder leaves no
  // opener to find, so ShellOpen returns false.
  const zt_test::EnvGuard path("PATH");
  setenv("PATH", zt_test::UserDir().c_str(), 1);
  EXPECT_FALSE(ShellOpen("ZTK Manual.pdf"));
}

// The desktop's opener as a machine may have it, first on the PATH. One without a
// program for the document gives up a moment after it starts; one that shows the
// document in the foreground is still running when the wait ends.
TEST(ShellTest, AnOpenerThatGivesUpIsAFailureAndOneThatRunsIsAStart) {
  struct Case {
    const char* what;
    const char* body;
    bool opened;
  } cases[] = {
      {"no program for PDF files", "exit 3", false},
      {"no such file", "exit 2", false},
      {"handed to the desktop", "exit 0", true},
      {"the reader runs in the foreground", "sleep 2", true},
  };
  const zt_test::EnvGuard path("PATH");
  // Within the 500 ms wait, an opener that exits non-zero is a failure and exit 0 a success. One
  // still running when the wait ends counts as started. The wait is set back to 0 afterwards.
  SetShellOpenGraceMs(500);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = zt_test::UserDir() + "/opener" + std::to_string(n++);
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const std::string opener = dir + "/xdg-open";
    ft::WriteText(opener, std::string("#!/bin/sh\n") + c.body + "\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    // The case's own folder comes first, so its xdg-open is found before any system one.
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    EXPECT_EQ(ShellOpen("ZTK Manual.pdf"), c.opened);
  }
  SetShellOpenGraceMs(0);
}

TEST(ShellTest, ProgramFolderIsTheTestProgramsFolder) {
  // rfind with position 0 tests only for a prefix: the program path must start with its folder and
  // "/".
  EXPECT_EQ(GetExePath().rfind(GetExeFolder() + "/", 0), 0u);
  EXPECT_NE(GetExePath().find("test_engine"), std::string::npos);
}

}  // namespace
