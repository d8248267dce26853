/*
 * Keeps the player's profile in a process-wide SIM_PlayerProfile guarded by its mutex. The names
 * come from profile.ini, while rank, experience and badge come from a server answer that
 * ReadProfileAnswer parses and Apply stores. The same file builds name suggestion lists and lists
 * of badge layer images lazily on first use, each in its own process-wide holder. ParseBadgeLayer
 * accepts a server layer's texture only if it is one of those listed images. The remaining helpers
 * name, locate and fetch cached badge pictures.
 */
#include "online/PlayerProfile.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Tokenizer.h"
#include "online/Server.h"

namespace {
std::string ProfilePath() { return GetUserFolder(USERFOLDER_ROOT) + "/profile.ini"; }

// Indexed by list 0 to 2. One mutex guards all three lists, their built flags and their cursors.
struct NameLists {
  std::mutex mutex;
  bool built[3] = {false, false, false};
  std::vector<std::string> names[3];
  size_t cursor[3] = {0, 0, 0};
};

// built is set before the lists are filled, so an empty folder is not listed again.
struct BadgeImages {
  std::vector<std::string> kinds[3];
  bool built = false;
};

struct BadgeCache {
  std::vector<std::string> list;
};

// Clamps to 0..255, so -5 gives 0 and 300 gives 255.
int Clamp255(int value) { return std::min(255, std::max(0, value)); }
}  // namespace

// Each text is cut to a fixed length, and a negative xp becomes 0. Rank is not bounded here;
// GetRankName returns empty for an index outside its range. Each layer is first reset to the
// defaults (no texture, scale 1, offset 0, opaque white), so a missing key leaves those defaults.
// Layer i is checked against the images of kind i.
bool ReadProfileAnswer(const std::string& file, ProfileAnswer& out) {
  SettingsFile ini;
  if (!ini.Load("profile", file)) {
    DebugLogF("Failed to load profile file %.300s", file.c_str());
    return false;
  }
  out.userName = ini.GetString("username").substr(0, SIM_Server::kMaxUserName);
  out.generalName = ini.GetString("general_name").substr(0, 128);
  out.regimentName = ini.GetString("regiment_name").substr(0, 128);
  out.rank = ini.GetInt("rank", 0);
  out.xp = std::max(0, ini.GetInt("xp", 0));
  const char* keys[3] = {"badge_bg", "badge_crest", "badge_inset"};
  for (int i = 0; i < 3; ++i) {
    out.layers[i] = RegimentBadge();
    if (ini.HasKey(keys[i])) ParseBadgeLayer(out.layers[i], ini.GetString(keys[i]), i);
  }
  return true;
}

// The rank names fill the slots in the order the entries come, up to kRankSlots; any further
// entries are dropped. The names are then loaded from profile.ini.
SIM_PlayerProfile::SIM_PlayerProfile() {
  SettingsFile ranks;
  ranks.Load("ranks", "data/ranks.ini");
  int slot = 0;
  for (const auto& entry : ranks.Entries()) {
    if (slot >= kRankSlots) {
      DebugLog("data/ranks.ini: more ranks than the table holds; the rest are ignored");
      break;
    }
    rankNames_[slot++] = entry.second;
  }
  Load();
}

SIM_PlayerProfile::~SIM_PlayerProfile() = default;

// A missing profile.ini leaves the names as they were, which is "notset" on a new profile. The
// file is read before the lock is taken, so no I/O happens under the mutex. The keys here
// ("generalname") differ from the server answer's ("general_name").
void SIM_PlayerProfile::Load() {
  SettingsFile ini;
  if (!ini.Load("profile", ProfilePath())) return;
  std::lock_guard<std::mutex> lock(mutex_);
  userName_ = ini.GetString("username");
  generalName_ = ini.GetString("generalname");
  regimentName_ = ini.GetString("regimentname");
}

// The names are copied under the lock and written without it. Rank, experience and badge are never
// saved; they come from the next server answer.
bool SIM_PlayerProfile::Save() const {
  SettingsFile ini;
  ini.SetSectionName("profile");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ini.SetValue("username", userName_);
    ini.SetValue("generalname", generalName_);
    ini.SetValue("regimentname", regimentName_);
  }
  return ini.Save(ProfilePath());
}

// hasBadge_ becomes true even when every layer of the answer is plain.
void SIM_PlayerProfile::Apply(const ProfileAnswer& answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  userName_ = answer.userName;
  generalName_ = answer.generalName;
  regimentName_ = answer.regimentName;
  rank_ = answer.rank;
  xp_ = answer.xp;
  for (int i = 0; i < 3; ++i) badge_[i] = answer.layers[i];
  hasBadge_ = true;
}

// The layers are copied even when the result is false, which gives the plain defaults.
bool SIM_PlayerProfile::GetBadge(RegimentBadge (&layers)[3]) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < 3; ++i) layers[i] = badge_[i];
  return hasBadge_;
}

std::string SIM_PlayerProfile::GetUserName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userName_;
}
std::string SIM_PlayerProfile::GetGeneralName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return generalName_;
}
std::string SIM_PlayerProfile::GetRegimentName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return regimentName_;
}
int SIM_PlayerProfile::GetRank() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rank_;
}
int SIM_PlayerProfile::GetXp() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return xp_;
}
void SIM_PlayerProfile::SetUserName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  userName_ = name;
}
void SIM_PlayerProfile::SetGeneralName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  generalName_ = name;
}
void SIM_PlayerProfile::SetRegimentName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  regimentName_ = name;
}

// Only slots 0 to 8 are returned, although up to 19 are loaded. A rank of 12, for example, gives
// an empty name.
std::string SIM_PlayerProfile::GetRankName(int index) const {
  if (index < 0 || index >= kShownRanks) return std::string();
  return rankNames_[index];
}

SIM_PlayerProfile& GetPlayerProfile() { return ProcessWide<SIM_PlayerProfile>(); }
std::string GetRankName(int index) { return GetPlayerProfile().GetRankName(index); }

// Each list is built on first use. built is set first, so a missing or empty file is not read
// again. Names are cut to 2047 characters and shuffled once with a seed from EngineRand. With
// three names the cursor yields the 1st, 2nd, 3rd and then the 1st again.
std::string NextName(int list) {
  static const char* files[3] = {"data/generals_firstnames.txt", "data/generals_lastnames.txt",
                                 "data/regiments.txt"};
  if (list < 0 || list > 2) return std::string();
  NameLists& lists = ProcessWide<NameLists>();
  std::lock_guard<std::mutex> lock(lists.mutex);
  if (!lists.built[list]) {
    lists.built[list] = true;
    SettingsFile text;
    text.Load("text", files[list]);
    for (const auto& entry : text.Entries()) lists.names[list].push_back(entry.second.substr(0, 2047));
    std::mt19937 order(static_cast<unsigned>(EngineRand()));
    std::shuffle(lists.names[list].begin(), lists.names[list].end(), order);
  }
  std::vector<std::string>& names = lists.names[list];
  if (names.empty()) return std::string();
  std::string name = names[lists.cursor[list] % names.size()];
  lists.cursor[list] = (lists.cursor[list] + 1) % names.size();
  return name;
}

// The three folders are listed together on first use. An index outside 0..2 gets a shared empty
// list.
const std::vector<std::string>& BadgeLayerImages(int kind) {
  static const char* folders[3] = {"data/badges/background/*.dds", "data/badges/crest/*.dds",
                                   "data/badges/inset/*.dds"};
  BadgeImages& images = ProcessWide<BadgeImages>();
  if (!images.built) {
    images.built = true;
    for (int k = 0; k < 3; ++k) images.kinds[k] = ListFiles(folders[k]);
  }
  static const std::vector<std::string> none;
  return kind >= 0 && kind < 3 ? images.kinds[kind] : none;
}

// The input is cut to 512 characters. The negated range tests also catch NaN, so
// "x.dds,9,0.5,300,-1,10,255" gives scale 1, offset 0.5 and red 255, green 0, blue 10, alpha 255.
// x.dds is then dropped unless it is a listed image. A kind of -1 accepts an image of any of the
// three kinds.
void ParseBadgeLayer(RegimentBadge& layer, const std::string& value, int kind) {
  Tokenizer tokens(value.substr(0, 512), ',');
  std::string texture = tokens.NextString();
  layer.scale = tokens.NextFloat();
  layer.offset = tokens.NextFloat();
  layer.red = Clamp255(tokens.NextInt());
  layer.green = Clamp255(tokens.NextInt());
  layer.blue = Clamp255(tokens.NextInt());
  layer.alpha = Clamp255(tokens.NextInt());
  if (!(layer.scale >= 0.0f && layer.scale <= 4.0f)) layer.scale = 1.0f;
  if (!(layer.offset >= -2.0f && layer.offset <= 2.0f)) layer.offset = 0.0f;
  bool known = false;
  for (int k = 0; k < 3 && !known; ++k) {
    if (kind >= 0 && k != kind) continue;
    const std::vector<std::string>& images = BadgeLayerImages(k);
    known = std::find(images.begin(), images.end(), texture) != images.end();
  }
  if (!known && !texture.empty()) {
    DebugLogF("IWARNING:  badge layer \"%.64s\" is not a shipped image; left out", texture.c_str());
    texture.clear();
  }
  layer.texture = texture;
}

// The folder is listed once when the cache is created, so badges downloaded later are not in this
// list.
const std::vector<std::string>& GetRegimentBadgeList() {
  BadgeCache& cache = ProcessWide<BadgeCache>(
      [](BadgeCache& c) { c.list = ListFiles(GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/*.jpg"); });
  return cache.list;
}

std::string BadgeFileName(const std::string& user) { return "ztk_badge_" + user + ".jpg"; }

// Returns a file name, not a path. An unplain name or a missing file gives the shipped icon.
std::string GetBadgeImagePath(const std::string& user) {
  if (IsPlainFileName(BadgeFileName(user)) &&
      FileExists(GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/" + BadgeFileName(user)))
    return BadgeFileName(user);
  return "battle_icon.dds";
}

// Returns true without fetching when the list already names the file. Otherwise it makes sure the
// badge folder exists and returns whether the download succeeded.
bool DownloadRegimentBadge(const std::vector<std::string>& badgeList, const std::string& user) {
  if (!IsPlainFileName(user, SIM_Server::kMaxUserName) || !IsPlainFileName(BadgeFileName(user))) {
    DebugLogF("IWARNING:  badge user \"%.64s\" is not a plain name", user.c_str());
    return false;
  }
  std::string name = BadgeFileName(user);
  if (std::find(badgeList.begin(), badgeList.end(), name) != badgeList.end()) return true;
  std::string folder = GetUserFolder(USERFOLDER_BADGE_DATABASE);
  TryEnsureDirectoryExists(folder);
  return GetInternet().GetRegimentBadge(user, folder + "/" + name);
}
