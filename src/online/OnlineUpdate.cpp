/*
 * Runs the online refresh on a worker thread and hands its results to the caller of
 * ShowPatchFound. StartOnlineUpdateThread reads lst_chk.ini to learn whether today's data changes
 * were already fetched, creates a shared Result and starts OnlineUpdateThread. The worker fills
 * that Result step by step: data changes, achievements, profile, messages, friends, invites and
 * the update check. ShowPatchFound is called repeatedly; once the job is done it applies the
 * Result on its own thread, using the hooks set by SetChallengeRemover and SetAchievementsLoader.
 * SetUpdateClock replaces the real clock in TodayUtc.
 */
#include "online/OnlineUpdate.h"

#include <cstdio>
#include <ctime>

#include "app/SteamGlue.h"
#include "engine/Folders.h"
#include "engine/Log.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "engine/Spreadsheet.h"
#include "engine/Tokenizer.h"
#include "online/Messages.h"
#include "online/Server.h"
#include "online/ThreadManager.h"

namespace {
// A function-local static, so the clock exists before any call. It is empty unless SetUpdateClock
// set one, and then TodayUtc uses the system time.
std::function<UtcDate()>& Clock() {
  static std::function<UtcDate()> clock;
  return clock;
}
// Both hooks start null, and ShowPatchFound skips its step while a hook is null.
void (*g_challengeRemover)(const std::string&) = nullptr;
void (*g_achievementsLoader)() = nullptr;

std::string LastCheckPath() { return GetUserFolder(USERFOLDER_ROOT) + "/lst_chk.ini"; }

// These day, month and year keys under "config" are the ones ReadLastCheck reads back.
bool WriteLastCheck(const UtcDate& today) {
  SettingsFile ini;
  ini.SetSectionName("config");
  ini.SetValue("day", std::to_string(today.day));
  ini.SetValue("month", std::to_string(today.month));
  ini.SetValue("year", std::to_string(today.year));
  return ini.Save(LastCheckPath());
}
}  // namespace

// The thread manager is obtained first, so it is created no later than the state.
OnlineUpdateState& GetOnlineUpdateState() {
  GetThreadManager();
  return ProcessWide<OnlineUpdateState>();
}

// gmtime_r counts years from 1900 and months from 0, hence the +1900 and +1.
UtcDate TodayUtc() {
  if (Clock()) return Clock()();
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return UtcDate{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

void SetUpdateClock(std::function<UtcDate()> clock) { Clock() = std::move(clock); }
void SetChallengeRemover(void (*remover)(const std::string&)) { g_challengeRemover = remover; }
void SetAchievementsLoader(void (*loader)()) { g_achievementsLoader = loader; }

// Month and day are zero-padded and the year is not. For example, 7, 3, 5 gives "7-03-05", and the
// all-zero date of a first check gives "0-00-00".
std::string DataChangesDate(int year, int month, int day) {
  char text[48];
  std::snprintf(text, sizeof(text), "%d-%02d-%02d", year, month, day);
  return text;
}

// A missing file or key reads as 0 through the GetInt defaults. checkedToday is true only when all
// three parts equal today's UTC date.
void ReadLastCheck(OnlineUpdateState& state) {
  SettingsFile ini;
  ini.Load("config", LastCheckPath());
  state.lastDay = ini.GetInt("day", 0);
  state.lastMonth = ini.GetInt("month", 0);
  state.lastYear = ini.GetInt("year", 0);
  // A date outside the calendar is a damaged file: check again, from the beginning.
  if (state.lastDay < 0 || state.lastDay > 31 || state.lastMonth < 0 || state.lastMonth > 12 ||
      state.lastYear < 0 || state.lastYear > 9999)
    state.lastDay = state.lastMonth = state.lastYear = 0;
  UtcDate today = TodayUtc();
  state.checkedToday =
      state.lastDay == today.day && state.lastMonth == today.month && state.lastYear == today.year;
}

// The first token of each line is skipped, and the next two give the kind and its value. Unknown
// kinds are ignored and not counted. The return value counts the changes applied.
int ApplyDataChangesFile(const std::string& file, std::vector<std::string>& removedChallenges) {
  int applied = 0;
  for (const std::string& line : LoadSpreadsheet(file)) {
    Tokenizer tokens(line, ',');
    tokens.Next();
    std::string kind = tokens.NextString();
    std::string value = tokens.NextString();
    if (kind == "newlogo") {
      std::string name = "ztk_badge_" + value + ".jpg";
      // The value must be a plain name on its own, and the built file name must be plain too,
      // before anything is removed.
      if (!IsPlainFileName(value, SIM_Server::kMaxUserName) || !IsPlainFileName(name)) {
        DebugLogF("Data change newlogo \"%.64s\" is not a plain name; skipped", value.c_str());
        continue;
      }
      // A failed remove, such as for a file that was never cached, is not checked and still counts
      // as applied.
      std::remove((GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/" + name).c_str());
      ++applied;
    } else if (kind == "challenge_delete") {
      if (!IsPlainFileName(value, 64)) {
        DebugLogF("Data change challenge_delete \"%.64s\" is not a plain id; skipped", value.c_str());
        continue;
      }
      // The ids are only collected here. ShowPatchFound passes them to the challenge remover.
      removedChallenges.push_back(value);
      ++applied;
    }
  }
  return applied;
}

void OnlineUpdateThread(const SIM_WorkerJob& job, OnlineUpdateState::Result& result, bool checkedToday,
                        const std::string& date, bool steamRunning) {
  SIM_Server& server = GetInternet();
  std::string user = server.UserName();
  // A player signed up before the server gave secrets claims its name's secret first.
  server.ClaimSecretIfNeeded();
  if (!checkedToday) {
    job.SetStep("PLEASEWAIT_DAILYXP");
    // Cancellation is checked after the fetch, so a cancelled job neither applies the file nor
    // records the day.
    if (server.GetDataChanges(date) && !job.Cancelled()) {
      ApplyDataChangesFile(GetUserFolder(USERFOLDER_WEB) + "/data_changes.txt", result.removedChallenges);
      result.dataChangesApplied = true;
      // Only a day whose changes arrived counts as checked: a failed fetch tries again.
      WriteLastCheck(TodayUtc());
    }
  }
  // Cancellation is checked only between groups of steps; the steps inside a group all run.
  if (job.Cancelled()) return;
  job.SetStep("PLEASEWAIT_POPACH");
  result.achievementsFetched = server.GetAchievements(user);
  job.SetStep("PLEASEWAIT_GETUSERPROF");
  if (server.GetUserProfile(user)) {
    job.SetStep("PLEASEWAIT_REFRESHPROF");
    result.profileFetched =
        ReadProfileAnswer(GetUserFolder(USERFOLDER_WEB) + "/tempprofile.ini", result.profile);
  }
  if (job.Cancelled()) return;
  job.SetStep("PLEASEWAIT_UPDATEMESS");
  // The job is passed in so that Refresh can notice a cancellation and leave the cache untouched.
  result.messagesRefreshed = GetMessageDatabase().Refresh(&job);
  job.SetStep("PLEASEWAIT_GETFRIENDS");
  result.friendsFetched = server.GetFriends();
  job.SetStep("PLEASEWAIT_GETINVITES");
  // The two invite answers are not recorded in the Result.
  server.GetInvitesSent();
  job.SetStep("PLEASEWAIT_GETINVITESRECVD");
  server.GetInvitesReceived();
  // The Steam client keeps the game up to date itself: the server is not asked then.
  if (!checkedToday && !steamRunning && !job.Cancelled()) {
    job.SetStep("PLEASEWAIT_CHECKINGUPDATES");
    result.updateAnswer = server.CheckUpdate(SIM_Server::kGameVersion);
  }
}

// Does nothing without a user name file or while a job is held. The values the worker needs are
// copied into the lambda, so the worker never reads the state; the Result is shared by the worker
// and the state.
void StartOnlineUpdateThread() {
  if (!UserNameFileExists()) return;
  OnlineUpdateState& state = GetOnlineUpdateState();
  if (state.job) return;
  ReadLastCheck(state);
  const bool steamRunning = GetSteamData().IsRunning();
  const bool checkedToday = state.checkedToday;
  const std::string date = DataChangesDate(state.lastYear, state.lastMonth, state.lastDay);
  auto result = std::make_shared<OnlineUpdateState::Result>();
  state.result = result;
  state.job = GetThreadManager().StartThread(
      [result, checkedToday, date, steamRunning](SIM_WorkerJob& job) {
        OnlineUpdateThread(job, *result, checkedToday, date, steamRunning);
      },
      "OnlineUpdateThread");
}

void ShowPatchFound() {
  // When no state is available there is nothing to show.
  OnlineUpdateState* state = ProcessWideIfAlive<OnlineUpdateState>();
  if (!state || !state->job) return;
  // A cancelled job's partial Result is dropped without applying any of it.
  if (state->job->Cancelled()) {
    state->job.reset();
    state->result.reset();
    return;
  }
  if (!state->job->Done()) return;
  // The job is stopped and released before the Result is applied, so later calls return early.
  GetThreadManager().Stop(state->job);
  state->job.reset();
  std::shared_ptr<OnlineUpdateState::Result> result = std::move(state->result);
  if (!result) return;
  if (g_challengeRemover)
    for (const std::string& id : result->removedChallenges) g_challengeRemover(id);
  if (result->profileFetched) GetPlayerProfile().Apply(result->profile);
  if (result->achievementsFetched && g_achievementsLoader) g_achievementsLoader();
  // updateAnswer stays empty when the update check was skipped, so no offer is found then.
  if (result->updateAnswer.find(".exe") != std::string::npos) {
    // Downloaded programs are never run: the offer is only noted.
    state->patchOffered = true;
    // The name is kept to at most 200 characters, which matches the %.200s in the log line below.
    state->patchName = result->updateAnswer.substr(0, 200);
    DebugLogF("The server offers the patch \"%.200s\"; patches are not downloaded or run by this build",
              state->patchName.c_str());
  }
}
