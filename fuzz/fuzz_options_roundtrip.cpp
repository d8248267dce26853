// config.txt as the game reads it at start and writes it back: whatever the file holds,
// the start after it reads the same values and leaves the same file, and every option
// the game knows is there.
#include <cmath>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "simdata/Options.h"

namespace {
// Each entry becomes "[name] value" on its own line, so a failure shows both loads side by side;
// for example, SHADOWS with value 1 gives "[SHADOWS] 1.000000".
std::string Describe(const std::vector<OptionEntry>& entries) {
  std::string text;
  for (const OptionEntry& e : entries) text += "[" + e.name + "] " + std::to_string(e.value) + "\n";
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  const std::string path = root + "/config.txt";
  fuzz::WriteBytes(path, data, size);

  SIM_Options first;
  // The first load reads the fuzzed bytes, and whatever it leaves at the same path is taken as
  // written.
  first.Load();
  const std::string written = fuzz::ReadBytes(path);
  SIM_Options second;
  // The second load starts from the file the first one left, as the next start would.
  second.Load();
  const std::string again = fuzz::ReadBytes(path);

  if (again != written)
    fuzz::Fail("the rewritten file changed on the next start", written + "\n----\n" + again);
  const std::vector<OptionEntry>& a = first.Entries();
  const std::vector<OptionEntry>& b = second.Entries();
  if (a.size() != b.size())
    fuzz::Fail("another number of options on the next start", Describe(a) + Describe(b));
  for (size_t i = 0; i < a.size(); ++i) {
    // NaN never equals itself, so two NaN values count as the same here; the finiteness check
    // below still fails them.
    const bool same = a[i].name == b[i].name &&
                      (a[i].value == b[i].value || (std::isnan(a[i].value) && std::isnan(b[i].value)));
    if (!same)
      fuzz::Fail("an option read differently on the next start", Describe(a) + "----\n" + Describe(b));
    if (!std::isfinite(a[i].value)) fuzz::Fail("an option that is not a number", Describe(a));
    // Each entry is compared with every earlier one, so a name held twice fails at its second
    // place.
    for (size_t j = 0; j < i; ++j)
      if (a[j].name == a[i].name) fuzz::Fail("an option held twice", Describe(a));
  }
  // These names must all be present after a load, whatever the fuzzed file left out.
  static const char* const kKnown[] = {
      "MOTIONBLUR",
      "BLOOD",
      "CLOUDS",
      "INVERTZOOM",
      "TRACKS",
      "DRIFTINGSMOKE",
      "TRANSITIONS",
      "SHADOWS",
      "SHADOWMAPS",
      "CAMERASHAKE",
      "DISTORTION",
      "OPTIONS_SFX",
      "OPTIONS_MUSIC",
      "OPTIONS_MASTERVOLUME",
      "OPTIONS_INTERFACE_VOLUME",
      "MAX_CORPSES_PER_SQUARE",
      "SOUND_HEIGHT_FALLOFF",
      "OPTIONS_GRAPHICS_DETAIL",
      "OPTIONS_MAP_SCROLL_SPEED",
      "OPTIONS_MAX_CLOUD_ALPHA",
      "OPTIONS_SHOW_PATHS",
      "OPTIONS_SHOW_DAMAGE",
      "OPTIONS_SHOW_HEALTH",
      "OPTIONS_CFILTER_ALL",
      "OPTIONS_CFILTER_POSTED",
      "OPTIONS_CFILTER_PERSONAL",
      "OPTIONS_CFILTER_DOWNLOADED",
      "OPTIONS_CFILTER_FRIENDS",
  };
  for (const char* key : kKnown) {
    bool found = false;
    // Only the first load's entries are searched; the checks above already tie the second load's
    // entries to them name by name.
    for (const OptionEntry& e : a) found = found || e.name == key;
    if (!found) fuzz::Fail("an option the game knows is missing", key);
  }
  return 0;
}
