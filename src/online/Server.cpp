/*
 * Talks to the game's web server and keeps the player's identity for it. Each request is a path
 * under "server/" with percent-encoded keys, sent through GetLink(); answers are lines of
 * "keyword,value" that ReplyField reads. The user name and the sign-up secret are read from disk
 * once in the constructor and then changed under mutex_; WithSecret claims a secret on first need
 * and appends it to requests made on the player's behalf. Answers arrive either straight into
 * memory or through a reserved temporary file that is read, removed and released. GetInternet
 * returns the one process-wide instance.
 */
#include "online/Server.h"

#include <cstdio>
#include <random>
#include <set>

#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/PlayerRecords.h"
#include "engine/SettingsFile.h"
#include "engine/Shell.h"
#include "engine/Singletons.h"
#include "engine/Tokenizer.h"
#include "online/Metrics.h"
#include "platform/Files.h"

namespace {
// Guards g_replyFilesInUse, so threads making requests at the same time do not pick the same
// temporary reply file.
std::mutex g_replyFilesMutex;
// Names handed out by MakeReplyFile and not yet returned through ReleaseReplyFile.
std::set<std::string> g_replyFilesInUse;

// Strips only trailing newlines and carriage returns, not spaces or tabs; for example, "true\r\n"
// becomes "true".
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string IntText(int value) { return std::to_string(value); }

// Each line of a script's answer goes to the debug log, but a secret never does.
void LogReplyLines(const std::string& reply) {
  // At most the first 4096 characters of the reply are logged, and each line is cut to 256
  // characters.
  size_t start = 0;
  while (start < reply.size() && start < 4096) {
    size_t end = reply.find('\n', start);
    std::string line =
        Trimmed(reply.substr(start, end == std::string::npos ? 256 : std::min<size_t>(end - start, 256)));
    // A line that starts with the secret keyword, which is the form ReplyField reads, is logged
    // with its value replaced.
    DebugLog(line.compare(0, 7, "secret,") == 0 ? std::string("secret,(withheld)") : line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// A list reply is "#" lines only (blank lines aside). Anything else is no list: the
// server's refusal (a "message" and a "response" line) or a page from somewhere else.
// `why` gets the message it gave, if any.
bool IsListReply(const std::string& reply, std::string& why) {
  std::string other;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    if (end == std::string::npos) end = reply.size();
    const std::string line = reply.substr(start, end - start);
    start = end + 1;
    // Empty lines, "#" lines and lines holding only spaces, tabs or carriage returns are skipped;
    // every other line is gathered into `other`.
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    other += line + "\n";
  }
  // An empty reply therefore counts as a list.
  if (other.empty()) return true;
  why = ReplyField(other, "message");
  // When the reply has no message line, the first foreign line is used, cut to 120 characters; an
  // HTML page yields its first line.
  if (why.empty()) why = Trimmed(other.substr(0, std::min<size_t>(other.find('\n'), 120)));
  return false;
}

// The kept secret and its name; nothing when there is none. A file that holds no name and
// well-formed secret is kept aside as damaged.
void ReadStoredSecret(std::string& name, std::string& secret) {
  name.clear();
  secret.clear();
  // With no root user folder there is no path to read, so both outputs stay empty.
  if (GetUserFolder(USERFOLDER_ROOT).empty()) return;
  const std::string path = SignUpSecretPath();
  SettingsFile ini;
  // Any state other than Read leaves both outputs empty and does not touch the file.
  if (LoadRecordSection(ini, path, "signup") != RecordState::Read) return;
  const std::string storedName = ini.GetString("username");
  const std::string storedSecret = ini.GetString("secret");
  // The name must be 1 to kMaxUserName characters and the secret must pass IsWellFormedSecret;
  // otherwise the file goes to KeepDamagedFile and nothing is returned.
  if (storedName.empty() || storedName.size() > SIM_Server::kMaxUserName ||
      !IsWellFormedSecret(storedSecret)) {
    KeepDamagedFile(path, "no name and secret");
    return;
  }
  name = storedName;
  secret = storedSecret;
}
}  // namespace

// Reads at most `cap` bytes. A missing file fails without a log entry; any other refusal is
// logged, with the path cut to 300 characters. `out` is always empty when the read fails.
bool ReadLocalFile(const std::string& path, std::string& out, size_t cap) {
  std::string why;
  out.clear();
  if (platform::ReadRegularFile(path, &out, static_cast<int64_t>(cap), &why)) return true;
  if (why != platform::kFileNotFound) LogErrorF("%.300s refused: %s", path.c_str(), why.c_str());
  out.clear();
  return false;
}

// Every line that contains the keyword anywhere is split on commas, and its second field is taken,
// so "message,Name taken" gives "Name taken". The last such line wins, and no match gives "".
std::string ReplyField(const std::string& reply, const char* keyword) {
  std::string result;
  size_t start = 0;
  while (start < reply.size()) {
    size_t end = reply.find('\n', start);
    std::string line = reply.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
    start = end == std::string::npos ? reply.size() : end + 1;
    if (line.find(keyword) == std::string::npos) continue;
    Tokenizer tokens(line, ',');
    tokens.Next();
    result = tokens.NextString();
  }
  return result;
}

// Only an exact "true" counts; "True", another value or a missing response line is false.
bool ReplyTextIsTrue(const std::string& reply) { return ReplyField(reply, "response") == "true"; }

// The user name is kept in its own file in the web folder; ReadStoredUserName reads only its first
// line.
std::string UserNameFilePath() { return GetUserFolder(USERFOLDER_WEB) + "/ztkcdu"; }
bool UserNameFileExists() { return FileExists(UserNameFilePath()); }

// The secret and the name it belongs to are kept together in a "signup" section, apart from the
// web folder.
std::string SignUpSecretPath() { return GetUserFolder(USERFOLDER_ROOT) + "/signup.ini"; }

// A secret is 32 to 128 lowercase hexadecimal digits; uppercase letters fail. This is why
// WithSecret and UpdateProfile can append it without encoding.
bool IsWellFormedSecret(const std::string& secret) {
  if (secret.size() < 32 || secret.size() > 128) return false;
  for (char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A missing or unreadable file gives "". Otherwise the result is the text before the first line
// break, cut to kMaxUserName characters.
std::string ReadStoredUserName() {
  std::string text;
  if (!ReadLocalFile(UserNameFilePath(), text, 4096)) return std::string();
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.size() > SIM_Server::kMaxUserName) text.resize(SIM_Server::kMaxUserName);
  return text;
}

// The name and the secret are loaded separately, so a stored secret counts only while its name
// matches userName_ (see SecretFor).
SIM_Server::SIM_Server() : userName_(ReadStoredUserName()) {
  ReadStoredSecret(secretUser_, secret_);
  GetLink();
}
SIM_Server::~SIM_Server() = default;

std::string SIM_Server::UserName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return userName_;
}

std::string SIM_Server::LastMessage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastMessage_;
}

void SIM_Server::WriteStoredUserName(const std::string& name) {
  // The name is cut before it is written, so the file and userName_ hold the same text.
  std::string bounded = name.substr(0, kMaxUserName);
  TryEnsureDirectoryExists(GetUserFolder(USERFOLDER_WEB));
  WriteFileAtomic(UserNameFilePath(), bounded);
  std::lock_guard<std::mutex> lock(mutex_);
  userName_ = bounded;
}

// The name must be 1 to kMaxUserName bytes with no control characters (below 0x20, or 0x7F). Bytes
// from 0x80 up pass because each one is read as unsigned.
bool SIM_Server::WriteStoredSecret(const std::string& name, const std::string& secret) {
  bool plain = !name.empty() && name.size() <= kMaxUserName && IsWellFormedSecret(secret);
  for (unsigned char c : name) plain = plain && c >= 0x20 && c != 0x7F;
  if (!plain) {
    DebugLog("IWARNING:  a sign-up secret without a plain name or a well-formed secret is not kept");
    return false;
  }
  // The file's writer quotes a name that begins or ends with a space or a quote, so it is
  // read back exactly; quoting it here as well would keep the quotes in the name.
  SettingsFile ini;
  ini.SetSectionName("signup");
  ini.SetValue("username", name);
  ini.SetValue("secret", secret);
  // Memory is updated only after the file is saved, so a failed save leaves the previous secret in
  // use.
  if (!ini.Save(SignUpSecretPath())) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  secretUser_ = name;
  secret_ = secret;
  return true;
}

// The secret is returned only for the exact name it was issued to. Any other name, empty included,
// gets "", so after the user name changes no secret is sent until one is claimed.
std::string SIM_Server::SecretFor(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !name.empty() && name == secretUser_ ? secret_ : std::string();
}

bool SIM_Server::HoldsSecret() const { return !SecretFor(UserName()).empty(); }

// An answer without a secret line succeeds, since there is nothing to keep. A malformed secret, or
// one that cannot be saved, fails and sets `why` to a text for the player.
bool SIM_Server::KeepIssuedSecret(const std::string& name, const std::string& reply, std::string& why) {
  const std::string secret = ReplyField(reply, "secret");
  if (secret.empty()) return true;
  if (!IsWellFormedSecret(secret)) {
    DebugLog("IWARNING:  the sign-up answer's secret is not well formed; not kept");
    why = "The game server's answer could not be read.";
    return false;
  }
  if (!WriteStoredSecret(name, secret)) {
    why = "The sign-up could not be kept on this computer.";
    return false;
  }
  return true;
}

// Asks the server for a secret for the stored name the first time one is needed. It returns true
// only when a secret for that name is held afterwards.
bool SIM_Server::ClaimSecretIfNeeded() {
  // One claim at a time: a second caller finds the first one's secret.
  std::lock_guard<std::mutex> claim(claimMutex_);
  if (HoldsSecret()) return true;
  const std::string user = UserName();
  if (user.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // claimAnswered_ is the last name the server answered for, so a refused claim is not sent
    // again for the same name. An unreachable server does not set it, so later calls retry.
    if (claimAnswered_ == user) return false;
  }
  // The name as signed up here, and no profile names: the server keeps those.
  std::string reply;
  // Both username and signedup carry the stored name, which is how a name signed up on this
  // machine asks for its secret.
  if (!RequestSignUpReply(BuildQuery("updateprofile.php", {{"username", user}, {"signedup", user}}), reply))
    return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    claimAnswered_ = user;
  }
  std::string why;
  if (!ReplyTextIsTrue(reply)) {
    DebugLogF("IWARNING:  no secret for the player name %.64s: %.200s", user.c_str(),
              ReplyField(reply, "message").c_str());
    return false;
  }
  if (!KeepIssuedSecret(user, reply, why)) return false;
  // A "true" answer with no secret line passes KeepIssuedSecret, yet leaves no secret, so this
  // returns false.
  return !SecretFor(user).empty();
}

// The claim runs first, so the first request needing a secret may make an extra server call.
// Without a secret the path is returned unchanged and the request goes without one.
std::string SIM_Server::WithSecret(std::string path) {
  ClaimSecretIfNeeded();
  // Hexadecimal digits only: nothing to encode.
  const std::string secret = SecretFor(UserName());
  if (!secret.empty()) path += "&secret=" + secret;
  return path;
}

// Reserves a name of the form folder + "/tmp" + three digits + ".html", each digit being digits()
// % 9, so 0 to 8. It tries up to 2000 times for a name that is not reserved, records it and
// deletes any old file with that name.
std::string SIM_Server::MakeReplyFile() {
  // Each thread seeds its own generator once from random_device, so threads never share generator
  // state.
  thread_local std::mt19937 digits(std::random_device{}());
  std::string folder = GetUserFolder(USERFOLDER_WEB_DEBUG);
  TryEnsureDirectoryExists(folder);
  std::lock_guard<std::mutex> lock(g_replyFilesMutex);
  std::string name;
  for (int attempt = 0; attempt < 2000; ++attempt) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "/tmp%d%d%d.html", static_cast<int>(digits() % 9),
                  static_cast<int>(digits() % 9), static_cast<int>(digits() % 9));
    name = folder + buffer;
    if (!g_replyFilesInUse.count(name)) break;
  }
  g_replyFilesInUse.insert(name);
  std::remove(name.c_str());
  return name;
}

void SIM_Server::ReleaseReplyFile(const std::string& file) {
  std::lock_guard<std::mutex> lock(g_replyFilesMutex);
  g_replyFilesInUse.erase(file);
}

// The temporary file is removed and released on success and on failure alike. The reply is logged
// only when both the download and the read succeed.
bool SIM_Server::RequestReply(const std::string& path, std::string& reply) {
  reply.clear();
  std::string file = MakeReplyFile();
  bool ok = GetLink().DownloadFile(path, file, true, ReplyKind::kSingle);
  if (ok) ok = ReadLocalFile(file, reply, ReplyCap(ReplyKind::kSingle));
  std::remove(file.c_str());
  ReleaseReplyFile(file);
  if (ok) LogReplyLines(reply);
  return ok;
}

// Fetches the answer straight into memory, with no temporary file. The path is logged through
// LoggedServerPath and cut to 1000 characters.
bool SIM_Server::RequestSignUpReply(const std::string& path, std::string& reply) {
  DebugLog(LoggedServerPath(path).substr(0, 1000));
  if (!GetLink().Fetch(path, reply, ReplyKind::kSingle)) return false;
  LogReplyLines(reply);
  return true;
}

// The local copy is replaced only when the download, the read, the list check and the atomic write
// all succeed; otherwise it is left as it was, and the script name (the path before '?') is
// logged.
bool SIM_Server::GetPlayerList(const std::string& path, const std::string& localFile) {
  const std::string script = path.substr(0, path.find('?'));
  std::string reply;
  const std::string file = MakeReplyFile();
  bool ok = GetLink().DownloadFile(WithSecret(path), file, true, ReplyKind::kList) &&
            ReadLocalFile(file, reply, ReplyCap(ReplyKind::kList));
  std::remove(file.c_str());
  ReleaseReplyFile(file);
  std::string why;
  if (ok && !IsListReply(reply, why)) {
    DebugLogF("IWARNING:  %.64s gave no list: %.200s", script.c_str(), why.c_str());
    ok = false;
  }
  if (ok && !WriteFileAtomic(localFile, reply)) {
    DebugLogF("IERROR:  Failed writing local web copy %.300s", localFile.c_str());
    ok = false;
  }
  if (!ok)
    DebugLogF("IWARNING:  %.64s not refreshed; %.300s kept as it was", script.c_str(), localFile.c_str());
  return ok;
}

// The body is a header of kTagBytes bytes holding the tag, followed by the file's bytes. A tag
// "abc" fills the first three header bytes, the rest stay zero, and a longer tag is cut. An
// unreadable or empty file fails.
bool SIM_Server::BuildUpload(const std::string& localFile, const std::string& tag, std::string& body) {
  std::string bytes;
  if (!ReadLocalFile(localFile, bytes, ReplyCap(ReplyKind::kBinary))) {
    DebugLogF("Failed to read local file %.300s", localFile.c_str());
    return false;
  }
  if (bytes.empty()) {
    DebugLogF("Failed to get local file size %.300s", localFile.c_str());
    return false;
  }
  body.assign(kTagBytes, '\0');
  body.replace(0, std::min(tag.size(), kTagBytes), tag.substr(0, kTagBytes));
  body += bytes;
  return true;
}

bool SIM_Server::UploadFile(const std::string& serverPath, const std::string& localFile,
                            const std::string& tag) {
  std::string body;
  if (!BuildUpload(localFile, tag, body)) return false;
  // Taken only when the server says so: a refusal (not this player's secret) is no upload.
  std::string reply;
  // A transport failure returns false before any reply is read or logged.
  if (!GetLink().CopyFileToServer(serverPath, body.data(), body.size(), &reply)) return false;
  LogReplyLines(reply);
  return ReplyTextIsTrue(reply);
}

// Keys are added as "&name=value" with only the value percent-encoded, right after the "?". For
// example, {"username","Ann"} on get_friends.php gives "server/get_friends.php?&username=Ann".
std::string SIM_Server::BuildQuery(const std::string& script,
                                   std::initializer_list<std::pair<const char*, std::string>> keys) {
  std::string path = "server/" + script + "?";
  for (const auto& key : keys) path += std::string("&") + key.first + "=" + PercentEncode(key.second);
  return path;
}

bool SIM_Server::UpdateProfile(const std::string& typedUser, const std::string& general,
                               const std::string& regiment, std::string& why) {
  std::string reply;
  // A name already held changes only with its secret. The name this machine signed up
  // with goes along too: a player from before secrets claims its name by it.
  std::string path = BuildQuery("updateprofile.php", {{"username", typedUser},
                                                      {"generalname", general},
                                                      {"regimentname", regiment},
                                                      {"signedup", UserName()}});
  // The secret is looked up for the typed name, not the stored one, so signing up under a new name
  // sends none.
  const std::string secret = SecretFor(typedUser);
  if (!secret.empty()) path += "&secret=" + secret;
  // Each failure fills `why` with a text for the player: unreachable, the server's own message, or
  // a fixed refusal text when the server gives none.
  if (!RequestSignUpReply(path, reply)) {
    why = "The game server could not be reached.";
    return false;
  }
  if (!ReplyTextIsTrue(reply)) {
    why = ReplyField(reply, "message");
    if (why.empty()) why = "The game server refused the change.";
    return false;
  }
  // A new name comes with its secret.
  return KeepIssuedSecret(typedUser, reply, why);
}

// Sends the raw metrics file with the player's secret. An unreadable or empty file fails before
// anything is sent.
bool SIM_Server::PostMetrics() {
  std::string bytes;
  const std::string file = SIM_Metrics::FilePath();
  if (!ReadLocalFile(file, bytes, ReplyCap(ReplyKind::kList)) || bytes.empty()) {
    DebugLogF("Failed to read local file %.300s", file.c_str());
    return false;
  }
  // Taken only when the server says so: refused totals are kept for the next post.
  std::string reply;
  if (!GetLink().CopyFileToServer(WithSecret("server/postmetrics.php?username=" + PercentEncode(UserName())),
                                  bytes.data(), bytes.size(), &reply))
    return false;
  LogReplyLines(reply);
  return ReplyTextIsTrue(reply);
}

bool SIM_Server::UploadChallenge(const std::string& recipient, const std::string& name,
                                 const std::string& description, int attackerSupplies, int defenderSupplies,
                                 int timeLimit, int escapeLimit, bool custom) {
  std::string reply;
  // First step of two: the server records the challenge's details and answers with its tag.
  if (!RequestReply(WithSecret(BuildQuery("postchallenge.php", {{"use", UserName()},
                                                                {"rec", recipient},
                                                                {"name", name},
                                                                {"desc", description},
                                                                {"at", IntText(attackerSupplies)},
                                                                {"def", IntText(defenderSupplies)},
                                                                {"time", IntText(timeLimit)},
                                                                {"esc", IntText(escapeLimit)},
                                                                {"custom", custom ? "1" : "0"}})),
                    reply))
    return false;
  std::string message = ReplyField(reply, "message");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // lastMessage_ is set before the checks, so a caller can show a refusal through LastMessage.
    lastMessage_ = message;
  }
  // An accepted answer names the new challenge; anything else is an error text, not a tag.
  if (!ReplyTextIsTrue(reply) || !IsPlainFileName(message, kTagBytes)) {
    DebugLogF("IWARNING:  challenge post refused: %.200s", message.c_str());
    return false;
  }
  return UploadFile(WithSecret("server/uploadchallenge.php?username=" + PercentEncode(UserName())),
                    GetUserFolder(USERFOLDER_CHALLENGE_TEMP) + "/chal.zip", message);
}

bool SIM_Server::UploadRegimentLogo(const std::string& badgeFile) {
  const std::string path =
      WithSecret("server/upload_regiment_logo.php?username=" + PercentEncode(UserName()));
  // The badge is tagged with the current user name.
  return UploadFile(path, badgeFile, UserName());
}

// Like the other direct downloads below, this sends no secret, and whatever arrives is written to
// the file without the list check.
bool SIM_Server::GetChallengeList(int topChallengeId, const std::string& localFile) {
  return GetLink().DownloadFile(
      BuildQuery("get_challenge_list.php",
                 {{"username", UserName()}, {"topchalid", IntText(topChallengeId)}}),
      localFile, true, ReplyKind::kList);
}

bool SIM_Server::GetUserProfile(const std::string& profileName) {
  return GetLink().DownloadFile(
      BuildQuery("getuserprofile.php", {{"username", UserName()}, {"profilename", profileName}}),
      GetUserFolder(USERFOLDER_WEB) + "/tempprofile.ini", true, ReplyKind::kList);
}

bool SIM_Server::DownloadChallenge(const std::string& challengeId, const std::string& localFile) {
  // The id becomes part of the download path, so it must be a plain name of at most 64 characters,
  // and a target file must be given.
  if (!IsPlainFileName(challengeId, 64) || localFile.empty()) {
    DebugLogF("IWARNING:  challenge id \"%.64s\" is not a plain name", challengeId.c_str());
    return false;
  }
  return GetLink().DownloadFile("server/challenges/" + PercentEncode(challengeId) + ".ztk", localFile, true,
                                ReplyKind::kBinary);
}

// Success means only that an answer arrived; its content is not checked.
bool SIM_Server::ChallengeBeaten(const std::string& challengeId) {
  std::string reply;
  return RequestReply(BuildQuery("challengebeaten.php", {{"use", UserName()}, {"ztkid", challengeId}}),
                      reply);
}

bool SIM_Server::ChallengeAccepted(const std::string& challengeId) {
  std::string reply;
  return RequestReply(BuildQuery("challengeaccepted.php", {{"use", UserName()}, {"ztkid", challengeId}}),
                      reply);
}

bool SIM_Server::RateChallenge(const std::string& challengeId, int enjoy, int difficulty,
                               const std::string& comment) {
  std::string reply;
  if (!RequestReply(WithSecret(BuildQuery("ratechallenge.php", {{"use", UserName()},
                                                                {"ztkid", challengeId},
                                                                {"enjoy", IntText(enjoy)},
                                                                {"diff", IntText(difficulty)},
                                                                {"comment", comment.substr(0, 256)}})),
                    reply))
    return false;
  if (ReplyTextIsTrue(reply)) return true;
  // The rating dialog shows why.
  std::lock_guard<std::mutex> lock(mutex_);
  lastMessage_ = ReplyField(reply, "message");
  return false;
}

bool SIM_Server::InviteFriend(const std::string& target, std::string& message) {
  std::string reply;
  if (!RequestReply(
          WithSecret(BuildQuery("invite_friend.php", {{"username", UserName()}, {"target", target}})),
          reply)) {
    message = "The game server could not be reached.";
    return false;
  }
  message = ReplyField(reply, "message");
  return ReplyTextIsTrue(reply);
}

bool SIM_Server::GetAchievements(const std::string& profile) {
  return GetLink().DownloadFile(
      BuildQuery("get_achievements.php", {{"username", UserName()}, {"profile", profile}}),
      GetUserFolder(USERFOLDER_WEB) + "/achievements_list.txt", true, ReplyKind::kList);
}

bool SIM_Server::GetDataChanges(const std::string& date) {
  return GetLink().DownloadFile(
      BuildQuery("get_data_changes.php", {{"username", UserName()}, {"date", date}}),
      GetUserFolder(USERFOLDER_WEB) + "/data_changes.txt", true, ReplyKind::kList);
}

bool SIM_Server::GetFriends() {
  return GetPlayerList(BuildQuery("get_friends.php", {{"username", UserName()}}),
                       GetUserFolder(USERFOLDER_WEB) + "/friends_list.txt");
}

bool SIM_Server::GetInvitesSent() {
  return GetPlayerList(BuildQuery("get_friendship_invites_sent.php", {{"username", UserName()}}),
                       GetUserFolder(USERFOLDER_WEB) + "/invites_sent.txt");
}

bool SIM_Server::GetInvitesReceived() {
  return GetPlayerList(BuildQuery("get_friendship_invites_recvd.php", {{"username", UserName()}}),
                       GetUserFolder(USERFOLDER_WEB) + "/invites_recvd.txt");
}

bool SIM_Server::GetChallengeDetails(const std::string& challengeId, const std::string& profileName) {
  return GetLink().DownloadFile(
      BuildQuery("getchallengedetails.php",
                 {{"username", UserName()}, {"ztkid", challengeId}, {"profilename", profileName}}),
      GetUserFolder(USERFOLDER_WEB) + "/challenge_details.txt", true, ReplyKind::kList);
}

// Shared by the four friendship actions below. `message` receives the server's message line, or a
// fixed text when the server cannot be reached.
bool SIM_Server::FriendAction(const char* script, const std::string& friendName, std::string& message) {
  std::string reply;
  if (!RequestReply(WithSecret(BuildQuery(script, {{"use", UserName()}, {"friend", friendName}})), reply)) {
    message = "The game server could not be reached.";
    return false;
  }
  message = ReplyField(reply, "message");
  return ReplyTextIsTrue(reply);
}

bool SIM_Server::AcceptFriendshipInvite(const std::string& friendName, std::string& message) {
  return FriendAction("accept_friendship_invite.php", friendName, message);
}
bool SIM_Server::RejectFriendshipInvite(const std::string& friendName, std::string& message) {
  return FriendAction("reject_friendship_invite.php", friendName, message);
}
bool SIM_Server::DeleteFriendshipInvite(const std::string& friendName, std::string& message) {
  return FriendAction("delete_friendship_invite.php", friendName, message);
}
bool SIM_Server::DeleteFriend(const std::string& friendName, std::string& message) {
  return FriendAction("delete_friend.php", friendName, message);
}

bool SIM_Server::AddAchievement(const std::string& achievement) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The achievement is recorded before the request, so AchievementsAdded lists it even when the
    // request fails.
    achievementsAdded_.push_back(achievement);
  }
  std::string reply;
  return RequestReply(
      WithSecret(BuildQuery("add_achievement.php", {{"username", UserName()}, {"achievement", achievement}})),
      reply);
}

std::vector<std::string> SIM_Server::AchievementsAdded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return achievementsAdded_;
}

// Goes through GetPlayerList, so the messages file is replaced only by a reply made of "#" lines.
bool SIM_Server::GetMessages(int topId, const std::string& localFile) {
  return GetPlayerList(BuildQuery("get_messages.php", {{"username", UserName()}, {"topid", IntText(topId)}}),
                       localFile);
}

bool SIM_Server::AddMessage(const std::string& target, const std::string& text, std::string& why) {
  std::string reply;
  if (!RequestReply(WithSecret(BuildQuery("add_message.php",
                                          {{"username", UserName()}, {"target", target}, {"message", text}})),
                    reply)) {
    why = "The game server could not be reached.";
    return false;
  }
  if (!ReplyTextIsTrue(reply)) {
    why = ReplyField(reply, "message");
    if (why.empty()) why = "The game server refused the message.";
    return false;
  }
  return true;
}

bool SIM_Server::DeleteMessage(int messageId) {
  std::string reply;
  // Only the server's yes counts: a refused deletion keeps the message here too.
  return RequestReply(WithSecret(BuildQuery("delete_message.php",
                                            {{"use", UserName()}, {"messageid", IntText(messageId)}})),
                      reply) &&
         ReplyTextIsTrue(reply);
}

bool SIM_Server::DeleteChallenge(const std::string& challengeId) {
  std::string reply;
  // Only the server's yes counts: a refusal must not remove the challenge locally.
  return RequestReply(WithSecret(BuildQuery("delete_challenge.php",
                                            {{"use", UserName()}, {"challengeid", challengeId}})),
                      reply) &&
         ReplyTextIsTrue(reply);
}

bool SIM_Server::GetRegimentBadge(const std::string& badgeUser, const std::string& localBadgeFile) {
  // The name becomes part of the download path, so it must be a plain name within kMaxUserName.
  if (!IsPlainFileName(badgeUser, kMaxUserName)) {
    DebugLogF("IWARNING:  badge user \"%.64s\" is not a plain name", badgeUser.c_str());
    return false;
  }
  std::string reply;
  // The server is asked first; the image is downloaded only after a "true" answer.
  if (!RequestReply(BuildQuery("get_regiment_badge.php", {{"use", UserName()}, {"badge_user", badgeUser}}),
                    reply) ||
      !ReplyTextIsTrue(reply))
    return false;
  return GetLink().DownloadFile("server/regiment_logos/" + PercentEncode(badgeUser) + ".jpg", localBadgeFile,
                                true, ReplyKind::kBinary);
}

std::string SIM_Server::CheckUpdate(float version) {
  char text[32];
  // "%f" gives six decimals; for example, 1.5f becomes "1.500000".
  std::snprintf(text, sizeof(text), "%f", version);
  std::string reply;
  if (!RequestReply(BuildQuery("check_update.php", {{"use", UserName()}, {"current_version", text}}), reply))
    return "error checking for update";
  // An answer without a message line gives "", which differs from the fixed text returned when the
  // server cannot be reached.
  return ReplyField(reply, "message");
}

// Every caller shares this one instance, along with its stored name, its secret and its mutexes.
SIM_Server& GetInternet() { return ProcessWide<SIM_Server>(); }
