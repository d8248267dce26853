// A deployment recording (from a challenge package or the player's folder) as a defence
// against it reads it: lines that do not parse are skipped, never a crash.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "battle/ChallengeRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  const std::string path = root + "/deployment.txt";
  fuzz::WriteBytes(path, data, size);
  SIM_ChallengeRecording recording;
  recording.SetFile(path);
  recording.Load();
  if (recording.entries.size() > SIM_ChallengeRecording::kMaxEntries)
    fuzz::Fail("more entries than a recording holds");
  const std::string text = recording.ToText();
  recording.EntriesLeft();
  return 0;
}
