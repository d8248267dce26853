#pragma once
// The player's local copy of the challenges other players posted: one line a challenge
// in "<web>/challenges/challengelist.txt", refreshed from the server by merging what is
// newer than the highest challenge number held.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SIM_ChallengeInfo {
 public:
  SIM_ChallengeInfo();
  SIM_ChallengeInfo(const SIM_ChallengeInfo& other);
  SIM_ChallengeInfo& operator=(const SIM_ChallengeInfo& other) = default;
  virtual ~SIM_ChallengeInfo();
  // How many records the process holds: what a long or hostile list must keep near
  // SIM_ChallengeDatabase::kMaxChallenges.
  static size_t Live();
  // How many records the calling thread has made: reading the list and merging a
  // server's reply make one a row, and both belong on a worker, never the screen's thread.
  static size_t MadeOnThisThread();

  // Reads one line; false when its ztkid cannot name a folder (the record is skipped).
  bool Parse(const std::string& line);
  // The line, with its newline; texts are cleaned so no field can shift another.
  std::string Write() const;
  // "2012-3-5"; empty when the record carries no real date (a list row without one).
  std::string DateText() const;
  // Whether the challenge's files are on this machine (checked once).
  bool IsDownloaded();
  // Takes the counts, ratings and number of the same challenge.
  void UpdateFrom(const SIM_ChallengeInfo* other);

  std::string ztkid;
  std::string name;
  std::string recipient;
  std::string description;
  std::string poster;
  int day = 0;
  int month = 0;
  int year = 0;  // digits after the century
  int played = 0;
  int beaten = 0;
  float difficulty = 0.0f;
  float enjoyment = 0.0f;
  int number = 0;
  int attackerSupplies = 0;
  int defenderSupplies = 0;
  int timeLimit = 0;
  int escapeLimit = 0;
  bool custom = false;
  int downloadedState = 2;  // 2 not checked, 0 on this machine, 1 not
};

class SIM_ChallengeDatabase {
 public:
  // Asks the server for the challenges numbered above topId; the reply's text in
  // *reply. False when the request failed.
  using Fetch = std::function<bool(int topId, std::string* reply)>;
  // At most this many challenges are kept; past it the oldest (first arrived) go, so a
  // busy or hostile server cannot grow the list without end.
  static constexpr size_t kMaxChallenges = 10000;
  // The longest texts a record keeps (the post dialog's own limits); longer ones are cut.
  static constexpr size_t kMaxNameChars = 128;
  static constexpr size_t kMaxDescriptionChars = 512;
  // The longest line a record writes: its texts at their limits, the date and the numbers.
  static constexpr size_t kMaxRecordBytes = 1280;
  // A list file can hold no more than kMaxChallenges written records: of a larger file
  // only the last this many bytes (the newest records) are read.
  static constexpr int64_t kMaxFileBytes = int64_t(kMaxChallenges) * int64_t(kMaxRecordBytes);

  SIM_ChallengeDatabase();
  virtual ~SIM_ChallengeDatabase() = default;

  void Load();
  // Merges the server's newer challenges and writes the list; on a failed request the
  // list and its file stay exactly as they were and false is returned.
  bool Refresh(const Fetch& fetch);
  // Takes in one step a list built elsewhere (a refresh worker's own database).
  void Adopt(std::vector<std::unique_ptr<SIM_ChallengeInfo>> list);
  // Writes the list through a temporary file; false (logged) when it could not.
  bool Save();
  bool RemoveChallenge(const std::string& ztkid);
  void Clear();
  // The highest challenge number held, -1 when none.
  int HighestNumber() const;

  std::vector<std::unique_ptr<SIM_ChallengeInfo>> challenges;
  std::string path;
  bool loaded = false;

 private:
  void LoadLocked();
  bool SaveLocked();
  std::recursive_mutex mutex_;
};

SIM_ChallengeDatabase& GetChallengeDatabase();
// The server's list lines merged into the records: a known ztkid takes the new counts,
// an unknown one is appended, and the oldest beyond kMaxChallenges are dropped as the
// merge goes, so a text of millions of short lines never holds more than a few records
// past the cap. Linear in the list and the text.
void MergeChallengeLines(std::vector<std::unique_ptr<SIM_ChallengeInfo>>& list, const std::string& text);
// The records of a list file; empty when it is missing or not a readable regular file.
// Of a file larger than kMaxFileBytes only its last kMaxFileBytes are read (logged).
std::vector<std::unique_ptr<SIM_ChallengeInfo>> ReadChallengeList(const std::string& path);
// Writes the records through a temporary file; false (logged) when it could not.
bool WriteChallengeList(const std::string& path, const std::vector<std::unique_ptr<SIM_ChallengeInfo>>& list);
