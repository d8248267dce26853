// The player's config.txt as the game starts on it: whatever a hand-edited or older file
// holds, the game starts audible, with every option, and the file it rewrites starts
// the game the same way again.
#include <map>

#include "GameFixture.h"
#include "app/Sounds.h"
#include "engine/Folders.h"
#include "engine/Singletons.h"
#include "simdata/Options.h"

namespace {

using ft::GameTest;

struct HostileOptions {
  const char* label;
  std::string file;
  std::map<std::string, float> expected;  // options as the game reads them
};

class HostileOptionsFiles : public GameTest, public ::testing::WithParamInterface<HostileOptions> {
 protected:
  // The game from its start; what it read and the file it left.
  struct Started {
    std::map<std::string, float> read;
    float master = 0.0f, effects = 0.0f, music = 0.0f, interface = 0.0f;
    std::string file;
  };
  Started StartTheGame() {
    GameTest::Start();
    Started s;
    for (const auto& [key, value] : GetParam().expected) s.read[key] = SIM_Options::Get().GetFloat(key);
    s.master = GetSounds().MasterVolume();
    s.effects = GetSounds().EffectsVolume();
    s.music = GetSounds().MusicVolume();
    s.interface = GetSounds().InterfaceVolume();
    GetGame().Shutdown();
    s.file = ft::ReadText(Root() + "/config.txt");
    return s;
  }
};

// Bytes as written, NULs included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_P(HostileOptionsFiles, StartAudibleWithEveryOptionAndRewriteAFileThatStartsTheSame) {
  const HostileOptions& c = GetParam();
  EnsureDirectoryExists(Root());
  ft::WriteText(Root() + "/config.txt", c.file);
  const Started first = StartTheGame();
  for (const auto& [key, value] : c.expected) EXPECT_FLOAT_EQ(first.read.at(key), value) << key;
  EXPECT_GT(first.master, 0.0f) << "muted";
  EXPECT_FLOAT_EQ(first.master,
                  c.expected.count("OPTIONS_MASTERVOLUME") ? c.expected.at("OPTIONS_MASTERVOLUME") : 1.0f);
  // Every option once, named as the game names it.
  for (const OptionEntry& e : SIM_Options::Get().Entries()) {
    EXPECT_EQ(Count(first.file, "\n" + e.name + " = "), 1u) << e.name << "\n" << first.file;
  }
  EXPECT_EQ(first.file.find("  ="), std::string::npos) << first.file;
  EXPECT_EQ(Count(first.file, "\n["), 0u) << "only the one section\n" << first.file;
  for (const char* key : {"OPTIONS_SFX", "OPTIONS_MUSIC", "OPTIONS_MASTERVOLUME", "OPTIONS_INTERFACE_VOLUME",
                          "OPTIONS_GRAPHICS_DETAIL", "MOTIONBLUR", "SHADOWS", "MAX_CORPSES_PER_SQUARE"}) {
    EXPECT_EQ(Count(first.file, std::string("\n") + key + " = "), 1u) << key << "\n" << first.file;
  }

  // The next start reads the same and leaves the same file.
  TearDown();
  ResetAllSingletons();
  SetUp();
  const Started second = StartTheGame();
  EXPECT_EQ(second.read, first.read);
  EXPECT_FLOAT_EQ(second.master, first.master);
  EXPECT_FLOAT_EQ(second.effects, first.effects);
  EXPECT_FLOAT_EQ(second.music, first.music);
  EXPECT_FLOAT_EQ(second.interface, first.interface);
  EXPECT_EQ(second.file, first.file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileOptionsFiles,
    ::testing::Values(
        // A line without "=" keeps its trailing space: it still names the master volume.
        HostileOptions{"bare_key_with_a_trailing_space",
                       "[config]\nOPTIONS_MASTERVOLUME \nOPTIONS_SFX = 0.60\n",
                       {{"OPTIONS_MASTERVOLUME", 1.0f}, {"OPTIONS_SFX", 0.6f}}},
        HostileOptions{"bare_key_before_the_players_value",
                       "[config]\nOPTIONS_MASTERVOLUME \t\nOPTIONS_MASTERVOLUME = 0.70\n",
                       {{"OPTIONS_MASTERVOLUME", 0.7f}}},
        HostileOptions{"spaced_key_with_a_value",
                       "[config]\n  OPTIONS_MUSIC   =  0.40  \n",
                       {{"OPTIONS_MUSIC", 0.4f}, {"OPTIONS_MASTERVOLUME", 1.0f}}},
        HostileOptions{"named_twice_first_unusable",
                       "[config]\nOPTIONS_MASTERVOLUME = loud\nOPTIONS_MASTERVOLUME = 0.40\n",
                       {{"OPTIONS_MASTERVOLUME", 0.4f}}},
        HostileOptions{"named_twice_both_usable",
                       "[config]\nOPTIONS_SFX = 0.20\nOPTIONS_SFX = 0.90\n",
                       {{"OPTIONS_SFX", 0.2f}}},
        // An older version's file: only what it knew.
        HostileOptions{"older_file_with_one_key",
                       "[config]\nBLOOD = 0\n",
                       {{"BLOOD", 0.0f},
                        {"OPTIONS_MASTERVOLUME", 1.0f},
                        {"OPTIONS_SFX", 1.0f},
                        {"OPTIONS_MUSIC", 0.8f},
                        {"OPTIONS_INTERFACE_VOLUME", 1.0f},
                        {"OPTIONS_GRAPHICS_DETAIL", 1.0f},
                        {"MOTIONBLUR", 1.0f},
                        {"MAX_CORPSES_PER_SQUARE", 10.0f},
                        {"OPTIONS_SHOW_DAMAGE", 0.0f}}},
        HostileOptions{"empty_section", "[config]\n", {{"OPTIONS_MASTERVOLUME", 1.0f}, {"SHADOWS", 1.0f}}},
        // Written back as it was, this key would open a section and hide every later line.
        HostileOptions{"key_that_would_open_a_section",
                       "[config]\n  [OPTIONS_SFX = 0.30\nOPTIONS_MASTERVOLUME = 0.90\nOPTIONS_SFX = 0.50\n",
                       {{"OPTIONS_MASTERVOLUME", 0.9f}, {"OPTIONS_SFX", 0.5f}}},
        // More digits than the game writes: the value, not 0.
        HostileOptions{"long_numbers",
                       "[config]\nOPTIONS_MUSIC = 0.500000000000000000000000000000000001\n"
                       "MY_OWN_KEY = 2.5000000000000000000000000000000000000000\n",
                       {{"OPTIONS_MUSIC", 0.5f}, {"MY_OWN_KEY", 2.5f}}},
        // Read as the file will hold it from the first start on.
        HostileOptions{"three_decimals",
                       "[config]\nOPTIONS_SFX = 0.333\nOPTIONS_MUSIC = 0.999\n",
                       {{"OPTIONS_SFX", 0.33f}, {"OPTIONS_MUSIC", 1.0f}}},
        // A file a crash or a bad disk left as junk, before and inside its section.
        HostileOptions{"binary_junk",
                       Bytes("\x7f\x45\x4c\x46\x02\x00\x01\xff\n[config]\n\x00\xff\xfe\x01 = \x80\x81\x00\n"
                             "OPTIONS_MASTERVOLUME = \x00\xfe\nOPTIONS_SFX\x00 = 0.50\n\xef\xbb\xbf\r\r\n"
                             "OPTIONS_MUSIC = 0.30\xff\n\xff\xff\xff"),
                       {{"OPTIONS_MASTERVOLUME", 1.0f}, {"OPTIONS_MUSIC", 0.8f}}},
        HostileOptions{"binary_junk_without_a_section",
                       Bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10=\x00\x00"),
                       {{"OPTIONS_MASTERVOLUME", 1.0f}, {"OPTIONS_SFX", 1.0f}, {"SHADOWS", 1.0f}}}),
    [](const ::testing::TestParamInfo<HostileOptions>& info) { return std::string(info.param.label); });

}  // namespace
