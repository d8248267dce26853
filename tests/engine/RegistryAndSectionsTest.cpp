// registry.ini and scenario-style files with many sections are read in one pass, with
// exactly what a section-by-section read gives; a damaged registry.ini is kept aside.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Registry.h"
#include "engine/SettingsFile.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

namespace {

using zt_test::ReadText;
using zt_test::UserDir;
using zt_test::WriteText;

// Texts that exercise every corner of the two readers' grammars, with the distinct
// section names a "[" line gives, in first-seen order (trailing spaces and line ends
// dropped, then one closing bracket).
struct SectionText {
  const char* text;
  std::vector<std::string> names;
};
// In the first text, "[two]  " loses its trailing spaces, " not [three]" is no header because it
// does not start with '[', the second "[one]" adds no new name, and "[]" names the empty section.
// In the third text, "[b" has no bracket to drop and names "b". "[c]\t" keeps the tab, which is
// not a space, so no closing bracket ends the line and the name stays "c]\t".
const SectionText kTexts[] = {
    {"[one]\r\nk = v\n[two]  \n not [three]\n[one]\nk = again\nj\n[]\n", {"one", "two", ""}},
    {"\xEF\xBB\xBF[bom]\nkey = value\n", {"bom"}},
    {"before = any header\n[a]\n/comment = x\n  spaced = \"quoted, \"value\" \" \n[b\nx = 1\n[c]\t\ny = 2\n",
     {"a", "b", "c]\t"}},
    {"[prop_tree]\n0 = 1,2,3,4,5\n\n[prop_rock]\n\n[prop_tree]\n1 = 6,7,8,9,10\n[config]\nname = x",
     {"prop_tree", "prop_rock", "config"}},
    {"[a]\r\n[a]\r\n[b]\r\nz = 1\r", {"a", "b"}},
    {"", {}},
    {"no headers at all\n", {}},
};

// The one-pass reader must return one SettingsFile per distinct name in first-seen order. Each
// must equal what LoadSection reads for that name alone, including entries gathered from repeated
// headers.
TEST(ParseAllIniSections, GivesWhatReadingEachListedSectionGives) {
  const std::string path = UserDir() + "/sections.ini";
  for (const SectionText& t : kTexts) {
    const char* text = t.text;
    WriteText(path, text);
    const std::vector<std::string>& unique = t.names;
    std::vector<SettingsFile> all;
    // Empty text and text without headers still load successfully, with zero sections.
    ASSERT_TRUE(LoadAllIniSections(path, all));
    ASSERT_EQ(all.size(), unique.size()) << text;
    for (size_t i = 0; i < unique.size(); ++i) {
      SettingsFile one;
      one.LoadSection(path, unique[i]);
      EXPECT_EQ(all[i].SectionName(), unique[i]) << text;
      EXPECT_EQ(all[i].Entries(), one.Entries()) << text << " section " << unique[i];
      // SectionFound is compared too, so a header with no entries, such as "[prop_rock]", must
      // count as found by both readers.
      EXPECT_EQ(all[i].SectionFound(), one.SectionFound()) << text << " section " << unique[i];
    }
  }
}

// The expected rewrite merges the two "[a]" blocks where the first one stood and keeps the empty
// "[b]". It moves the rewritten key after "other" at the end of its section, and ends every
// section with one blank line.
TEST(Registry, RewriteKeepsEverySectionOnceAndMovesOurKeyToTheEnd) {
  WriteText(RegistryFilePath(),
            "[a]\nx = 1\n\n[software\\Norvane Games]\nztkinstallpath = /old\nother = 2\n\n"
            "[a]\ny = 3\n\n[b]\n\n");
  ASSERT_TRUE(WriteInstallPath("/opt/new"));
  EXPECT_EQ(
      ReadText(RegistryFilePath()),
      "[a]\nx = 1\ny = 3\n\n[software\\Norvane Games]\nother = 2\nztkinstallpath = /opt/new\n\n[b]\n\n");
}

// Every start writes the install path; a file that already says so is left as it is.
TEST(Registry, TheSameValueAgainLeavesTheFileAlone) {
  ASSERT_TRUE(WriteInstallPath("/opt/same"));
  struct stat before {};
  ASSERT_EQ(stat(RegistryFilePath().c_str(), &before), 0);
  ASSERT_TRUE(WriteInstallPath("/opt/same"));
  struct stat after {};
  ASSERT_EQ(stat(RegistryFilePath().c_str(), &after), 0);
  // Equal inode numbers show the file was not replaced by a new one. That is what writing the same
  // path again must leave.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  ASSERT_TRUE(WriteInstallPath("/opt/other"));
  // The file held only this one section, so changing the value leaves exactly that section with
  // the new path.
  EXPECT_EQ(ReadText(RegistryFilePath()), "[software\\Norvane Games]\nztkinstallpath = /opt/other\n\n");
}

TEST(Registry, ManySectionsAreAllKept) {
  std::string text;
  // Each of the 3000 sections is "[key i]\nv = i\n\n". The result must be the input unchanged,
  // with the new section appended after all of them.
  for (int i = 0; i < 3000; ++i) text += "[key " + std::to_string(i) + "]\nv = " + std::to_string(i) + "\n\n";
  WriteText(RegistryFilePath(), text);
  ASSERT_TRUE(WriteInstallPath("/opt/x"));
  EXPECT_EQ(ReadText(RegistryFilePath()), text + "[software\\Norvane Games]\nztkinstallpath = /opt/x\n\n");
}

struct RegistryDamage {
  const char* name;
  // A std::string can hold embedded NUL bytes, which a const char* field could not.
  std::string bytes;
};

class DamagedRegistry : public ::testing::TestWithParam<RegistryDamage> {};

TEST_P(DamagedRegistry, IsKeptAsDamagedBeforeBeingReplaced) {
  WriteText(RegistryFilePath(), GetParam().bytes);
  ASSERT_TRUE(WriteInstallPath("/opt/x"));
  // The damaged bytes are copied verbatim to a ".damaged" file beside the original. The registry
  // is then rebuilt with only the one section, and the error log names the path.
  EXPECT_EQ(ReadText(RegistryFilePath() + ".damaged"), GetParam().bytes);
  EXPECT_EQ(ReadText(RegistryFilePath()), "[software\\Norvane Games]\nztkinstallpath = /opt/x\n\n");
  EXPECT_NE(ReadText(zt_test::ErrorLogPath()).find("Player file " + RegistryFilePath() + " is damaged"),
            std::string::npos);
}

// The Binary literal has an explicit length of 11 because it contains "\0", which would otherwise
// end it after "x = ". Text with no section header at all also counts as damaged.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedRegistry,
                         ::testing::Values(RegistryDamage{"Binary", std::string("[a]\nx = \0\x01\x02", 11)},
                                           RegistryDamage{"NoSection", "garbage text\nwith lines\n"}),
                         [](const ::testing::TestParamInfo<RegistryDamage>& info) {
                           // Names each instance after its name field, such as
                           // Damage/DamagedRegistry.IsKeptAsDamagedBeforeBeingReplaced/Binary.
                           return std::string(info.param.name);
                         });

}  // namespace
