// Whole-file reads and replacing writes: only regular files are read, and only up to a
// cap; a save never writes through a link planted in the user folder and never leaves
// a half-written file or a stray temporary file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/DeviceEffectFile.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "support/HostileFiles.h"
#include "support/SteamFileBackend.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

namespace {

using zt_test::FinishesQuickly;
using zt_test::ReadText;
using zt_test::TemporaryFilesIn;
using zt_test::UserDir;
using zt_test::WriteText;

// lstat looks at the entry itself rather than where it points, so a link reads as a link even when
// its target is missing; a path that does not exist gives false.
bool IsLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(WriteFileReplacing, ReplacesTheFileAndLeavesNoTemporaryFile) {
  const std::string path = UserDir() + "/stat.ini";
  // The old text is longer than the new, so a save that wrote in place without truncating would
  // leave the old tail after "new\n" and fail the next check.
  WriteText(path, "old contents that are longer than the new ones\n");
  std::string error;
  ASSERT_TRUE(platform::WriteFileReplacing(path, "new\n", 4, &error)) << error;
  EXPECT_EQ(ReadText(path), "new\n");
  EXPECT_TRUE(TemporaryFilesIn(UserDir()).empty());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // 0022 masks the group and other write bits; both must be clear whatever mode the file was saved
  // with.
  EXPECT_EQ(st.st_mode & 0022, 0u) << "never writable by others";
}

TEST(WriteFileReplacing, LinkAtTheFinalNameIsReplacedAndItsTargetUntouched) {
  const std::string target = UserDir() + "/elsewhere.txt";
  const std::string path = UserDir() + "/config.txt";
  WriteText(target, "precious\n");
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  // The save must replace the link with a regular file at the name instead of writing into its
  // target: both checks below depend on that.
  ASSERT_TRUE(platform::WriteFileReplacing(path, "[config]\n", 9));
  EXPECT_EQ(ReadText(target), "precious\n");
  EXPECT_FALSE(IsLink(path));
  EXPECT_EQ(ReadText(path), "[config]\n");
}

TEST(WriteFileReplacing, LinksPlantedAtTemporaryNamesAreNeverWrittenThrough) {
  // Whatever name the writer picks, one of our temporary names planted as a link must
  // not be followed: plant links at many such names, then save many times.
  const std::string target = UserDir() + "/victim.txt";
  WriteText(target, "untouched\n");
  const std::string path = UserDir() + "/hs.dat";
  std::vector<std::string> planted;
  for (int i = 0; i < 256; ++i) {
    char suffix[16];
    // Each suffix repeats one byte four times: i = 1 gives "01010101" and i = 171 gives
    // "abababab", so 256 distinct names are planted.
    std::snprintf(suffix, sizeof suffix, "%08x", i * 0x01010101u);
    planted.push_back(UserDir() + "/.hs.dat.ztk-tmp-" + suffix);
    ASSERT_EQ(::symlink(target.c_str(), planted.back().c_str()), 0);
  }
  for (int i = 0; i < 50; ++i) {
    const std::string text = "[scores]\n0 = run " + std::to_string(i) + "\n";
    // Every one of the 50 saves must still succeed with the planted names in the way.
    ASSERT_TRUE(platform::WriteFileReplacing(path, text.data(), text.size()));
    EXPECT_EQ(ReadText(path), text);
  }
  EXPECT_EQ(ReadText(target), "untouched\n");
  // The links are still links afterwards, so the writer neither followed nor removed them.
  for (const std::string& link : planted) EXPECT_TRUE(IsLink(link)) << link;
}

TEST(WriteFileReplacing, DiskFullMidWriteKeepsTheOldFile) {
  const std::string path = UserDir() + "/unl.dat";
  WriteText(path, "[unlocks]\nhmg\n");
  const std::string big(64 * 1024, 'x');
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
  // test process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  const bool saved = platform::WriteFileReplacing(path, big.data(), big.size(), &error);
  // The limit and signal are restored before any check, so a failing expectation cannot leave
  // later writes capped at 4096 bytes.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadText(path), "[unlocks]\nhmg\n");
  EXPECT_TRUE(TemporaryFilesIn(UserDir()).empty());
}

TEST(WriteFileReplacing, MissingFolderFailsWithAReason) {
  std::string error;
  EXPECT_FALSE(platform::WriteFileReplacing(UserDir() + "/no/such/folder/x.ini", "x", 1, &error));
  // The search only needs the word "temporary" to appear somewhere in the message.
  EXPECT_NE(error.find("temporary"), std::string::npos) << error;
}

TEST(TemporaryFiles, OnlyOurStrayTemporaryFilesAreSwept) {
  const std::string root = UserDir() + "/Zentrak";
  WriteText(root + "/.config.txt.ztk-tmp-0123abcd", "half");
  WriteText(root + "/player_units/.tank.txt.ztk-tmp-ffffffff", "half");
  WriteText(root + "/scenarios/ridge/.scenario.txt.ztk-tmp-00000000", "half");
  ASSERT_EQ(::symlink("/nonexistent", (root + "/.hs.dat.ztk-tmp-12345678").c_str()), 0);
  // Not ours, or not finished with the pattern: kept.
  const std::vector<std::string> kept = {
      "/config.txt",         "/.config.txt.ztk-tmp-0123ABCD", "/notes.ztk-tmp-01234567",
      "/.x.ztk-tmp-0123abc", "/player_units/tank.txt",        "/old.tmp"};
  for (const std::string& name : kept) WriteText(root + name, "keep");
  // The 4 removed are the three half-written files, two of them in nested folders, plus the
  // dangling link. The sweep therefore walks subfolders and removes a link without needing its
  // target.
  EXPECT_EQ(platform::RemoveStrayTemporaryFiles(root), 4);
  for (const std::string& name : kept) EXPECT_EQ(ReadText(root + name), "keep") << name;
  EXPECT_TRUE(TemporaryFilesIn(root).empty());
  EXPECT_TRUE(TemporaryFilesIn(root + "/scenarios/ridge").empty());
}

TEST(ReadRegularFile, ReadsRegularFilesUpToTheCap) {
  const std::string path = UserDir() + "/data.bin";
  // The length constructor keeps the embedded NUL, so the read must return all 5 bytes rather than
  // stopping at "ab".
  WriteText(path, std::string("ab\0cd", 5));
  std::string text, error;
  ASSERT_TRUE(platform::ReadRegularFile(path, &text, 5, &error)) << error;
  EXPECT_EQ(text, std::string("ab\0cd", 5));
  EXPECT_FALSE(platform::ReadRegularFile(path, &text, 4, &error));
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(platform::ReadRegularFile(UserDir() + "/missing", &text, 5, &error));
  // A missing file yields exactly kFileNotFound, so callers can tell it apart from other failures.
  EXPECT_EQ(error, platform::kFileNotFound);
  // A directory is not a regular file and must be refused.
  EXPECT_FALSE(platform::ReadRegularFile(UserDir(), &text, 5, &error));
}

// Every whole-file reader of this layer, given a path; true when it read something.
struct PlatformReader {
  // Becomes the suffix of each instantiated test name, so it must be a valid test identifier.
  const char* name;
  std::function<bool(const std::string&)> read;
};

// Each entry wraps one reader so both tests below can run against it; every lambda returns only
// whether the read succeeded.
const PlatformReader kReaders[] = {
    {"ReadRegularFile",
     [](const std::string& p) {
       std::vector<uint8_t> bytes;
       return platform::ReadRegularFile(p, &bytes);
     }},
    {"LoadImageFile",
     [](const std::string& p) {
       platform::DecodedImage image;
       std::string error;
       return platform::LoadImageFile(p, &image, &error);
     }},
    {"LoadEffectFile",
     [](const std::string& p) {
       platform::EffectFile effect;
       std::string error;
       return platform::LoadEffectFile(p, &effect, &error);
     }},
    {"SoundEngine",
     [](const std::string& p) {
       auto engine = platform::CreateSoundEngine(nullptr);
       // Without a device every play is refused before the file is opened.
       EXPECT_TRUE(engine->HasDevice()) << "no audio device: the sound files are not opened";
       return engine->Play2D(p, false, true, false) != platform::kNoSound;
     }},
    {"SteamCloudFile",
     [](const std::string& p) {
       // The path is split at its last slash into the folder given to the backend and the file
       // name asked for.
       const size_t slash = p.rfind('/');
       platform::SteamFileBackend cloud(p.substr(0, slash), 1);
       return !cloud.RemoteFile(p.substr(slash + 1)).empty();
     }},
};

class PlatformReaders : public ::testing::TestWithParam<PlatformReader> {};

TEST_P(PlatformReaders, RefuseAFifoAtOnce) {
  const std::string fifo = zt_test::PlantFifo(UserDir() + "/planted.fifo");
  bool read = true;
  // A FIFO with no writer blocks an ordinary open for reading, so a reader that does not check the
  // file type first would hang here.
  EXPECT_TRUE(FinishesQuickly([&] { read = GetParam().read(fifo); }, fifo)) << "blocked on a FIFO";
  EXPECT_FALSE(read);
}

TEST_P(PlatformReaders, RefuseALinkToDevZeroAtOnce) {
  const std::string link = zt_test::PlantDevZeroLink(UserDir() + "/planted.zero");
  bool read = true;
  // The link leads to a device that never reaches end of file; the reader must refuse it rather
  // than read on.
  EXPECT_TRUE(FinishesQuickly([&] { read = GetParam().read(link); })) << "read from /dev/zero";
  EXPECT_FALSE(read);
}

INSTANTIATE_TEST_SUITE_P(Each, PlatformReaders, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<PlatformReader>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// The same planted name is opened twice, first truncating and then appending.
TEST(OpenFileForWriting, NeverWritesThroughWhatIsPlantedAtTheName) {
  const std::string target = UserDir() + "/precious.txt";
  WriteText(target, "precious\n");
  const std::string log = UserDir() + "/debug.txt";
  ASSERT_EQ(::symlink(target.c_str(), log.c_str()), 0);
  // Both modes must replace the link instead of following it. The final "line\nline\n" shows the
  // appending pass added to the file the first pass made.
  for (bool append : {false, true}) {
    std::FILE* f = platform::OpenFileForWriting(log, append);
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(ReadText(target), "precious\n");
  EXPECT_FALSE(IsLink(log));
  EXPECT_EQ(ReadText(log), "line\nline\n");

  const std::string fifo = zt_test::PlantFifo(UserDir() + "/errors.txt");
  std::FILE* f = nullptr;
  // Opening a FIFO for writing blocks until a reader appears. The lstat check below shows the name
  // was replaced by a regular file instead.
  EXPECT_TRUE(FinishesQuickly([&] { f = platform::OpenFileForWriting(fifo, true); }, fifo));
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
