/*
 * Holds the game's text table: lines of one section of data/strings.ini become key and text pairs,
 * stored in buckets chosen by a key's first and last letters. GetTranslation loads the table on
 * first use and looks keys up with their white space removed. For a key with no text, it returns
 * the key itself from a kept set. Random lines come from other sections, each read once into a
 * cached SettingsFile. ReleaseStringsSections empties every cache, so the next lookup loads again.
 */
#include "engine/Strings.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "engine/BufferedFile.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Textures.h"

namespace {

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// Letters map to 0..25 without regard to case; every other byte maps to 26.
int LetterIndex(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return 26;
}

// The white space the key rule drops (bytes of the single-byte character set).
bool IsSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && IsSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Compares with ASCII letters folded, so "Strings" matches "strings".
bool SameSectionName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Keys missing from the table are shown as themselves; they are kept here so the
// returned reference outlives the caller's argument.
std::set<std::string, std::less<>>& MissingKeys() {
  static std::set<std::string, std::less<>> keys;
  return keys;
}

struct RandomSections {
  std::map<std::string, std::unique_ptr<SettingsFile>> sections;
  std::string buffer;  // the text RandomTranslation returns
};

RandomSections& GetRandomSections() { return ProcessWide<RandomSections>(); }

// Its reset, registered in GetStringsTable, also empties MissingKeys.
std::unique_ptr<GHashTable>& TablePtr() {
  static std::unique_ptr<GHashTable> p;
  return p;
}

}  // namespace

GHashTable::GHashTable() = default;

GHashTable::~GHashTable() { Clear(); }

// Buckets run 0..52: "Ok" goes to 14 + 10 = 24, a key with digits at both ends to 52, and the
// empty key to 0.
int GHashTable::BucketIndex(std::string_view key) {
  if (key.empty()) return 0;
  return LetterIndex(static_cast<unsigned char>(key.front())) +
         LetterIndex(static_cast<unsigned char>(key.back()));
}

void GHashTable::Add(std::string_view value, std::string_view key) {
  // Duplicates are appended, not replaced; Lookup stops at the first, so the earliest entry of a
  // key wins.
  buckets_[BucketIndex(key)].push_back(Entry{std::string(key), std::string(value)});
}

const std::string& GHashTable::Lookup(std::string_view key) const {
  // Keys lose their white space when read, so a key built from data ("M_D_" + "recharge
  // rate") is looked up as the file's line was stored.
  std::string squeezed;
  if (std::any_of(key.begin(), key.end(), [](char c) { return IsSpace(static_cast<unsigned char>(c)); })) {
    for (char c : key)
      if (!IsSpace(static_cast<unsigned char>(c))) squeezed.push_back(c);
    key = squeezed;
    if (key.empty()) return EmptyText();
  }
  // Keys compare exactly, so case matters here even though the bucket choice ignores it.
  for (const Entry& e : buckets_[BucketIndex(key)]) {
    if (e.key == key) return e.value;
  }
  return EmptyText();
}

void GHashTable::Clear() {
  for (auto& bucket : buckets_) {
    bucket.clear();
    // shrink_to_fit also gives up the bucket's storage.
    bucket.shrink_to_fit();
  }
}

std::size_t GHashTable::Count() const {
  std::size_t n = 0;
  for (const auto& bucket : buckets_) n += bucket.size();
  return n;
}

bool GHashTable::AddLine(std::string_view line) {
  // Only the first '=' splits; the key is everything before it minus all white space, so "recharge
  // rate = 5" stores "rechargerate".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;

  std::string key;
  for (size_t i = 0; i < eq; ++i) {
    const char c = line[i];
    if (!IsSpace(static_cast<unsigned char>(c))) key.push_back(c);
  }
  // A line with no '=' or a blank key returns false, and Load logs it.
  if (key.empty()) return false;
  if (key.size() > kMaxKeyLength) {
    DebugLogF("WARNING - strings key cut to %zu characters: %.40s...", kMaxKeyLength, key.c_str());
    key.resize(kMaxKeyLength);
  }

  // A backslash makes the next character literal; a bare quote, "=" or line feed
  // is markup and dropped.
  std::string value;
  bool cut = false;
  for (size_t i = eq + 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\\') {
      // A trailing backslash ends the text without adding anything.
      if (++i >= line.size()) break;
      c = line[i];
    } else if (c == '"' || c == '=' || c == '\n') {
      continue;
    }
    if (value.size() >= kMaxValueLength) {
      cut = true;
      break;
    }
    // Spaces in the text are kept: 'Title = "Say \"hi\""' stores ' Say "hi"', with the bare quotes
    // dropped and the escaped ones kept.
    value.push_back(c);
  }
  if (cut) DebugLogF("WARNING - strings text of %s cut to %zu characters", key.c_str(), kMaxValueLength);
  Add(value, key);
  return true;
}

bool GHashTable::Load(const std::string& fileName, const std::string& sectionName) {
  // The table is emptied before the file is opened, so a missing file leaves it empty and returns
  // false.
  Clear();
  fileName_ = fileName;
  sectionName_ = sectionName;

  GBufferedFile file;
  if (!file.Open(fileName)) {
    DebugLogF("WARNING - strings file not found: %s", fileName.c_str());
    return false;
  }
  const char* data = file.Data();
  const size_t size = data ? static_cast<size_t>(file.Size()) : 0;
  std::string_view text(data ? data : "", size);

  // Every section of this name counts, in file order, so entries appended after a
  // repeated header still load; the first entry of a key wins.
  bool inSection = false;
  int lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // A carriage return before the line feed is dropped, so Windows line ends parse the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    if (trimmed.front() == '[') {
      const size_t close = trimmed.find(']');
      // A header with no ']' takes the rest of the line as its name; the name is trimmed and
      // matched without case.
      const std::string_view name =
          close == std::string_view::npos ? trimmed.substr(1) : trimmed.substr(1, close - 1);
      inSection = SameSectionName(Trim(name), sectionName);
      continue;
    }
    // Lines before any header or under other sections are skipped; a file that lacks the section
    // still returns true.
    if (!inSection) continue;
    // The untrimmed line goes to AddLine, which drops the key's white space itself.
    if (!AddLine(line)) {
      DebugLogF("WARNING - %s line %d is not key=text, skipped", fileName.c_str(), lineNumber);
    }
  }
  return true;
}

GHashTable& GetStringsTable() {
  static bool registered = (RegisterSingletonReset([] {
                              TablePtr().reset();
                              MissingKeys().clear();
                            }),
                            true);
  (void)registered;
  auto& p = TablePtr();
  if (!p) p = std::make_unique<GHashTable>();
  return *p;
}

void LoadStringsTable() {
  GHashTable& table = GetStringsTable();
  // Marked loaded before loading, so a missing file is not tried again on every lookup.
  table.SetLoaded(true);
  table.Load("data/strings.ini", "strings");
  // Missing keys are forgotten, since the reloaded table may now hold them.
  MissingKeys().clear();
}

const std::string& GetTranslation(std::string_view key) {
  if (key.empty()) return EmptyText();
  GHashTable& table = GetStringsTable();
  if (!table.IsLoaded()) LoadStringsTable();
  const std::string& value = table.Lookup(key);
  // An entry whose text is empty counts as missing too.
  if (!value.empty()) return value;
  auto& missing = MissingKeys();
  auto it = missing.find(key);
  // Set nodes never move, so the returned key stays valid until a reload, release or reset clears
  // the set.
  if (it == missing.end()) it = missing.emplace(key).first;
  return *it;
}

const std::string& GetTranslation(const char* key) {
  return GetTranslation(key ? std::string_view(key) : std::string_view());
}

std::string TooltipKey(std::string_view key) {
  std::string tt(key);
  tt += "_TT";
  return tt;
}

bool HasTranslation(std::string_view key) {
  if (key.empty()) return false;
  GHashTable& table = GetStringsTable();
  if (!table.IsLoaded()) LoadStringsTable();
  return !table.Lookup(key).empty();
}

const std::string& RandomTranslation(const std::string& sectionName) {
  RandomSections& cache = GetRandomSections();
  auto it = cache.sections.find(sectionName);
  if (it == cache.sections.end()) {
    auto section = std::make_unique<SettingsFile>();
    // Each section name is read once and cached; later calls reuse it.
    section->LoadSection("data/strings.ini", sectionName);
    it = cache.sections.emplace(sectionName, std::move(section)).first;
  }
  const SettingsFile& section = *it->second;
  const int n = static_cast<int>(section.Count());
  if (n <= 0) {
    DebugLog("WARNING - No random translation keys found");
    cache.buffer.clear();
    return cache.buffer;
  }
  // Entries are looked up by number: with three entries the key is "0", "1" or "2".
  const std::string key = std::to_string(EngineRand() % n);
  // One shared buffer holds the text, so the next call overwrites what this one returned.
  cache.buffer = section.GetString(key);
  return cache.buffer;
}

void ReleaseStringsSections() {
  ClearTextureAliases();
  // ProcessWideIfAlive keeps this from building the cache only to empty it.
  if (RandomSections* cache = ProcessWideIfAlive<RandomSections>()) cache->sections.clear();
  if (TablePtr()) {
    TablePtr()->Clear();
    // Unloaded again, so the next GetTranslation or HasTranslation reloads the file.
    TablePtr()->SetLoaded(false);
  }
  MissingKeys().clear();
}
