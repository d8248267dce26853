// The player's options file: defaults, keys added to older files, two-decimal round trip.
#include <filesystem>

#include "SimdataTestSupport.h"
#include "engine/Tokenizer.h"
#include "simdata/Options.h"

namespace {
using namespace simdata_test;

class OptionsTest : public SimdataTest {};

TEST_F(OptionsTest, FreshPlayerGetsTheDefaultFileInTableOrder) {
  SIM_Options::Get();
  const std::string expected =
      "[config]\n"
      "MOTIONBLUR = 1.00\nBLOOD = 1.00\nCLOUDS = 1.00\nINVERTZOOM = 0.00\nTRACKS = 1.00\n"
      "DRIFTINGSMOKE = 1.00\nTRANSITIONS = 1.00\nSHADOWS = 1.00\nSHADOWMAPS = 1.00\nCAMERASHAKE = 1.00\n"
      "DISTORTION = 1.00\nOPTIONS_SFX = 1.00\nOPTIONS_MUSIC = 0.80\nOPTIONS_MASTERVOLUME = 1.00\n"
      "OPTIONS_INTERFACE_VOLUME = 1.00\nMAX_CORPSES_PER_SQUARE = 10.00\nSOUND_HEIGHT_FALLOFF = 0.75\n"
      "OPTIONS_GRAPHICS_DETAIL = 1.00\nOPTIONS_MAP_SCROLL_SPEED = 0.20\nOPTIONS_MAX_CLOUD_ALPHA = 0.80\n"
      "OPTIONS_SHOW_PATHS = 0.00\nOPTIONS_SHOW_DAMAGE = 1.00\nOPTIONS_SHOW_HEALTH = 1.00\n"
      "OPTIONS_CFILTER_ALL = 1.00\nOPTIONS_CFILTER_POSTED = 1.00\nOPTIONS_CFILTER_PERSONAL = 1.00\n"
      "OPTIONS_CFILTER_DOWNLOADED = 1.00\nOPTIONS_CFILTER_FRIENDS = 1.00\n";
  EXPECT_EQ(ReadText(UserFile("config.txt")), expected);
  EXPECT_NE(DebugLogText().find("Writing default options"), std::string::npos);
  EXPECT_EQ(SIM_Options::Get().Entries().size(), 28u);
}

// An older file lacks keys: the overlays come in off, every other option at its default
// (a missing volume read as 0 would silence the game for good), each with a log line.
TEST_F(OptionsTest, OlderFileGainsTheMissingKeysWithOverlaysOff) {
  WriteText(UserFile("config.txt"), "[config]\nBLOOD = 1\n");
  SIM_Options& options = SIM_Options::Get();
  EXPECT_TRUE(options.IsOn("BLOOD"));
  EXPECT_FLOAT_EQ(options.GetFloat("MOTIONBLUR"), 1.0f);
  EXPECT_FLOAT_EQ(options.GetFloat("OPTIONS_MASTERVOLUME"), 1.0f);
  EXPECT_FLOAT_EQ(options.GetFloat("OPTIONS_MUSIC"), 0.8f);
  EXPECT_NE(DebugLogText().find("Missing Global variable [MOTIONBLUR]"), std::string::npos);
  EXPECT_NE(DebugLogText().find("Missing Global variable [OPTIONS_MASTERVOLUME]"), std::string::npos);
  EXPECT_EQ(ReadText(UserFile("config.txt")),
            "[config]\nBLOOD = 1.00\nOPTIONS_SHOW_HEALTH = 0.00\nOPTIONS_SHOW_PATHS = 0.00\n"
            "OPTIONS_SHOW_DAMAGE = 0.00\nOPTIONS_MAP_SCROLL_SPEED = 0.20\nOPTIONS_MAX_CLOUD_ALPHA = 0.80\n"
            "OPTIONS_CFILTER_ALL = 1.00\nOPTIONS_CFILTER_POSTED = 1.00\nOPTIONS_CFILTER_PERSONAL = 1.00\n"
            "OPTIONS_CFILTER_DOWNLOADED = 1.00\nOPTIONS_CFILTER_FRIENDS = 1.00\nDISTORTION = 1.00\n"
            "MOTIONBLUR = 1.00\nCLOUDS = 1.00\nINVERTZOOM = 0.00\nTRACKS = 1.00\nDRIFTINGSMOKE = 1.00\n"
            "TRANSITIONS = 1.00\nSHADOWS = 1.00\nSHADOWMAPS = 1.00\nCAMERASHAKE = 1.00\nOPTIONS_SFX = 1.00\n"
            "OPTIONS_MUSIC = 0.80\nOPTIONS_MASTERVOLUME = 1.00\nOPTIONS_INTERFACE_VOLUME = 1.00\n"
            "MAX_CORPSES_PER_SQUARE = 10.00\nSOUND_HEIGHT_FALLOFF = 0.75\nOPTIONS_GRAPHICS_DETAIL = 1.00\n");
}

TEST_F(OptionsTest, ValuesKeepTwoDecimalsAndNewKeysAreAppended) {
  SIM_Options& options = SIM_Options::Get();
  options.SetFloat("OPTIONS_MUSIC", 0.333f);
  options.SetFloat("MY_NEW_KEY", 2.5f);
  EXPECT_NE(DebugLogText().find("Missing Global variable"), std::string::npos);
  ASSERT_TRUE(options.Save());
  const std::string text = ReadText(UserFile("config.txt"));
  EXPECT_NE(text.find("OPTIONS_MUSIC = 0.33\n"), std::string::npos);
  EXPECT_EQ(text.rfind("MY_NEW_KEY = 2.50\n"), text.size() - std::string("MY_NEW_KEY = 2.50\n").size());

  options.Load();
  EXPECT_FLOAT_EQ(options.GetFloat("OPTIONS_MUSIC"), 0.33f);
  EXPECT_FLOAT_EQ(options.GetFloat("MY_NEW_KEY"), 2.5f);
}

TEST_F(OptionsTest, IsOnOnlyForPositiveValues) {
  struct Case {
    float value;
    bool on;
  };
  const Case cases[] = {{-1.0f, false}, {0.0f, false}, {0.01f, true}, {1.0f, true}};
  SIM_Options& options = SIM_Options::Get();
  for (const Case& c : cases) {
    options.SetFloat("BLOOD", c.value);
    EXPECT_EQ(options.IsOn("BLOOD"), c.on) << c.value;
  }
  EXPECT_FALSE(options.IsOn("NO_SUCH_OPTION"));
}

// The first line naming a key answers and is the one written back; a line whose key only
// white space sets apart names the same key.
TEST_F(OptionsTest, DuplicateKeysAreWrittenOnceAndTheFirstAnswers) {
  WriteText(UserFile("config.txt"), "[config]\nBLOOD = 0\nBLOOD = 1\n BLOOD\t= 1\nBLOOD \n");
  SIM_Options& options = SIM_Options::Get();
  EXPECT_FALSE(options.IsOn("BLOOD"));
  size_t count = 0;
  for (const OptionEntry& e : options.Entries()) count += e.name.find("BLOOD") != std::string::npos;
  EXPECT_EQ(count, 1u);
  const std::string text = ReadText(UserFile("config.txt"));
  EXPECT_EQ(text.rfind("[config]\nBLOOD = 0.00\n", 0), 0u) << text;
  EXPECT_EQ(text.find("BLOOD", 15), std::string::npos) << text;
  EXPECT_NE(DebugLogText().find("Option [BLOOD] is named 4 times; kept once"), std::string::npos);
}

// Read, rewritten and read again: the same values and the same file, whatever the file
// held. Each text is read as the first start would and then started on again.
TEST_F(OptionsTest, ReadingTheRewrittenFileGivesTheSameValuesAndTheSameFile) {
  const char* const files[] = {
      "[config]\nOPTIONS_MASTERVOLUME \nOPTIONS_SFX = 0.6\n",
      "[config]\nOPTIONS_SFX = 0.333\nOPTIONS_MUSIC = 0.995\nMY_KEY = -0.004\nOTHER = 123456.789\n",
      "[config]\nBIG = 340000000000000000000000000000000000000\nHUGE = 1e39\nNEG = -3e38\n",
      "[config]\n  [x = 1\n/comment = 2\nOPTIONS_MUSIC = \"0.5\"\nA=B=C\n\xEF\xBB\xBFK = 1\n",
      "[config]\r\nSHADOWS = 0\r\nSHADOWS\r\r\nK \t = 2\r\n[other]\nOPTIONS_SFX = 0\n[config]\nCLOUDS = 0\n",
      "[config]\n",
  };
  for (const char* file : files) {
    SCOPED_TRACE(file);
    WriteText(UserFile("config.txt"), file);
    SIM_Options& options = SIM_Options::Get();
    options.Load();
    const std::vector<OptionEntry> first = options.Entries();
    const std::string written = ReadText(UserFile("config.txt"));
    options.Load();
    ASSERT_EQ(options.Entries().size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(options.Entries()[i].name, first[i].name);
      EXPECT_EQ(options.Entries()[i].value, first[i].value) << first[i].name;
    }
    EXPECT_EQ(ReadText(UserFile("config.txt")), written);
    EXPECT_GT(options.GetFloat("OPTIONS_MASTERVOLUME"), 0.0f);
  }
}

TEST_F(OptionsTest, FailedSaveIsReportedAndKeepsTheOldFileAndTheValues) {
  SIM_Options& options = SIM_Options::Get();
  const std::string before = ReadText(UserFile("config.txt"));
  // A disk that takes no new file makes the write fail.
  zt_test::BlockTemporaryFiles block;
  options.SetFloat("OPTIONS_SFX", 0.5f);
  EXPECT_FALSE(options.Save());
  EXPECT_NE(DebugLogText().find("Failed to save variables"), std::string::npos);
  EXPECT_EQ(ReadText(UserFile("config.txt")), before);
  EXPECT_FLOAT_EQ(options.GetFloat("OPTIONS_SFX"), 0.5f);
}

// A value the game cannot use takes the option's default with a line in the log: a corpse
// cap of 1e30 (cast to int) or 0 would turn the cap off, and a volume of nan or inf would
// mute the game for good.
TEST_F(OptionsTest, HostileValuesTakeTheDefaultWithALogLine) {
  struct Case {
    const char* key;
    const char* text;
    float expected;
    bool logged;
  } cases[] = {
      {"MAX_CORPSES_PER_SQUARE", "1e30", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "0", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "-5", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "nan", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "inf", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "lots", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "12abc", 10.0f, true},
      {"MAX_CORPSES_PER_SQUARE", "25", 25.0f, false},
      {"OPTIONS_MASTERVOLUME", "nan", 1.0f, true},
      {"OPTIONS_MASTERVOLUME", "-inf", 1.0f, true},
      {"OPTIONS_MUSIC", "1e30", 0.8f, true},
      {"OPTIONS_MUSIC", "0", 0.0f, false},
      {"OPTIONS_SFX", "loud", 1.0f, true},
      {"OPTIONS_SFX", "0.5 ", 0.5f, false},
      {"SOUND_HEIGHT_FALLOFF", "-1", 0.75f, true},
      {"OPTIONS_MAP_SCROLL_SPEED", "inf", 0.2f, true},
      {"OPTIONS_SHOW_DAMAGE", "7", 1.0f, true},
      {"BLOOD", "nan", 1.0f, true},
      {"MY_OWN_KEY", "nan", 0.0f, true},
      {"MY_OWN_KEY", "3.5", 3.5f, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.key) + " = " + c.text;
    WriteText(UserFile("config.txt"), std::string("[config]\n") + c.key + " = " + c.text + "\n");
    const size_t logBefore = DebugLogText().size();
    SIM_Options& options = SIM_Options::Get();
    options.Load();
    EXPECT_FLOAT_EQ(options.GetFloat(c.key), c.expected) << what;
    const std::string log = DebugLogText().substr(logBefore);
    const bool logged = log.find(std::string("Option [") + c.key + "]") != std::string::npos;
    EXPECT_EQ(logged, c.logged) << what << "\n" << log;
    // The file holds what the game uses from now on.
    EXPECT_NE(
        ReadText(UserFile("config.txt")).find(std::string(c.key) + " = " + FormatFloat(c.expected, "%.2f")),
        std::string::npos)
        << what;
  }
}

}  // namespace
