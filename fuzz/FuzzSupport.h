#pragma once
// What every harness needs: a user folder of its own (in /dev/shm when it exists, so the
// files written on every run stay in memory), the logs' lines dropped rather than piled
// up on disk, and the game's data folder as the working folder (catalogues are read
// from "data/..."). Set up once per process.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Folders.h"
#include "engine/Log.h"

namespace fuzz {

// Stops the run with a message: libFuzzer keeps the input that got here.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = std::string()) {
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n%s\n", what, detail.substr(0, 4000).c_str());
  std::fflush(stderr);
  std::abort();
}

inline std::string SetUpOnce() {
  static const std::string root = [] {
    char pattern[] = "/dev/shm/zentrak-fuzz-XXXXXX";
    char fallback[] = "/tmp/zentrak-fuzz-XXXXXX";
    const char* made = ::access("/dev/shm", W_OK) == 0 ? ::mkdtemp(pattern) : nullptr;
    if (!made) made = ::mkdtemp(fallback);
    if (!made) Fail("no temporary folder");
    const std::string folder = made;
    // Folders where errors.txt and debug.txt belong: every log line is dropped at once.
    EnsureDirectoryExists(folder + "/debug/errors.txt");
    EnsureDirectoryExists(folder + "/debug/debug.txt");
    OpenDebugFile(folder);
    UserFolders()[USERFOLDER_ROOT] = folder;
    const char* data = std::getenv("ZENTRAK_FUZZ_DATA");
    const std::string cwd = data ? data : ZENTRAK_SOURCE_DIR;
    if (::chdir(cwd.c_str()) != 0) Fail("cannot enter the data folder's parent", cwd);
    return folder;
  }();
  return root;
}

inline void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write", path);
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

inline std::string ReadBytes(const std::string& path) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[65536];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

}  // namespace fuzz
