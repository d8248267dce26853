// The local challenge list and the server's list replies merged into it: read, merged,
// written and read again, never a crash; the written list reads back the same.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "browser/ChallengeList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  const std::string path = root + "/challengelist.txt";
  const std::string copy = root + "/challengelist_copy.txt";
  const std::string text(reinterpret_cast<const char*>(data), size);
  fuzz::WriteBytes(path, data, size);
  std::vector<std::unique_ptr<SIM_ChallengeInfo>> list = ReadChallengeList(path);
  MergeChallengeLines(list, text);
  if (!WriteChallengeList(copy, list)) return 0;
  const std::string written = fuzz::ReadBytes(copy);
  std::vector<std::unique_ptr<SIM_ChallengeInfo>> again = ReadChallengeList(copy);
  if (again.size() != list.size()) fuzz::Fail("the written list reads back with another length", written);
  if (!WriteChallengeList(copy, again)) fuzz::Fail("the list read back could not be written");
  if (fuzz::ReadBytes(copy) != written) fuzz::Fail("the list changed when written again", written);
  return 0;
}
