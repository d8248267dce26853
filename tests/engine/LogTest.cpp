// The debug and error logs: formats, lifetimes and writes from several threads.
#include <gtest/gtest.h>

#include <ctime>
#include <iterator>
#include <regex>
#include <thread>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "support/FoundationTestUtil.h"
#include "support/TestSupport.h"

namespace {

TEST(LogTest, DebugLogBeforeOpenWritesNothing) {
  DebugLog("lost line");
  EXPECT_FALSE(IsDebugFileOpen());
  OpenDebugFile(zt_test::UserRoot());
  DebugLog("kept line");
  CloseDebugFiles();
  const std::vector<std::string> lines = ft::ReadLines(zt_test::DebugLogPath());
  // The four expected lines are the header, a line containing " detected", the single kept message
  // and the footer that CloseDebugFiles writes. The line logged before opening is dropped, not
  // held back.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "----DEBUG FILE----");
  EXPECT_NE(lines[1].find(" detected"), std::string::npos);
  EXPECT_EQ(lines[2], "kept line");
  EXPECT_EQ(lines[3], "END DEBUG---");
}

// Opening the debug file again starts it afresh, so "first run" is gone. The error log is appended
// to across both opens and holds one line per LogError.
TEST(LogTest, SecondStartReplacesDebugLogButKeepsErrors) {
  OpenDebugFile(zt_test::UserRoot());
  DebugLog("first run");
  LogError("first error");
  CloseDebugFiles();
  CloseDebugFiles();  // a second close is harmless
  OpenDebugFile(zt_test::UserRoot());
  LogError("second error");
  CloseDebugFiles();
  const std::string debug = ft::ReadText(zt_test::DebugLogPath());
  // rfind at position 0 works as a starts-with test: the header must be the very first bytes of
  // the new file.
  EXPECT_EQ(debug.rfind("----DEBUG FILE----\n", 0), 0u);
  EXPECT_EQ(debug.find("first run"), std::string::npos);
  const std::vector<std::string> errors = ft::ReadLines(zt_test::ErrorLogPath());
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("first error"), std::string::npos);
  EXPECT_NE(errors[1].find("second error"), std::string::npos);
}

TEST(LogTest, ErrorLineIsStampedInUtcWithEveryFieldInFull) {
  LogError("bad texture");
  const std::vector<std::string> lines = ft::ReadLines(zt_test::ErrorLogPath());
  ASSERT_EQ(lines.size(), 1u);
  // regex_match must match the whole line, so nothing may follow the message. The fields are
  // day/month/year, then hour and minute joined by a double colon.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{2}/\d{2}/\d{4} - \d{2}::\d{2} - bad texture)")))
      << lines[0];
}

// Each field zero-padded whatever the time: a stamp like "18::2" could not be told from
// "1::82" by eye, nor sorted.
TEST(LogTest, StampsOfOneDigitFieldsAreZeroPadded) {
  struct Case {
    int year, month, day, hour, minute;
    const char* stamp;
  } cases[] = {
      {2026, 3, 7, 4, 5, "07/03/2026 - 04::05 - "},
      {2026, 12, 15, 18, 2, "15/12/2026 - 18::02 - "},
      {2027, 1, 1, 0, 0, "01/01/2027 - 00::00 - "},
      {2026, 11, 30, 23, 59, "30/11/2026 - 23::59 - "},
  };
  for (const Case& c : cases) {
    std::tm utc{};
    utc.tm_year = c.year - 1900;
    utc.tm_mon = c.month - 1;
    utc.tm_mday = c.day;
    utc.tm_hour = c.hour;
    utc.tm_min = c.minute;
    // The stamp shows no seconds, so these 30 seconds never appear in the output.
    utc.tm_sec = 30;
    // timegm reads the fields as UTC, so the expected stamps hold only if LogErrorAt formats in
    // UTC. For example, the second row becomes "15/12/2026 - 18::02 - disk full".
    LogErrorAt(static_cast<long long>(timegm(&utc)), "disk full");
  }
  const std::vector<std::string> lines = ft::ReadLines(zt_test::ErrorLogPath());
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::string(cases[i].stamp) + "disk full");
}

TEST(LogTest, LongMessagesAreCutToOneBoundedLine) {
  LogError(std::string(5000, 'e'));
  DebugLogF("%s", std::string(5000, 'd').c_str());  // debug log closed: dropped, no crash
  const std::vector<std::string> lines = ft::ReadLines(zt_test::ErrorLogPath());
  ASSERT_EQ(lines.size(), 1u);
  // A 5000-character message yields exactly one line of 511 characters, stamp included. The cut
  // text does not spill onto a second line.
  EXPECT_EQ(lines[0].size(), 511u);
}

TEST(LogTest, UnopenableLogsDropMessagesQuietly) {
  // Folders stand where the log files should be.
  EnsureDirectoryExists(zt_test::ErrorLogPath());
  EnsureDirectoryExists(zt_test::DebugLogPath());
  LogError("dropped");
  OpenDebugFile(zt_test::UserRoot());
  EXPECT_FALSE(IsDebugFileOpen());
  DebugLog("also dropped");
  CloseDebugFiles();
  // The folder is still there: the failed log write neither removed it nor replaced it with a
  // file.
  EXPECT_TRUE(DirectoryExists(zt_test::ErrorLogPath()));
}

// Worker threads log too: every line must arrive whole, none lost.
TEST(LogTest, ConcurrentWritersNeverInterleaveLines) {
  OpenDebugFile(zt_test::UserRoot());
  constexpr int kThreads = 4;
  constexpr int kLines = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Each line ends in 200 copies of one letter, 'a' to 'd' for workers 0 to 3. A mixed run
        // of letters would show two writes interleaved.
        DebugLogF("worker %d line %d %s", t, i, std::string(200, static_cast<char>('a' + t)).c_str());
        if (i % 10 == 0) LogErrorF("worker %d error %d", t, i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  CloseDebugFiles();
  // The backreference \2{199} requires the captured letter 199 more times, 200 in all, with
  // nothing else on the line.
  const std::regex whole(R"(worker (\d) line \d+ ([a-d])\2{199})");
  int workerLines = 0;
  for (const std::string& line : ft::ReadLines(zt_test::DebugLogPath())) {
    // Lines that do not start with "worker", such as the header, the detected line and the footer,
    // are skipped.
    if (line.rfind("worker", 0) != 0) continue;
    EXPECT_TRUE(std::regex_match(line, whole)) << line.substr(0, 40);
    ++workerLines;
  }
  EXPECT_EQ(workerLines, kThreads * kLines);
  // Errors are logged at i = 0, 10, 20, 30 and 40, five per thread, so 4 × 50 / 10 = 20 lines.
  EXPECT_EQ(ft::ReadLines(zt_test::ErrorLogPath()).size(), static_cast<size_t>(kThreads * kLines / 10));
}

}  // namespace
