/*
 * Keeps one process-wide list of achievement definitions read from a CSV file and marks which are
 * unlocked from three sources: counters compared with thresholds, the earned file in the user
 * folder, and a server list. Every method except LoadUnlocked takes one recursive mutex, so
 * methods can call one another under the same lock and the online worker can mark entries while
 * windows take copies. Definitions are read once. The earned file is read at most once per run.
 * MarkEarnedBefore runs at start-up, CheckStats after a battle, and ClearUnlocked once the queue
 * has been shown.
 */
#include "simdata/Achievements.h"

#include <algorithm>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Spreadsheet.h"
#include "engine/Tokenizer.h"
#include "simdata/DataHooks.h"
#include "simdata/GlobalStats.h"
#include "simdata/PlayerFile.h"

SIM_AchievementList& SIM_AchievementList::Get() { return ProcessWide<SIM_AchievementList>(); }

void SIM_AchievementList::LoadDefinitions(const std::string& file) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  LoadDefinitionsLocked(file);
}

// Returns at once when any definition is already loaded, so the repeated calls from the other
// methods cost only that check. The cells are the marker, name, title, description, hint,
// category, rank, counter and threshold, followed by three pictures. Only the name, counter and
// threshold are required; other empty cells are kept as empty strings.
void SIM_AchievementList::LoadDefinitionsLocked(const std::string& file) {
  if (!achievements.empty()) return;
  for (const std::string& line : LoadSpreadsheet(file)) {
    Tokenizer cells(line, ',');
    cells.NextString();  // the "#" marker
    auto a = std::make_unique<SIM_Achievement>();
    a->name = cells.NextString();
    a->title = cells.NextString();
    a->description = cells.NextString();
    a->hint = cells.NextString();
    a->category = cells.NextString();
    a->rank = cells.NextString();
    a->stat = cells.NextString();
    const std::string threshold = cells.NextString();
    if (a->name.empty() || a->stat.empty() || threshold.empty()) {
      LogErrorF("Skipped an achievement line without a name, counter or threshold in %s", file.c_str());
      continue;
    }
    a->threshold = ParseInt(threshold);
    for (std::string& picture : a->pictures) picture = cells.NextString();
    achievements.push_back(std::move(a));
  }
}

// Marks directly instead of calling Unlock, so nothing is queued, the earned file is not rewritten
// and the hook is not called. The earned file is read first so its names count too.
void SIM_AchievementList::MarkEarnedBefore() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  LoadDefinitionsLocked(kDefinitionsFile);
  LoadEarned();
  const SIM_GlobalStats& stats = SIM_GlobalStats::Get();
  for (auto& a : achievements)
    if (stats.GetStat(a->stat) >= a->threshold) a->unlocked = 1;
}

void SIM_AchievementList::LoadEarned() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (earnedLoaded) return;
  // The flag is set before reading, so a missing or unreadable file is not retried during the run.
  earnedLoaded = true;
  LoadDefinitionsLocked(kDefinitionsFile);
  const std::string path = UserFilePath(kEarnedFile);
  if (!FileExists(path)) return;
  SettingsFile file;
  if (!file.LoadSection(path, "earned")) {
    LogErrorF("%s could not be read: medals earned before may be shown again", kEarnedFile);
    return;
  }
  // Only the entry's key is compared; names that match no definition are ignored.
  for (const auto& entry : file.Entries())
    for (auto& a : achievements)
      if (a->name == entry.first) a->unlocked = 1;
}

// Rewrites the whole file from every unlocked achievement, including those marked from the server
// list, not only the newly earned ones. The cloud push runs only after a successful write.
bool SIM_AchievementList::SaveEarned() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  std::string text = "[earned]\n";
  for (const auto& a : achievements)
    if (a->unlocked) text += a->name + "\n";
  const std::string path = UserFilePath(kEarnedFile);
  if (!WriteFileAtomic(path, text)) {
    DebugLogF("Failed to save %s", kEarnedFile);
    return false;
  }
  PushToCloud(path);
  return true;
}

std::vector<const SIM_Achievement*> SIM_AchievementList::NewlyUnlocked() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // A copy, so the caller can walk it while another thread appends. The pointers stay valid
  // because each achievement is owned by a unique_ptr that never moves when the vector grows.
  return std::vector<const SIM_Achievement*>(newlyUnlocked.begin(), newlyUnlocked.end());
}

void SIM_AchievementList::CheckStats() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  if (achievements.empty()) LoadDefinitionsLocked(kDefinitionsFile);
  LoadEarned();
  const SIM_GlobalStats& stats = SIM_GlobalStats::Get();
  // Example: with the threshold at 10, a counter at 9 leaves the achievement locked, and once the
  // counter reaches 10 Unlock runs. Unlocked entries are skipped, so each is queued at most once
  // per run.
  for (auto& a : achievements)
    if (!a->unlocked && stats.GetStat(a->stat) >= a->threshold) Unlock(a.get());
}

bool SIM_AchievementList::Unlock(SIM_Achievement* a) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  LoadEarned();  // the save below must keep what earlier sessions earned
  // A null or already unlocked achievement returns false before anything is queued or saved.
  if (!a || a->unlocked) return false;
  a->unlocked = 1;
  newlyUnlocked.push_back(a);
  SaveEarned();
  // The hook may be unset; then no name is passed on.
  if (auto tell = GetDataHooks().setSteamAchievement) tell(a->name);
  return true;
}

SIM_Achievement* SIM_AchievementList::FindByName(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  for (auto& a : achievements)
    if (a->name == name) return a.get();
  return nullptr;
}

void SIM_AchievementList::ClearUnlocked() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  newlyUnlocked.clear();
}

void SIM_AchievementList::LoadUnlocked() {
  LoadUnlockedFrom(GetUserFolder(USERFOLDER_WEB) + "/" + kServerListFile);
}

void SIM_AchievementList::LoadUnlockedFrom(const std::string& path) {
  // Read outside the lock: the file comes from the server and may be slow or large.
  const std::vector<std::string> lines = LoadSpreadsheet(path);
  std::lock_guard<std::recursive_mutex> lock(mutex);
  LoadDefinitionsLocked(kDefinitionsFile);
  for (const std::string& line : lines) {
    Tokenizer cells(line, ',');
    // The first cell is skipped like the definitions' marker, and the second is the name. Marks
    // are not saved here, but the next SaveEarned writes them.
    cells.NextString();
    const std::string name = cells.NextString();
    for (auto& a : achievements)
      if (a->name == name) a->unlocked = 1;
  }
}

std::vector<std::string> SIM_AchievementList::UnlockedNames() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  std::vector<std::string> names;
  for (const auto& a : achievements)
    if (a->unlocked) names.push_back(a->name);
  return names;
}

int SIM_AchievementList::Count() const {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  return static_cast<int>(achievements.size());
}
