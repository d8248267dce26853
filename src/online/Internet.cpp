/*
 * Implements the HTTP link declared in Internet.h. The base address comes once, at construction,
 * from the environment or server.ini and falls back to the local server when it is missing or
 * unusable. Every GET and POST copies the shared options, sets the reply cap for its kind and
 * passes the calling thread's cancel token to the platform call. Failures are logged with any
 * "secret" value masked, and a download writes its file only after a whole body has arrived and
 * the worker was not cancelled.
 */
#include "online/Internet.h"

#include <cstdio>
#include <cstdlib>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"

namespace {
// Each thread sees its own token, so a worker's cancel never reaches requests made on another
// thread; threads that never call SetThreadRequestCancel keep null and cannot be cancelled.
thread_local platform::HttpCancel* t_cancel = nullptr;
// Where ./play.sh and a plain start look for the shipped local server.
const char* const kLocalServer = "http://127.0.0.1:47800";

bool UsableAddress(const std::string& url) {
  if (url.compare(0, 7, "http://") != 0 || url.size() <= 7 || url.size() > 512) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\\') return false;
  return true;
}

void LogError(const char* message, const std::string& detail) {
  // snprintf cuts a longer detail so the log line stays within 255 characters.
  char line[256];
  std::snprintf(line, sizeof(line), "IERROR:  %s [%s]", message, detail.c_str());
  DebugLog(line);
}
}  // namespace

size_t ReplyCap(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::kSingle:
      return 16 * 1024;
    case ReplyKind::kList:
      return 1024 * 1024;
    case ReplyKind::kBinary:
      return 8 * 1024 * 1024;
  }
  // Reached only by a value outside the three enumerators, which then gets the smallest cap.
  return 16 * 1024;
}

void SetThreadRequestCancel(platform::HttpCancel* cancel) { t_cancel = cancel; }

std::string LoggedServerPath(const std::string& serverPath) {
  std::string path = serverPath;
  const size_t query = path.find('?');
  if (query == std::string::npos) return path;
  // Only keys after the '?' count, and only where "secret=" begins a parameter:
  // "a?user=x&secret=abc&k=1" logs as "a?user=x&secret=*&k=1", while "a?mysecret=abc" is left as
  // it is.
  for (size_t at = path.find("secret=", query); at != std::string::npos; at = path.find("secret=", at + 1)) {
    if (path[at - 1] != '?' && path[at - 1] != '&') continue;
    const size_t value = at + 7;
    const size_t end = path.find('&', value);
    path.replace(value, (end == std::string::npos ? path.size() : end) - value, "*");
  }
  return path;
}

SIM_Internet::SIM_Internet() : baseUrl_(ResolveServerAddress()) {}
SIM_Internet::~SIM_Internet() = default;

std::string SIM_Internet::ResolveServerAddress() {
  std::string url;
  // A set but empty variable still wins over server.ini and ends in the local server below.
  if (const char* env = std::getenv("ZENTRAK_SERVER")) {
    url = env;
  } else {
    std::string root = GetUserFolder(USERFOLDER_ROOT);
    SettingsFile ini;
    if (!root.empty() && ini.Load("server", root + "/server.ini")) url = ini.GetString("url");
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  if (url.empty()) return kLocalServer;
  if (!UsableAddress(url)) {
    DebugLogF("IWARNING:  server address \"%.200s\" is not an http:// address; using %s", url.c_str(),
              kLocalServer);
    return kLocalServer;
  }
  return url;
}

bool SIM_Internet::Fetch(const std::string& serverPath, std::string& body, ReplyKind kind) {
  body.clear();
  // A copy, so the per-call cap never changes options_ for other requests.
  platform::HttpOptions options = options_;
  options.maxReplyBytes = ReplyCap(kind);
  platform::HttpResult r = platform::HttpGet(baseUrl_ + "/" + serverPath, options, t_cancel);
  if (!r.ok) {
    LogError("Internet: HttpSendRequest() Failed",
             LoggedServerPath(serverPath).substr(0, 120) + ": " + r.error);
    return false;
  }
  body.swap(r.body);
  return true;
}

bool SIM_Internet::DownloadFile(const std::string& serverPath, const std::string& localFile, bool overwrite,
                                ReplyKind kind) {
  DebugLog(LoggedServerPath(serverPath).substr(0, 1000));
  if (!overwrite && FileExists(localFile)) {
    DebugLogF("IWARNING:  local copy found: %.400s", localFile.c_str());
    return false;
  }
  DebugLogF("SIM_Internet::DownloadFile(%.400s)", localFile.c_str());
  std::string body;
  if (!Fetch(serverPath, body, kind)) return false;
  // A worker cancelled while the body was arriving leaves the old file in place.
  if (t_cancel && t_cancel->Cancelled()) return false;
  if (!WriteFileAtomic(localFile, body)) {
    LogError("Failed writing local web copy", localFile);
    return false;
  }
  DebugLog("SIM_Internet::DownloadFile ends");
  return true;
}

bool SIM_Internet::CopyFileToServer(const std::string& serverPath, const void* data, size_t length,
                                    std::string* reply) {
  if (reply) reply->clear();
  DebugLogF("SIM_Internet::CopyFileToServer(%.256s)", LoggedServerPath(serverPath).c_str());
  platform::HttpOptions options = options_;
  // The server's answer to a POST gets the one-line cap whatever was sent.
  options.maxReplyBytes = ReplyCap(ReplyKind::kSingle);
  platform::HttpResult r = platform::HttpPost(baseUrl_ + "/" + serverPath, data, length, options, t_cancel);
  if (!r.ok) {
    LogError("HttpSendRequest Failed", r.error);
    return false;
  }
  if (reply) reply->swap(r.body);
  DebugLog("CopyFileToServer ends");
  return true;
}

SIM_Internet& GetLink() { return ProcessWide<SIM_Internet>(); }
