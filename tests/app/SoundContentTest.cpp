// Every sound the game names exists in the assembled data folder with the exact case,
// decodes, is audible, does not clip, and music is long enough to loop pleasantly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/Sounds.h"
#include "platform/Audio.h"
#include "support/FakeSoundEngine.h"
#include "support/OggFiles.h"

namespace {

// One sound file and the shortest and longest decoded length, in seconds, that the content tests
// accept for it.
struct Expect {
  std::string file;
  double minSeconds, maxSeconds;
};

// Builds the list from what the game would play. The interface sounds are found by playing each
// one through a fake engine and reading back which files it loaded; then come every collection
// name, the explosion names, and fixed groups of effects, loops and music, each group with its own
// length bounds. Interface and collection names share one set, so each of those appears once; the
// later groups are appended without that check.
std::vector<Expect> NamedSounds() {
  std::vector<Expect> list;
  // The interface table, as the manager plays it.
  {
    // The raw pointer is taken before the engine is moved into GUI_Sounds, because the unique_ptr
    // is empty after the move and the fake's records are read through this pointer.
    auto engine = std::make_unique<FakeSoundEngine>();
    FakeSoundEngine* fake = engine.get();
    GUI_Sounds sounds(std::move(engine));
    for (int n = 0; n < GUI_Sounds::kInterfaceSoundCount; ++n) sounds.PlayGuiSound(n);
    std::set<std::string> seen;
    // order holds handles in play order; each handle maps to its file, and the set keeps only the
    // first play of a file, so two interface entries that share a file are listed once.
    for (int h : fake->order)
      if (seen.insert(fake->sounds.at(h).file).second) list.push_back({fake->sounds.at(h).file, 0.02, 2.0});
    // Every collection entry.
    for (int c = 0; c < GUI_Sounds::COLLECTION_COUNT; ++c)
      for (const std::string& n : sounds.CollectionNames(c))
        if (seen.insert(n).second) list.push_back({n, 0.1, 5.0});
  }
  // Every explosion the size rule can pick.
  const struct {
    float size;
    int count;
  } families[] = {{1, 2}, {20, 6}, {50, 7}};
  // Each family lists variants 1 through count for its size, so {20, 6} adds six names.
  for (const auto& f : families)
    for (int n = 1; n <= f.count; ++n)
      list.push_back({GUI_Sounds::ExplosionFileName(f.size, n, false), 0.2, 5.0});
  // Size 200 is listed with variant 1 only, once with the last flag false and once true, and with
  // longer bounds than the smaller families.
  list.push_back({GUI_Sounds::ExplosionFileName(200, 1, false), 0.5, 6.0});
  list.push_back({GUI_Sounds::ExplosionFileName(200, 1, true), 0.5, 6.0});
  // Sounds other screens and the battle play by name.
  for (const char* f : {"data/sounds/morse.ogg", "data/sounds/start.ogg", "data/sounds/medal_award.ogg",
                        "data/sounds/dogtag_collect.ogg", "data/sounds/weapon_placement.ogg",
                        "data/sounds/lb_shield_impact.ogg", "data/sounds/ztk_nightvision.ogg",
                        "data/sounds/lb_shield_fail.ogg", "data/sounds/lb_warpout.ogg"})
    list.push_back({f, 0.1, 4.0});
  for (const char* f : {"data/sounds/lb_flamethrower.ogg", "data/sounds/lb_squad_running.ogg",
                        "data/sounds/ztk_airraid_sirens.ogg", "data/sounds/lb_engine_light.ogg",
                        "data/sounds/lb_engine_medium.ogg", "data/sounds/lb_engine_heavy.ogg",
                        "data/sounds/lb_engine_truck.ogg"})
    list.push_back({f, 1.0, 10.0});
  // The closing phrases after a battle.
  for (const char* f : {"data/sounds/music/ztk_victory.ogg", "data/sounds/music/ztk_defeat.ogg"})
    list.push_back({f, 3.0, 15.0});
  // Music loops of at least 30 seconds.
  for (const char* f : {"data/sounds/music/ztk_main_theme.ogg", "data/sounds/music/ztk_menus.ogg",
                        "data/sounds/music/battles/ztk_battle1.ogg"})
    list.push_back({f, 30.0, 120.0});
  return list;
}

TEST(SoundContent, EveryNamedSoundDecodesAndIsAudibleWithoutClipping) {
  const std::vector<Expect> list = NamedSounds();
  // A floor on the size keeps an empty or cut-short list from passing the loop with nothing
  // checked.
  ASSERT_GT(list.size(), 50u);
  for (const Expect& e : list) {
    SCOPED_TRACE(e.file);
    // ASSERT returns from the whole test, so the first missing or undecodable file ends the run
    // and the files after it go unchecked.
    ASSERT_TRUE(std::filesystem::is_regular_file(e.file));
    std::vector<short> pcm;
    int channels = 0, rate = 0;
    std::string error;
    ASSERT_TRUE(zt_test::DecodeOggFile(e.file, &pcm, &channels, &rate, [&](const std::string& l) {
      error = l;
    })) << error;
    ASSERT_GT(channels, 0);
    ASSERT_GT(rate, 0);
    // pcm counts the samples of all channels, so dividing by channels and then by rate gives
    // seconds: 88200 samples in stereo at 44100 Hz is 1.0 s.
    const double seconds = static_cast<double>(pcm.size()) / channels / rate;
    EXPECT_GE(seconds, e.minSeconds);
    EXPECT_LE(seconds, e.maxSeconds);
    int peak = 0;
    // Widening to int before abs lets -32768 become 32768 instead of overflowing a short.
    for (short s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
    // Integer division gives 1638, about 5% of full scale.
    EXPECT_GT(peak, 32768 / 20) << "too quiet to hear";
    // 32767 * 0.97 is about 31784; a peak at or above that fails.
    EXPECT_LT(peak, 32767 * 0.97) << "clips";
  }
}

TEST(SoundContent, PositionalSoundsAreMonoSoTheyCanBePlaced) {
  // OpenAL places only mono sounds in space; a stereo battle sound would not pan.
  for (const Expect& e : NamedSounds()) {
    // Files under a music folder are skipped, so the loops and the victory and defeat phrases may
    // be stereo.
    if (e.file.find("/music/") != std::string::npos) continue;
    std::vector<short> pcm;
    int channels = 0, rate = 0;
    ASSERT_TRUE(zt_test::DecodeOggFile(e.file, &pcm, &channels, &rate, nullptr)) << e.file;
    EXPECT_EQ(channels, 1) << e.file;
  }
}

// Catalogues, scenarios and configs name sounds too: each one they name must exist.
TEST(SoundContent, EverySoundNamedByTheDataFilesExists) {
  const std::string key = "data/sounds/";
  int checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("data")) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".txt" && ext != ".ini" && ext != ".csv" && ext != ".cfg") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // Searching again from p + 1 checks every sound a line names, not just the first.
      for (size_t p = line.find(key); p != std::string::npos; p = line.find(key, p + 1)) {
        size_t end = line.find(".ogg", p);
        if (end == std::string::npos) continue;
        const std::string name = line.substr(p, end + 4 - p);
        // A match that crosses a comma, quote or equals sign has run into a later field; from
        // "data/sounds/a.wav, data/sounds/b.ogg" the first hit spans the comma and is skipped, and
        // the second hit yields data/sounds/b.ogg.
        if (name.find_first_of(",\"=") != std::string::npos) continue;
        EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name << " named in " << entry.path();
        ++checked;
      }
    }
  }
  // Fails if no data file named any sound at all.
  EXPECT_GT(checked, 0);
}

// A scenario's music is a battle track played from the battles music folder.
TEST(SoundContent, EveryScenarioMusicTrackExists) {
  ASSERT_TRUE(std::filesystem::is_directory("data/scenarios")) << "the data folder holds no scenarios";
  for (const auto& entry : std::filesystem::recursive_directory_iterator("data/scenarios")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".txt") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      // rfind at position 0 is a prefix test: only lines that begin with "music" are read.
      if (line.rfind("music", 0) != 0) continue;
      const size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string track = line.substr(eq + 1);
      // Spaces and tabs are trimmed at both ends and a trailing \r as well, so "music =
      // battle2.ogg\r" yields "battle2.ogg".
      track.erase(0, track.find_first_not_of(" \t"));
      track.erase(track.find_last_not_of(" \t\r") + 1);
      // A bare "music =" names no track and is not checked.
      if (track.empty()) continue;
      EXPECT_TRUE(std::filesystem::is_regular_file("data/sounds/music/battles/" + track))
          << track << " named in " << entry.path();
    }
  }
}

}  // namespace
