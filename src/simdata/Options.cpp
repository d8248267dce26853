#include "simdata/Options.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <locale>
#include <memory>
#include <sstream>

#include "engine/ErrorReporting.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/PlayerRecords.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Tokenizer.h"
#include "simdata/PlayerFile.h"

namespace {
struct OptionDefault {
  const char* name;
  float value;
};

// A fresh file's keys, in the order they are written.
const OptionDefault kDefaults[] = {
    {"MOTIONBLUR", 1.0f},
    {"BLOOD", 1.0f},
    {"CLOUDS", 1.0f},
    {"INVERTZOOM", 0.0f},
    {"TRACKS", 1.0f},
    {"DRIFTINGSMOKE", 1.0f},
    {"TRANSITIONS", 1.0f},
    {"SHADOWS", 1.0f},
    {"SHADOWMAPS", 1.0f},
    {"CAMERASHAKE", 1.0f},
    {"DISTORTION", 1.0f},
    {"OPTIONS_SFX", 1.0f},
    {"OPTIONS_MUSIC", 0.8f},
    {"OPTIONS_MASTERVOLUME", 1.0f},
    {"OPTIONS_INTERFACE_VOLUME", 1.0f},
    {"MAX_CORPSES_PER_SQUARE", 10.0f},
    {"SOUND_HEIGHT_FALLOFF", 0.75f},
    {"OPTIONS_GRAPHICS_DETAIL", 1.0f},
    {"OPTIONS_MAP_SCROLL_SPEED", 0.2f},
    {"OPTIONS_MAX_CLOUD_ALPHA", 0.8f},
    {"OPTIONS_SHOW_PATHS", 0.0f},
    {"OPTIONS_SHOW_DAMAGE", 1.0f},
    {"OPTIONS_SHOW_HEALTH", 1.0f},
    {"OPTIONS_CFILTER_ALL", 1.0f},
    {"OPTIONS_CFILTER_POSTED", 1.0f},
    {"OPTIONS_CFILTER_PERSONAL", 1.0f},
    {"OPTIONS_CFILTER_DOWNLOADED", 1.0f},
    {"OPTIONS_CFILTER_FRIENDS", 1.0f},
};

// Keys added to an older file that lacks them. The overlays come in switched off so an
// existing player's screen does not change under them.
const OptionDefault kAddedWhenMissing[] = {
    {"OPTIONS_SHOW_HEALTH", 0.0f},
    {"OPTIONS_SHOW_PATHS", 0.0f},
    {"OPTIONS_SHOW_DAMAGE", 0.0f},
    {"OPTIONS_MAP_SCROLL_SPEED", 0.2f},
    {"OPTIONS_MAX_CLOUD_ALPHA", 0.8f},
    {"OPTIONS_CFILTER_ALL", 1.0f},
    {"OPTIONS_CFILTER_POSTED", 1.0f},
    {"OPTIONS_CFILTER_PERSONAL", 1.0f},
    {"OPTIONS_CFILTER_DOWNLOADED", 1.0f},
    {"OPTIONS_CFILTER_FRIENDS", 1.0f},
    {"DISTORTION", 1.0f},
};

struct OptionRange {
  const char* name;
  float low;
  float high;
};

// What each option may hold; anything else in the file takes the option's default. The
// toggles, volumes and fractions lie from 0 to 1; at least one body stays on a square,
// and a hundred are already more than a square shows.
const OptionRange kRanges[] = {
    {"MAX_CORPSES_PER_SQUARE", 1.0f, 100.0f},
    {"SOUND_HEIGHT_FALLOFF", 0.0f, 2.0f},
};

const OptionDefault* DefaultOf(const std::string& name) {
  for (const OptionDefault& d : kDefaults)
    if (name == d.name) return &d;
  return nullptr;
}

// A number and nothing else: "12abc" and "" are not numbers. Any length is read, so a
// value written with more digits than the game writes keeps its value.
bool ParseOptionText(const std::string& text, double* value) {
  if (text.empty()) return false;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  double v = 0.0;
  if (!(in >> v)) return false;
  in >> std::ws;
  if (!in.eof()) return false;
  *value = v;
  return true;
}

// The value as the file keeps it: two decimals, so what is read now is what the next
// start reads back. Zero is never written "-0.00".
float AsWritten(double value) {
  double kept = 0.0;
  ParseOptionText(FormatFloat(static_cast<double>(static_cast<float>(value)), "%.2f"), &kept);
  const float f = static_cast<float>(kept);
  return f == 0.0f ? 0.0f : f;
}

// The value an option gives from the texts the file holds for it (one per line naming
// it), the first usable one winning. A known option out of its range, not finite or not
// a number takes its default (a silent game or a corpse cap of 1e30 cast to int would
// otherwise stay for good); an unknown one reads 0 in those cases.
float ReadOptionValue(const std::string& name, const std::vector<std::string>& texts) {
  const OptionDefault* fallback = DefaultOf(name);
  float low = 0.0f, high = 1.0f;
  for (const OptionRange& r : kRanges) {
    if (name == r.name) {
      low = r.low;
      high = r.high;
    }
  }
  for (const std::string& text : texts) {
    double v = 0.0;
    // Beyond a float's range the value would be infinite.
    if (!ParseOptionText(text, &v) || !std::isfinite(v) || std::fabs(v) > FLT_MAX) continue;
    const float kept = AsWritten(v);
    if (!fallback || (kept >= low && kept <= high)) return kept;
  }
  const std::string text = texts.empty() ? std::string() : texts.front();
  if (!fallback) {
    LogWarning("SIM_Options", __LINE__,
               "Option [" + name + "] = \"" + text.substr(0, 40) + "\" is not a number; reads 0");
    return 0.0f;
  }
  LogWarning("SIM_Options", __LINE__,
             "Option [" + name + "] = \"" + text.substr(0, 40) + "\" is not a number from " +
                 FormatFloat(low, "%g") + " to " + FormatFloat(high, "%g") + "; takes its default " +
                 FormatFloat(fallback->value, "%g"));
  return fallback->value;
}

// A key as the file names it, without the white space around it: "OPTIONS_MASTERVOLUME "
// (a line without "=" keeps its trailing space) is the master volume.
std::string TrimmedKey(const std::string& key) {
  const char* const space = " \t\r\n\v\f";
  const size_t first = key.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  return key.substr(first, key.find_last_not_of(space) - first + 1);
}
}  // namespace

const char* const SIM_Options::ToggleNames[11] = {"MOTIONBLUR", "BLOOD",         "CLOUDS",      "INVERTZOOM",
                                                  "TRACKS",     "DRIFTINGSMOKE", "TRANSITIONS", "SHADOWS",
                                                  "SHADOWMAPS", "CAMERASHAKE",   "DISTORTION"};

SIM_Options::SIM_Options() : path(UserFilePath("config.txt")) {}
SIM_Options::~SIM_Options() = default;

SIM_Options& SIM_Options::Get() {
  return ProcessWide<SIM_Options>([](SIM_Options& o) { o.Load(); });
}

void SIM_Options::Load() {
  entries.clear();
  SettingsFile section;
  // A missing file is a first start; a damaged one is kept aside and logged. Either way
  // every option starts from its default, so sound and detail are never left at 0.
  if (LoadRecordSection(section, path, "config") != RecordState::Read) {
    WriteDefaults();
    return;
  }
  // Each key once, where the file first names it, with every text the file gives it.
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;
  for (const auto& entry : section.Entries()) {
    const std::string name = TrimmedKey(entry.first);
    if (name.empty()) continue;
    // Written back, such a line would open a section or become a comment, and every
    // option after it would be lost to the next start.
    if (name[0] == '[' || name[0] == '/') {
      LogWarning("SIM_Options", __LINE__, "Option [" + name.substr(0, 40) + "] cannot be kept; dropped");
      continue;
    }
    auto it = std::find_if(keys.begin(), keys.end(), [&name](const auto& k) { return k.first == name; });
    if (it == keys.end()) {
      keys.emplace_back(name, std::vector<std::string>());
      it = keys.end() - 1;
    }
    it->second.push_back(entry.second);
  }
  for (const auto& [name, texts] : keys) {
    if (texts.size() > 1)
      LogWarning("SIM_Options", __LINE__,
                 "Option [" + name + "] is named " + std::to_string(texts.size()) + " times; kept once");
    Add(name, ReadOptionValue(name, texts));
  }
  for (const OptionDefault& d : kAddedWhenMissing) AddIfMissing(d.name, d.value);
  // Every other option a file lacks (one written by an older version) takes its default.
  for (const OptionDefault& d : kDefaults) {
    if (std::any_of(entries.begin(), entries.end(), [&d](const OptionEntry& e) { return e.name == d.name; }))
      continue;
    warnedMissing.insert(d.name);
    LogWarning("SIM_Options", __LINE__, std::string("Missing Global variable [") + d.name + "]");
    Add(d.name, d.value);
  }
  Save();
}

void SIM_Options::WriteDefaults() {
  DebugLog("Writing default options");
  entries.clear();
  for (const OptionDefault& d : kDefaults) Add(d.name, d.value);
  Save();
}

void SIM_Options::AddIfMissing(const std::string& name, float value) {
  for (const OptionEntry& e : entries)
    if (e.name == name) return;
  Add(name, value);
}

OptionEntry* SIM_Options::Find(const std::string& name) {
  if (entries.empty()) Load();
  for (OptionEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

void SIM_Options::Add(const std::string& name, float value) { entries.push_back(OptionEntry{name, value}); }

float SIM_Options::GetFloat(const std::string& name) {
  if (OptionEntry* e = Find(name)) return e->value;
  // Asked for every frame: one warning per name is enough.
  if (warnedMissing.insert(name).second)
    LogWarning("SIM_Options", __LINE__, "Missing Global variable [" + name + "]");
  return 0.0f;
}

bool SIM_Options::IsOn(const std::string& name) {
  OptionEntry* e = Find(name);
  return e && e->value > 0.0f;
}

void SIM_Options::SetFloat(const std::string& name, float value) {
  if (OptionEntry* e = Find(name)) {
    e->value = value;
    return;
  }
  LogWarning("SIM_Options", __LINE__, "Missing Global variable");
  Add(name, value);
}

bool SIM_Options::Save() {
  std::string text = "[config]\n";
  for (const OptionEntry& e : entries) text += e.name + " = " + FormatFloat(e.value, "%.2f") + "\n";
  if (!WriteFileAtomic(path, text)) {
    LogWarning("SIM_Options", __LINE__, "Failed to save variables");
    return false;
  }
  return true;
}
