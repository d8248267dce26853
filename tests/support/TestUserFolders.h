#pragma once
// The player's folder table under a folder of the test's own, every folder made.
#include <string>

#include "engine/Folders.h"
#include "support/TestSupport.h"

namespace zt_test {

// Each of the table's folders under `root` (the test's user root unless told), made.
inline void UseTestUserFolders(const std::string& root = UserRoot()) {
  const char* names[USERFOLDER_COUNT] = {
      "",    "player_units", "scenarios", "deployments",    "designtextures", "challenge_temp",
      "web", "web/debug",    "bitmaps",   "badge_database", "web/patches"};
  UserFolders()[0] = root;
  for (int i = 1; i < USERFOLDER_COUNT; ++i) UserFolders()[i] = root + "/" + names[i];
  for (int i = 0; i < USERFOLDER_COUNT; ++i) EnsureDirectoryExists(UserFolders()[i]);
}

}  // namespace zt_test
