// The settings grammar every data and player file goes through, and saving it safely.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <utility>

#include "engine/Folders.h"
#include "engine/SettingsFile.h"
#include "support/FoundationTestUtil.h"
#include "support/TestSupport.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Each text is loaded as section "main". An empty expected list means LoadSection must return
// false.
struct GrammarCase {
  const char* name;
  const char* text;
  Entries expected;
};

class SettingsGrammar : public ::testing::TestWithParam<GrammarCase> {};

// RepeatedSectionAppends shows that entries from every "[main]" block are appended in file order,
// so a duplicate key "a" appears twice rather than being overwritten.
TEST_P(SettingsGrammar, ReadsSectionEntries) {
  const GrammarCase& c = GetParam();
  const std::string path = zt_test::UserDir() + "/grammar.ini";
  ft::WriteText(path, c.text);
  SettingsFile settings;
  const bool loaded = settings.LoadSection(path, "main");
  // In these rows, success coincides with having entries, because each row with no entries also
  // lacks a matching header.
  EXPECT_EQ(loaded, !c.expected.empty());
  EXPECT_EQ(settings.Entries(), c.expected);
  EXPECT_EQ(settings.SectionName(), "main");
  EXPECT_EQ(settings.FileName(), path);
}

// Worked rows: a line without '=' becomes a key with an empty value, trimmed on the left only, so
// "  unit one  " gives "unit one  ". A value that opens with a quote runs to the last quote on the
// line, so " tail" is dropped and inner quotes are kept. Without a closing quote the rest of the
// line is taken. Any line starting with '/' is skipped, and a lone '\r' stays inside the value.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsGrammar,
    ::testing::Values(
        GrammarCase{
            "SpacesAroundKeyAndValue", "[main]\n   key   =   some value  \n", {{"key", "some value"}}},
        GrammarCase{"SecondEqualsBelongsToValue", "[main]\na=b=c\n", {{"a", "b=c"}}},
        GrammarCase{"BareKeyKeepsTrailingSpace", "[main]\n  unit one  \n", {{"unit one  ", ""}}},
        GrammarCase{"SlashCommentsSkipped", "[main]\n// note\n/x = 1\nkept = 2\n", {{"kept", "2"}}},
        GrammarCase{"BlankAndEmptyKeysSkipped", "[main]\n\n   \t \n= orphan\nk = v\n", {{"k", "v"}}},
        GrammarCase{"QuotedValue", "[main]\nq = \"a, \"b\" c\" tail\n", {{"q", "a, \"b\" c"}}},
        GrammarCase{"OpeningQuoteOnly", "[main]\nq = \"open ended\n", {{"q", "open ended"}}},
        GrammarCase{"OtherSectionEndsIt", "[main]\na = 1\n[other]\nb = 2\n", {{"a", "1"}}},
        GrammarCase{"RepeatedSectionAppends",
                    "[main]\na = 1\n[other]\nb = 2\n[main]\nc = 3\na = 4\n",
                    {{"a", "1"}, {"c", "3"}, {"a", "4"}}},
        GrammarCase{"HeaderWithTrailingSpace", "[main]  \t\r\nx = 1\r\n", {{"x", "1"}}},
        GrammarCase{"HeaderIsCaseSensitive", "[Main]\nx = 1\n", {}},
        GrammarCase{"CrLfLinesParseLikeLf",
                    "[main]\r\nk = v\r\nbare\r\n\r\nlast = end",
                    {{"k", "v"}, {"bare", ""}, {"last", "end"}}},
        GrammarCase{"LoneCarriageReturnStaysInLine", "[main]\nk = a\rb\n", {{"k", "a\rb"}}},
        GrammarCase{"ByteOrderMarkIgnored", "\xEF\xBB\xBF[main]\nk = v\n", {{"k", "v"}}},
        GrammarCase{"NoSuchSection", "[other]\nk = v\n", {}}, GrammarCase{"EmptyFile", "", {}}),
    [](const ::testing::TestParamInfo<GrammarCase>& info) { return std::string(info.param.name); });

TEST(SettingsFileTest, MissingFileLoadsNothingButKeepsNames) {
  SettingsFile settings;
  settings.SetValue("stale", "1");
  // A failed load clears the old "stale" entry but still records the requested section name.
  EXPECT_FALSE(settings.LoadSection(zt_test::UserDir() + "/none.ini", "main"));
  EXPECT_EQ(settings.Count(), 0u);
  EXPECT_EQ(settings.SectionName(), "main");
}

// A key or value of any length is read whole, and written back it reads the same: a map's
// section the game does not read keeps a long value as the player wrote it.
TEST(SettingsFileTest, LongLinesAreReadWholeAndWrittenBackTheSame) {
  const std::string longKey(5000, 'k');
  const std::string longValue(9000, 'v');
  // The text is built in exactly the shape WriteTo produces: "key = value" lines, the bare long
  // key alone, then one blank line closing the section.
  const std::string text = "[main]\n" + longKey + " = x\nk = " + longValue + "\n" + longKey + "\n\n";
  SettingsFile settings;
  ASSERT_TRUE(settings.LoadSectionFromText(text, "main"));
  ASSERT_EQ(settings.Count(), 3u);
  EXPECT_EQ(settings.Entries()[0], SettingsFile::Entry(longKey, "x"));
  EXPECT_EQ(settings.Entries()[1], SettingsFile::Entry("k", longValue));
  EXPECT_EQ(settings.Entries()[2], SettingsFile::Entry(longKey, ""));
  std::string written;
  settings.WriteTo(written);
  // The written text must equal the input byte for byte, so neither the 5000-character key nor the
  // 9000-character value is cut.
  EXPECT_EQ(written, text);
  // The all-sections reader must agree with LoadSectionFromText on the same long lines.
  const std::vector<SettingsFile> all = ParseAllIniSections(text);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Entries(), settings.Entries());
}

TEST(SettingsFileTest, LookupsAnswerFirstEntryAndDefaults) {
  SettingsFile settings;
  ASSERT_TRUE(
      settings.LoadSectionFromText("[main]\nspeed = 2.5\nspeed = 9\nempty =\nword = abc\ncount = 12abc\n"
                                   "huge = 99999999999\n",
                                   "main"));
  // Lookups use the first matching key, so "speed" reads 2.5, not 9, and a key differing only in
  // case, "Speed", is not found. GetFloat falls back to its default for a missing key or an empty
  // value, but the non-numeric "abc" gives 0. GetInt reads the leading 12 of "12abc" and clamps
  // 99999999999 to 2147483647.
  EXPECT_EQ(settings.GetString("speed"), "2.5");
  EXPECT_FLOAT_EQ(settings.GetFloat("speed", -1.0f), 2.5f);
  EXPECT_FLOAT_EQ(settings.GetFloat("missing", 7.0f), 7.0f);
  EXPECT_FLOAT_EQ(settings.GetFloat("empty", 3.0f), 3.0f);
  EXPECT_FLOAT_EQ(settings.GetFloat("word", 3.0f), 0.0f);
  EXPECT_EQ(settings.GetInt("count"), 12);
  EXPECT_EQ(settings.GetInt("huge"), 2147483647);
  EXPECT_EQ(settings.GetString("Speed"), "");
  EXPECT_TRUE(settings.HasKey("empty"));
  EXPECT_FALSE(settings.HasKey("missing"));
}

TEST(SettingsFileTest, SetMovesKeyToEndWhileSetValueAppends) {
  SettingsFile settings;
  settings.SetSectionName("main");
  settings.Set("a", "1");
  settings.Set("b", "2");
  settings.SetInt("a", 3);
  settings.SetValue("b", "later");
  std::string text;
  settings.WriteTo(text);
  // Set and SetInt on an existing key remove it and append it at the end, so "a" ends up behind
  // "b". SetValue appends a second "b" and leaves the first in place.
  EXPECT_EQ(text, "[main]\nb = 2\na = 3\nb = later\n\n");
  EXPECT_EQ(settings.GetString("b"), "2");
  settings.RemoveKey("b");
  // RemoveKey dropped only the first "b", so the lookup now finds the later one.
  EXPECT_EQ(settings.GetString("b"), "later");
}

TEST(SettingsFileTest, WriteThenLoadRoundTripsOrderAndBareKeys) {
  SettingsFile out;
  out.SetSectionName("units");
  out.AddValue("first", "alpha beta");
  out.AddValue("bare name", "");
  out.AddValue("dup", "1");
  out.AddValue("dup", "2");
  out.AddValue("eq", "x=y");
  const std::string path = zt_test::UserDir() + "/round.ini";
  ASSERT_TRUE(out.Save(path));
  SettingsFile in;
  ASSERT_TRUE(in.LoadSection(path, "units"));
  EXPECT_EQ(in.Entries(), out.Entries());
  // A bare key is written without " = " and reads back with an empty value. "eq = x=y" round-trips
  // because only the first '=' splits key from value.
  EXPECT_EQ(ft::ReadText(path), "[units]\nfirst = alpha beta\nbare name\ndup = 1\ndup = 2\neq = x=y\n\n");
}

TEST(SettingsFileTest, GetEntryWalksEntriesInOrder) {
  SettingsFile settings;
  ASSERT_TRUE(settings.LoadSectionFromText("[main]\nlongkey = a long value\nb = 2\n", "main"));
  std::string key, value;
  // GetEntry acts as a cursor: each call yields the next entry in order. Past the end it returns
  // false and clears both outputs.
  ASSERT_TRUE(settings.GetEntry(key, value));
  EXPECT_EQ(key, "longkey");
  EXPECT_EQ(value, "a long value");
  ASSERT_TRUE(settings.GetEntry(key, value));
  EXPECT_EQ(key, "b");
  EXPECT_FALSE(settings.GetEntry(key, value));
  EXPECT_EQ(key, "");
  EXPECT_EQ(value, "");
}

// A save that cannot finish must leave the player's old file as it was.
struct InterruptedSave {
  const char* name;
  // Breaks the next save; returns what undoes it.
  std::function<std::function<void()>(const std::string& path)> breakSave;
};

class FailedSave : public ::testing::TestWithParam<InterruptedSave> {};

TEST_P(FailedSave, KeepsOldFileAndReportsFailure) {
  const std::string path = zt_test::UserDir() + "/stat.ini";
  const std::string old = "[stats]\nbattles = 41\n";
  ft::WriteText(path, old);
  SettingsFile settings;
  settings.SetSectionName("stats");
  // Five hundred lines of at least 14 bytes each ("counter_0 = 0\n") come to well over the
  // 4096-byte limit FillDiskMidWrite sets, so that fault lands part way through the write.
  for (int i = 0; i < 500; ++i) settings.SetInt("counter_" + std::to_string(i), i);
  // The fault is set up only after the settings are filled and undone right after Save. The checks
  // that follow, and later tests, then run with normal file access.
  const std::function<void()> undo = GetParam().breakSave(path);
  const bool saved = settings.Save(path);
  undo();
  EXPECT_FALSE(saved);
  EXPECT_EQ(ft::ReadText(path), old);
  // No temporary file may be left behind after the failure.
  EXPECT_TRUE(zt_test::TemporaryFilesIn(zt_test::UserDir()).empty());
  // The error log must name the file that could not be saved.
  EXPECT_NE(ft::ReadText(zt_test::ErrorLogPath()).find("stat.ini"), std::string::npos);
}

// The temporary file cannot be created (a full or read-only disk).
std::function<void()> BlockTemporaryFile(const std::string&) {
  auto block = std::make_shared<zt_test::BlockTemporaryFiles>();
  // The lambda's copy of the shared pointer keeps the blocker alive until the undo resets it and
  // destroys it.
  return [block]() mutable { block.reset(); };
}

// The disk fills up part way through writing: the section is larger than the limit,
// an error-log line is not.
std::function<void()> FillDiskMidWrite(const std::string&) {
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of the signal ending
  // the test process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the saved limits can be restored by the undo.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  return [old] {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
  };
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSave,
                         ::testing::Values(InterruptedSave{"NoTemporaryFile", BlockTemporaryFile},
                                           InterruptedSave{"DiskFullMidWrite", FillDiskMidWrite}),
                         [](const ::testing::TestParamInfo<InterruptedSave>& info) {
                           // Instance names come from the name field, such as
                           // Faults/FailedSave.KeepsOldFileAndReportsFailure/NoTemporaryFile.
                           return std::string(info.param.name);
                         });

TEST(SettingsFileTest, SaveReplacesFileWithoutLeavingTemporary) {
  const std::string path = zt_test::UserDir() + "/opts.ini";
  // The old file is longer than the new one, so a leftover tail would show if the new text were
  // written over it without truncation.
  ft::WriteText(path, "[opts]\nold = 1\nmore = lines that are longer than the new file\n");
  SettingsFile settings;
  settings.SetSectionName("opts");
  settings.Set("new", "2");
  ASSERT_TRUE(settings.Save(path));
  EXPECT_EQ(ft::ReadText(path), "[opts]\nnew = 2\n\n");
  EXPECT_TRUE(zt_test::TemporaryFilesIn(zt_test::UserDir()).empty());
  // Saving into a folder that does not exist must return false.
  EXPECT_FALSE(settings.Save(zt_test::UserDir() + "/no/such/folder/x.ini"));
}

}  // namespace
