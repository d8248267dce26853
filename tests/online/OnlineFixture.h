#pragma once
// A fresh user folder table, the debug log and the local game server for each test.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/Singletons.h"
#include "online/Internet.h"
#include "online/Server.h"
#include "online/ThreadManager.h"
#include "support/EnvGuard.h"
#include "support/GameServerFixture.h"
#include "support/TestSupport.h"
#include "support/TestUserFolders.h"

namespace zt_test {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// This game as a seeded player's own, the way their sign-up left it: the name and the
// secret the seeding gave (the only way in as that player).
inline void SignInAsSeeded(const LocalGameServer& server, const std::string& name) {
  const std::string secret = server.SeedSecret(name);
  ASSERT_FALSE(secret.empty()) << "the seeding gave " << name << " no secret";
  ASSERT_TRUE(GetInternet().WriteStoredSecret(name, secret));
  GetInternet().WriteStoredUserName(name);
}

class OnlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenDebugFile(UserRoot());
    UseTestUserFolders();
    ASSERT_TRUE(server.Start()) << "the local game server did not start";
    setenv("ZENTRAK_SERVER", server.Base().c_str(), 1);
    GetLink().Options().totalTimeoutMs = 2000;
    GetLink().Options().connectTimeoutMs = 1000;
  }

  void TearDown() override {
    if (SIM_ThreadManager* m = ProcessWideIfAlive<SIM_ThreadManager>()) m->JoinAll();
    server.Stop();
  }

  std::string Web(const std::string& name) { return GetUserFolder(USERFOLDER_WEB) + "/" + name; }
  std::string LastRequest() {
    std::string log = server.Log();
    if (log.empty()) return std::string();
    log.pop_back();
    size_t start = log.rfind('\n');
    return start == std::string::npos ? log : log.substr(start + 1);
  }
  std::string DebugText() { return ReadAll(UserRoot() + "/debug/debug.txt"); }

  EnvGuard serverEnv{"ZENTRAK_SERVER"};
  LocalGameServer server;
};

}  // namespace zt_test
