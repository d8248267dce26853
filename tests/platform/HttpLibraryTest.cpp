// The HTTP link loads libcurl with its first request, not with the program: a game that
// never goes online never pays for it. Checked in a fresh process of this program, so no
// request made by an earlier test can have loaded it already.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Http.h"

extern char** environ;

namespace {

constexpr const char* kChildWord = "ZT_HTTP_LIBRARY_CHILD";

bool LibcurlMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libcurl") != std::string::npos) return true;
  return false;
}

TEST(HttpLibraryTest, LibcurlIsLoadedByTheFirstRequestAndNotBefore) {
  if (std::getenv(kChildWord)) {
    // The fresh process: nothing has asked for a page yet.
    EXPECT_FALSE(LibcurlMapped()) << "libcurl was loaded with the program";
    platform::HttpOptions options;
    options.connectTimeoutMs = 2000;
    options.totalTimeoutMs = 2000;
    // Nothing listens on port 1: the request fails, but only once libcurl has tried it.
    const platform::HttpResult r = platform::HttpGet("http://127.0.0.1:1/", options, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error.find("libcurl could not"), std::string::npos) << r.error;
    EXPECT_TRUE(LibcurlMapped());
    return;
  }
  std::string filter = "--gtest_filter=HttpLibraryTest.LibcurlIsLoadedByTheFirstRequestAndNotBefore";
  std::string self = "/proc/self/exe";
  char* argv[] = {self.data(), filter.data(), nullptr};
  std::string word = std::string(kChildWord) + "=1";
  // The child sees this environment plus the word that makes it check.
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(word.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the checking process did not finish";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed in the fresh process (its output is above)";
}

}  // namespace
