// A challenge package from another player (a zip archive) as a download installs it:
// never a file outside its folder, never a crash, whatever the archive holds.
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "battle/ChallengePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = fuzz::SetUpOnce();
  const std::string zip = root + "/chal.zip";
  const std::string target = root + "/challenges/1234";
  fuzz::WriteBytes(zip, data, size);
  std::string error;
  InstallChallengePackage(zip, target, &error);
  std::error_code ec;
  // Only the target may have been made beside the download.
  for (const auto& entry : std::filesystem::directory_iterator(root + "/challenges", ec)) {
    if (entry.path().string() != target)
      fuzz::Fail("a file left beside the challenge", entry.path().string());
  }
  std::filesystem::remove_all(root + "/challenges", ec);
  EnsureDirectoryExists(root + "/challenges");
  return 0;
}
