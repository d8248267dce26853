// The daily update, data changes, metrics, messages and the profile records.
#include <memory>
#include <utility>
#include <vector>

#include "app/SteamGlue.h"
#include "browser/ChallengeList.h"
#include "engine/Singletons.h"
#include "online/Messages.h"
#include "online/Metrics.h"
#include "online/OnlineFixture.h"
#include "online/OnlineUpdate.h"
#include "online/PlayerProfile.h"
#include "support/SteamFileBackend.h"

using namespace zt_test;

namespace {

// Counts occurrences of "/server/" plus the script name in the log, stepping one character past
// each match. The whole name with ".php" is searched, so "get_friends.php" does not also count the
// get_friendship_invites_*.php requests. For example, a log holding two get_friends.php lines
// gives 2.
int CountRequests(const std::string& log, const std::string& script) {
  int n = 0;
  for (size_t at = 0; (at = log.find("/server/" + script, at)) != std::string::npos; ++at) ++n;
  return n;
}

// Every test here runs the update as the seeded player "recruit", so each request carries a user
// name. The update's idea of "today" is pinned to 2031-04-07.
class UpdateTest : public OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    // All DayTable cases are measured against this fixed day, such as "yesterday" = 2031-04-06.
    // TearDown clears the clock again so later tests see the real date.
    SetUpdateClock([] { return UtcDate{2031, 4, 7}; });
    SignInAsSeeded(server, "recruit");
  }
  void TearDown() override {
    // The clock is reset before the base TearDown joins the workers and stops the server.
    SetUpdateClock(nullptr);
    OnlineTest::TearDown();
  }
  // Runs the worker body on this thread as StartOnlineUpdateThread would.
  OnlineUpdateState::Result RunUpdate() {
    // Builds the same inputs the thread start would: the last-check date read from lst_chk.ini and
    // whether that date is today. It then runs the worker body synchronously, so the test can
    // inspect the result directly without joining a thread.
    OnlineUpdateState state;
    ReadLastCheck(state);
    OnlineUpdateState::Result result;
    SIM_WorkerJob job;
    OnlineUpdateThread(job, result, state.checkedToday,
                       DataChangesDate(state.lastYear, state.lastMonth, state.lastDay), false);
    return result;
  }
  std::string LastCheck() { return GetUserFolder(USERFOLDER_ROOT) + "/lst_chk.ini"; }
};

// Each case starts from a known lst_chk.ini, or from none, with a cleared server log. It then
// checks three things: the date sent to get_data_changes.php, whether check_update.php was asked,
// and whether the file was rewritten to today.
TEST_F(UpdateTest, DayTable) {
  struct Case {
    const char* what;
    // A null entry means the file is removed and not rewritten, so ReadAll gives "" for "before".
    const char* lastCheck;  // lst_chk.ini before, null for none
    const char* dataChangesMode;
    const char* sentDate;  // null: no data-changes request
    bool updateCheck;
    bool lastCheckWritten;
  } cases[] = {
      {"first run", nullptr, "", "0-00-00", true, true},
      {"yesterday", "[config]\nday = 6\nmonth = 4\nyear = 2031\n", "", "2031-04-06", true, true},
      {"same day", "[config]\nday = 7\nmonth = 4\nyear = 2031\n", "", nullptr, false, false},
      {"changes not fetched", "[config]\nday = 1\nmonth = 12\nyear = 2030\n", "html500", "2030-12-01", true,
       false},
      {"damaged file", "[config]\nday = 99\nmonth = -4\nyear = 2031\n", "", "0-00-00", true, true},
  };
  // Example "changes not fetched": the date 2030-12-01 is still sent, but the server answers with
  // an error. The file stays as it was, so the next start asks again from the same day. "damaged
  // file" (day 99, month -4) is treated like no file and sends 0-00-00.
  for (const Case& c : cases) {
    // std::remove fails quietly when there is no file, which is the intended start for the null
    // case.
    std::remove(LastCheck().c_str());
    if (c.lastCheck) WriteAll(LastCheck(), c.lastCheck);
    const std::string before = ReadAll(LastCheck());
    server.Clear();
    // An empty mode lets the local server answer normally. "html500" makes this one script fail.
    server.SetMode("get_data_changes.php", c.dataChangesMode);
    RunUpdate();
    std::string log = server.Log();
    // A log line holds the script, a tab, then the query. This checks the exact user name and date
    // sent.
    if (c.sentDate)
      EXPECT_NE(log.find("get_data_changes.php\t&username=recruit&date=" + std::string(c.sentDate)),
                std::string::npos)
          << c.what;
    else
      EXPECT_EQ(CountRequests(log, "get_data_changes.php"), 0) << c.what;
    // The update check comes only when the day changed: the "same day" case sends none.
    EXPECT_EQ(CountRequests(log, "check_update.php"), c.updateCheck ? 1 : 0) << c.what;
    // Every start refreshes the rest.
    for (const char* script :
         {"get_achievements.php", "getuserprofile.php", "get_messages.php", "get_friends.php",
          "get_friendship_invites_sent.php", "get_friendship_invites_recvd.php"})
      EXPECT_EQ(CountRequests(log, script), 1) << c.what << " " << script;
    // A rewritten file always names today, followed by a trailing blank line.
    if (c.lastCheckWritten)
      EXPECT_EQ(ReadAll(LastCheck()), "[config]\nday = 7\nmonth = 4\nyear = 2031\n\n") << c.what;
    else
      EXPECT_EQ(ReadAll(LastCheck()), before) << c.what;
  }
}

// A player signed up before the server gave secrets (none on the server, no secret file
// here) keeps its name: its game's first update claims the secret, the profile as it was,
// before it reads the player's own messages and friends, which it then brings. Another
// game whose user-name file names that player gets no secret, acts in nothing and reads
// nothing of theirs.
TEST_F(UpdateTest, APlayerFromBeforeSecretsKeepsItsNameAndNoOtherGameTakesIt) {
  // The player, a message to them and a friendship are put straight into the server's tables. So
  // no sign-up by this game ever made them.
  server.Sql(
      "INSERT INTO users (name, general, regiment, rank, xp) VALUES ('veteran', 'Old General',"
      " 'Old Guard', 4, 900)");
  server.Sql(
      "INSERT INTO messages (sender, target, date, text) VALUES ('ironhide', 'veteran', '2030-1-1',"
      " 'Welcome back')");
  server.Sql("INSERT INTO friends VALUES ('veteran', 'ironhide')");
  // Reads the profile under an unrelated user name. That makes the read independent of whatever
  // this game holds, so it can be compared before and after.
  auto profileOnServer = [this] {
    return server.Control("/server/getuserprofile.php?&username=x&profilename=veteran");
  };
  const std::string before = profileOnServer();
  // With no secret file and a fresh server object, neither disk nor memory holds a secret. Only
  // the user-name file names veteran.
  std::remove(SignUpSecretPath().c_str());
  ReplaceProcessWide<SIM_Server>(std::make_unique<SIM_Server>());
  GetInternet().WriteStoredUserName("veteran");
  ASSERT_FALSE(GetInternet().HoldsSecret());
  server.Clear();
  // The first request of the update must be the claim, updateprofile.php with signedup=veteran.
  // Only after it come the reads that need the secret.
  OnlineUpdateState::Result result = RunUpdate();
  EXPECT_TRUE(GetInternet().HoldsSecret());
  EXPECT_EQ(server.Log().substr(0, server.Log().find('\n')),
            "GET\t/server/updateprofile.php\t&username=veteran&signedup=veteran\t");
  // The claim must not overwrite the general, regiment, rank or xp seeded above.
  EXPECT_EQ(profileOnServer(), before) << "the claim keeps the profile";
  ASSERT_TRUE(result.profileFetched);
  EXPECT_EQ(result.profile.generalName, "Old General");
  EXPECT_TRUE(result.messagesRefreshed);
  ASSERT_EQ(GetMessageDatabase().Messages().size(), 1u);
  EXPECT_EQ(GetMessageDatabase().Messages()[0].text, "Welcome back");
  EXPECT_TRUE(result.friendsFetched);
  EXPECT_EQ(ReadAll(Web("friends_list.txt")), "#,ironhide,\n");
  std::string why;
  // With the claimed secret held, a write action in veteran's name is now accepted.
  EXPECT_TRUE(GetInternet().AddMessage("ironhide", "Back again", why)) << why;
  // The next update asks no more.
  server.Clear();
  RunUpdate();
  EXPECT_EQ(CountRequests(server.Log(), "updateprofile.php"), 0);

  // Another machine, its user-name file naming veteran (and, here, the same copies held).
  std::remove(SignUpSecretPath().c_str());
  ReplaceProcessWide<SIM_Server>(std::make_unique<SIM_Server>());
  const std::string heldMessages = ReadAll(GetMessageDatabase().FilePath());
  ASSERT_NE(heldMessages.find("Welcome back"), std::string::npos);
  WriteAll(Web("friends_list.txt"), "#,held,\n");
  server.Clear();
  // This game asks for messages but is refused. The refusal must leave the held message file and
  // friends file unchanged.
  result = RunUpdate();
  EXPECT_NE(CountRequests(server.Log(), "get_messages.php"), 0) << "asked, and refused";
  EXPECT_FALSE(result.messagesRefreshed);
  EXPECT_FALSE(result.friendsFetched);
  EXPECT_EQ(ReadAll(GetMessageDatabase().FilePath()), heldMessages);
  EXPECT_EQ(ReadAll(Web("friends_list.txt")), "#,held,\n");
  // The server gave veteran's secret only once, so this game gets none and writes no secret file.
  EXPECT_FALSE(GetInternet().HoldsSecret());
  EXPECT_FALSE(FileExists(SignUpSecretPath()));
  EXPECT_FALSE(GetInternet().AddMessage("ironhide", "Not me", why));
  EXPECT_EQ(why, "This game is not signed up as veteran.");
  // A profile update under the already claimed name is refused and the server profile stays as
  // seeded.
  EXPECT_FALSE(GetInternet().UpdateProfile("veteran", "Evil", "Evil", why));
  EXPECT_EQ(why, "The player name veteran is taken. Please choose another.");
  EXPECT_EQ(profileOnServer(), before);
}

// The worker fills only the result. The process-wide profile keeps its "notset" placeholder until
// the GUI thread applies the result.
TEST_F(UpdateTest, ResultsReachTheProfileOnlyOnTheGuiThreadsTurn) {
  OnlineUpdateState::Result result = RunUpdate();
  ASSERT_TRUE(result.profileFetched);
  EXPECT_EQ(result.profile.generalName, "Anna Kovacs");
  EXPECT_EQ(result.profile.rank, 2);
  EXPECT_EQ(GetPlayerProfile().GetGeneralName(), "notset");  // untouched by the worker
  EXPECT_TRUE(result.messagesRefreshed);
  EXPECT_EQ(GetMessageDatabase().Messages().size(), 4u);
  // The seeded server answers the update check with "none", so no patch follows.
  EXPECT_EQ(result.updateAnswer, "none");
}

// This time the update runs on the worker thread. ShowPatchFound, called from the menu draw, is
// what takes the joined results into the profile.
TEST_F(UpdateTest, StartedUpdateIsTakenByTheMenuDraw) {
  StartOnlineUpdateThread();
  ASSERT_TRUE(GetThreadManager().Busy());
  GetThreadManager().JoinAll();
  ShowPatchFound();
  // After ShowPatchFound the finished job no longer counts as busy.
  EXPECT_FALSE(GetThreadManager().Busy());
  EXPECT_EQ(GetPlayerProfile().GetRegimentName(), "7th Iron Lancers");
  EXPECT_FALSE(GetOnlineUpdateState().patchOffered);
}

// With the Steam client running the server is never asked for an update, at start-up
// as in the daily check; everything else is still refreshed.
TEST_F(UpdateTest, NoUpdateCheckIsSentWhileSteamRuns) {
  // A file-backed backend under the test's user folder lets "running" be true without a real
  // client.
  SteamData& steam =
      InstallSteamData(std::make_unique<platform::SteamFileBackend>(zt_test::UserDir() + "/cloud", 480));
  steam.Init();
  ASSERT_TRUE(steam.IsRunning());
  server.Clear();
  StartOnlineUpdateThread();
  GetThreadManager().JoinAll();
  ShowPatchFound();
  const std::string log = server.Log();
  // Only the update check is skipped. The data changes and friends requests still come once each.
  EXPECT_EQ(CountRequests(log, "check_update.php"), 0);
  EXPECT_EQ(CountRequests(log, "get_data_changes.php"), 1) << "the daily changes still come";
  EXPECT_EQ(CountRequests(log, "get_friends.php"), 1);
  EXPECT_FALSE(GetOnlineUpdateState().patchOffered);
  // Shut down so the running backend does not leak into later tests.
  steam.Shutdown();
}

// The Online tab's table points into the challenge list: a challenge the server deleted
// leaves the list on the GUI thread, when the main menu's draw takes the results, never
// on the worker while the table may be drawing.
TEST_F(UpdateTest, DeletedChallengesLeaveTheListOnTheGuiThread) {
  // Two challenges are held before the update runs. The pointer taken here stands in for the row
  // the Online tab's table draws from.
  SIM_ChallengeDatabase& db = GetChallengeDatabase();
  std::vector<std::unique_ptr<SIM_ChallengeInfo>> list;
  for (const char* id : {"ztk_4711", "ztk_4712"}) {
    list.push_back(std::make_unique<SIM_ChallengeInfo>());
    list.back()->ztkid = id;
    list.back()->name = id;
  }
  db.Adopt(std::move(list));
  const SIM_ChallengeInfo* shown = db.challenges.front().get();  // as the tab's table holds it
  // Two deletion rows dated today. The second names its id with a path part in front.
  server.Sql("INSERT INTO changes VALUES ('2031-04-07', 'challenge_delete', 'ztk_4711')");
  server.Sql("INSERT INTO changes VALUES ('2031-04-07', 'challenge_delete', '../ztk_4712')");
  StartOnlineUpdateThread();
  ASSERT_TRUE(GetThreadManager().Busy());
  GetThreadManager().JoinAll();
  // After the worker ends, the list must still hold the same objects, because a table drawing at
  // that time would point into them.
  ASSERT_EQ(db.challenges.size(), 2u) << "the worker changed the list under the table";
  EXPECT_EQ(db.challenges.front().get(), shown);
  // ShowPatchFound applies the deletions on this thread. Only ztk_4711 goes, because "../ztk_4712"
  // is not a plain id and names nothing in the list.
  ShowPatchFound();
  ASSERT_EQ(db.challenges.size(), 1u) << "the menu's draw takes the deleted challenge out";
  EXPECT_EQ(db.challenges.front()->ztkid, "ztk_4712") << "an id that is no plain name is skipped";
  // The changed list is written back to db.path at once.
  EXPECT_EQ(ReadAll(db.path).find("ztk_4711"), std::string::npos) << "and the list is saved";
}

// Every script stalls, and the long total timeout keeps the worker waiting. That way the cancel
// lands while the job is still running.
TEST_F(UpdateTest, CancelledUpdateDropsItsResults) {
  server.SetMode("*", "stall");
  GetLink().Options().totalTimeoutMs = 30000;
  StartOnlineUpdateThread();
  ASSERT_TRUE(GetThreadManager().Busy());
  // CancelCurrent makes Busy false at once, before the thread is joined.
  GetThreadManager().CancelCurrent();
  EXPECT_FALSE(GetThreadManager().Busy());
  GetThreadManager().JoinAll();
  // The cancelled job's results are dropped: no profile is applied and no lst_chk.ini is written,
  // so the next start checks again.
  ShowPatchFound();
  EXPECT_EQ(GetPlayerProfile().GetGeneralName(), "notset");
  EXPECT_FALSE(FileExists(LastCheck()));
}

// Each "newlogo" row deletes the cached badge ztk_badge_<name>.jpg. Of the five lines, only the
// ironhide row counts: the names with "../" or "/" are refused, and the unknown kind and the line
// without fields are skipped, so the return is 1.
TEST_F(OnlineTest, DataChangesStayInsideTheBadgeFolder) {
  const std::string badges = GetUserFolder(USERFOLDER_BADGE_DATABASE);
  EnsureDirectoryExists(badges + "/ztk_badge_..");
  WriteAll(badges + "/ztk_badge_../x.jpg", "keep");
  WriteAll(badges + "/../x.jpg", "keep");
  WriteAll(badges + "/ztk_badge_ironhide.jpg", "old");
  WriteAll(Web("data_changes.txt"),
           "#,newlogo,../x,\n#,newlogo,/x,\n#,newlogo,ironhide,\n#,other,1,\nnot a row\n");
  std::vector<std::string> removed;
  // No challenge deletions are among these rows, so nothing is added to removed.
  EXPECT_EQ(ApplyDataChangesFile(Web("data_changes.txt"), removed), 1);
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(ReadAll(badges + "/ztk_badge_../x.jpg"), "keep");
  EXPECT_EQ(ReadAll(badges + "/../x.jpg"), "keep");
  EXPECT_FALSE(FileExists(badges + "/ztk_badge_ironhide.jpg"));
}

// AddSample keeps a sum and a "_count" entry: 10 + 5.5 gives Lancer = 15.5 and Lancer_count = 2.
// Value finds "bad=key [x]" by its raw name even though the key is stored with '=', '[' and ']'
// turned into '_'.
TEST_F(OnlineTest, MetricsTotals) {
  SIM_Metrics& m = GetMetrics();
  m.AddSample("Lancer", 10.0f);
  m.AddSample("Lancer", 5.5f);
  m.AddValue("Lance", 1.0f);  // a prefix is its own entry
  m.AddValue("bad=key [x]", 1.0f);
  EXPECT_FLOAT_EQ(m.Value("Lancer_count"), 2.0f);
  EXPECT_FLOAT_EQ(m.Value("Lancer"), 15.5f);
  EXPECT_FLOAT_EQ(m.Value("Lance"), 1.0f);
  EXPECT_FLOAT_EQ(m.Value("bad=key [x]"), 1.0f);
  // Index 3 is the fourth entry in order of first appearance, after the two Lancer entries and
  // Lance.
  EXPECT_EQ(m.Entries()[3].first, "bad_key _x_");  // a safe ini key
  MetricsBattleFacts facts;
  facts.scenarioName = "Hill";
  facts.difficulty = 1;
  facts.victory = true;
  facts.screenWidth = 1280;
  facts.screenHeight = 800;
  facts.averageFrameMs = 0.0;  // nothing timed: no rate, no division by zero
  facts.defendingAiMode = 2;
  // The first battle, difficulty 1, attacking, won, is counted as Hill_attacker_medium_victory.
  // The second, difficulty 7, defending, lost, as Hill_defender_defeat, with no difficulty word.
  m.RecordBattle(facts);
  facts.difficulty = 7;
  facts.victory = false;
  facts.playerDefends = true;
  facts.averageFrameMs = 20.0;
  m.RecordBattle(facts);
  EXPECT_FLOAT_EQ(m.Value("Hill_attacker_medium_victory"), 1.0f);
  EXPECT_FLOAT_EQ(m.Value("Hill_defender_defeat"), 1.0f);
  EXPECT_FLOAT_EQ(m.Value("_screenres_1280x800"), 2.0f);
  // Both battles count as fps data, but only the second adds a rate: 1000 / 20 ms = 50. The 0 ms
  // battle adds none.
  EXPECT_FLOAT_EQ(m.Value("_fps_data_count"), 2.0f);
  EXPECT_FLOAT_EQ(m.Value("_fps"), 50.0f);
  EXPECT_FLOAT_EQ(m.Value("_ai_allunits"), 2.0f);
  // Saved when the totals go (at exit) and read back the same, in order of first appearance.
  auto entries = m.Entries();
  // Dropping the singleton saves metr.ini. The next GetMetrics reads it back into a new object
  // with the same entries in the same order.
  ReplaceProcessWide<SIM_Metrics>(nullptr);
  EXPECT_EQ(GetMetrics().Entries(), entries);
}

// The local file and the in-memory totals may only go once the server has accepted the post. Both
// failure modes must leave them as they were.
TEST_F(OnlineTest, MetricsPostEmptiesOnlyOnSuccess) {
  SignInAsSeeded(server, "recruit");
  SIM_Metrics& m = GetMetrics();
  m.AddValue("_windowed", 1.0f);
  server.SetMode("postmetrics.php", "html500");
  EXPECT_FALSE(m.Post());
  EXPECT_TRUE(FileExists(SIM_Metrics::FilePath()));
  EXPECT_FLOAT_EQ(m.Value("_windowed"), 1.0f);
  // A server that takes the bytes but refuses them (another player's name) posted nothing.
  server.SetMode("postmetrics.php", "refuse");
  EXPECT_FALSE(m.Post());
  EXPECT_TRUE(FileExists(SIM_Metrics::FilePath()));
  EXPECT_FLOAT_EQ(m.Value("_windowed"), 1.0f);
  server.SetMode("postmetrics.php", "");
  server.Clear();
  // Only a success deletes metr.ini and empties the entries.
  EXPECT_TRUE(m.Post());
  EXPECT_FALSE(FileExists(SIM_Metrics::FilePath()));
  EXPECT_TRUE(m.Entries().empty());
  // The body is metr.ini as written.
  std::string hex;
  // The expected body is metr.ini's text as two lowercase hex digits per byte. A buffer of 3 holds
  // two digits and the terminator.
  for (unsigned char c : std::string("[metrics]\n_windowed = 1.0000\n\n")) {
    char b[3];
    std::snprintf(b, sizeof(b), "%02x", c);
    hex += b;
  }
  // LastRequest is the log's last line: method, path, parameters and hex body, separated by tabs.
  EXPECT_EQ(LastRequest(), "POST\t/server/postmetrics.php\tusername=recruit&secret=" +
                               server.SeedSecret("recruit") + "\t" + hex);
}

// The first refresh with an empty cache asks from topid -1 and gets the four seeded messages.
TEST_F(OnlineTest, MessagesRefreshKeepsTheCacheWhenTheServerFails) {
  SignInAsSeeded(server, "recruit");
  SIM_OnlineMessageDatabase& db = GetMessageDatabase();
  ASSERT_TRUE(db.Refresh());
  EXPECT_NE(server.Log().find("&username=recruit&topid=-1"), std::string::npos);  // empty list: -1
  ASSERT_EQ(db.Messages().size(), 4u);
  const std::string cached = ReadAll(db.FilePath());
  // A refusal is no list either: it brings nothing and takes nothing away.
  for (const char* mode : {"truncated", "html500", "reset", "garbage", "refuse"}) {
    server.SetMode("get_messages.php", mode);
    EXPECT_FALSE(db.Refresh()) << mode;
    EXPECT_EQ(ReadAll(db.FilePath()), cached) << mode;
    EXPECT_EQ(db.Messages().size(), 4u) << mode;
  }
  server.SetMode("get_messages.php", "");
  server.Clear();
  ASSERT_TRUE(db.Refresh());
  // With messages held the request no longer says -1. Asking again does not duplicate the four.
  EXPECT_NE(server.Log().find("&topid=4"), std::string::npos);
  EXPECT_EQ(db.Messages().size(), 4u);
}

// Records read "##,id,sender,date,quoted text". Only the first and last survive. A non-numeric,
// negative or too large id is dropped, and so is an empty or path-like sender.
TEST_F(OnlineTest, MessageRecordsEdgeCases) {
  SIM_OnlineMessageDatabase& db = GetMessageDatabase();
  WriteAll(db.FilePath(),
           "##,5,ironhide,2031-4-7,\"commas, survive, here\"\n"
           "##,abc,tankgirl,d,\"bad id\"\n"
           "##,-3,tankgirl,d,\"negative id\"\n"
           "##,6,,d,\"no sender\"\n"
           "##,7,../x,d,\"path sender\"\n"
           "##,99999999999,tankgirl,d,\"huge id\"\n"
           "##,5,sgt_rook,2031-4-7,\"same id\"\n");
  db.Load();
  auto messages = db.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "commas, survive, here");
  // Bad records are logged by their number counted from 1, so the "abc" line is record 2.
  EXPECT_NE(DebugText().find("Bad message record 2"), std::string::npos);
  // A deletion writes the list back; the texts read back the same.
  SignInAsSeeded(server, "recruit");
  // No message 4 is held, yet the call succeeds and writes the list back. Reloading then shows
  // that quoting keeps the commas in the text.
  ASSERT_TRUE(db.DeleteMessage(4));
  db.Clear();
  db.Load();
  ASSERT_EQ(db.Messages().size(), 2u);
  EXPECT_EQ(db.Messages()[0].text, "commas, survive, here");
  // Deleting an id held twice removes both.
  ASSERT_TRUE(db.DeleteMessage(5));
  EXPECT_TRUE(db.Messages().empty());
  EXPECT_EQ(LastRequest(), "GET\t/server/delete_message.php\t&use=recruit&messageid=5&secret=" +
                               server.SeedSecret("recruit") + "\t");

  // Row text up to 71 characters is shown whole. At 72, the first 71 are kept and "..." is added.
  OnlineMessage row;
  row.text = std::string(71, 'a');
  EXPECT_EQ(MessageRowText(row), row.text);
  row.text = std::string(72, 'a');
  EXPECT_EQ(MessageRowText(row), std::string(71, 'a') + "...");
  row.sender = std::string(40, 's');
  // A long sender is cut to 32 characters in the row.
  EXPECT_EQ(MessageRowSender(row).size(), 32u);
}

// Ranks 0 to 8 have names. Anything outside that range reads as an empty name.
TEST_F(OnlineTest, ProfileRanksAndBadges) {
  SIM_PlayerProfile& p = GetPlayerProfile();
  EXPECT_EQ(p.GetGeneralName(), "notset");
  EXPECT_FALSE(p.GetRankName(0).empty());
  EXPECT_FALSE(p.GetRankName(8).empty());
  EXPECT_EQ(p.GetRankName(9), "");
  EXPECT_EQ(p.GetRankName(-1), "");
  // A missing answer is logged and reads nothing (no fatal end).
  ProfileAnswer answer;
  // No tempprofile.ini exists yet, so the read fails and the profile keeps its placeholder name.
  EXPECT_FALSE(ReadProfileAnswer(Web("tempprofile.ini"), answer));
  EXPECT_EQ(p.GetUserName(), "notset");

  RegimentBadge layer;
  ParseBadgeLayer(layer, "badge_bg_shield.dds,0.5,-0.25,255,0,0", 0);
  EXPECT_EQ(layer.texture, "badge_bg_shield.dds");
  EXPECT_FLOAT_EQ(layer.scale, 0.5f);
  EXPECT_FLOAT_EQ(layer.offset, -0.25f);
  EXPECT_EQ(layer.red, 255);
  EXPECT_EQ(layer.alpha, 0);  // a missing field reads 0
  // An image name with a path is refused and the texture is left empty. The huge scale reads 1.0.
  // Red 999 reads 255 and green -5 reads 0, so colours stay in 0..255.
  ParseBadgeLayer(layer, "../../secret.dds,1e30,nan,999,-5,3,4", 0);
  EXPECT_EQ(layer.texture, "");
  EXPECT_FLOAT_EQ(layer.scale, 1.0f);
  EXPECT_EQ(layer.red, 255);
  EXPECT_EQ(layer.green, 0);
  // Index 0 is the background layer, so a crest image is refused there.
  ParseBadgeLayer(layer, "badge_crest_eagle.dds,1,0,1,1,1,1", 0);  // a crest is not a background
  EXPECT_EQ(layer.texture, "");
  for (int kind = 0; kind < 3; ++kind) EXPECT_GE(BadgeLayerImages(kind).size(), 6u);

  // A rank too large for an int and a negative xp must not pass through: the rank has no name and
  // xp reads 0.
  WriteAll(Web("tempprofile.ini"),
           "[profile]\nusername = ironhide\ngeneral_name = V\nrank = 99999999999\nxp = -5\n");
  ASSERT_TRUE(ReadProfileAnswer(Web("tempprofile.ini"), answer));
  p.Apply(answer);
  EXPECT_EQ(p.GetUserName(), "ironhide");
  EXPECT_EQ(p.GetRankName(p.GetRank()), "");
  EXPECT_EQ(p.GetXp(), 0);
}

// Collects NextName(2) results until the first name comes back. That gives one full cycle, which
// must then repeat in the same order and hold 16 names.
TEST_F(OnlineTest, NameListsRepeatTheirShuffledOrder) {
  std::vector<std::string> first;
  std::string name = NextName(2);
  ASSERT_FALSE(name.empty());
  first.push_back(name);
  while ((name = NextName(2)) != first[0]) first.push_back(name);
  // The loop took the first name again; the rest follow in the same order.
  for (size_t i = 1; i < first.size(); ++i) EXPECT_EQ(NextName(2), first[i]);
  EXPECT_EQ(NextName(2), first[0]);
  EXPECT_EQ(first.size(), 16u);
  // List 3 gives an empty name.
  EXPECT_EQ(NextName(3), "");
}

// The upload puts recruit's picture on the server. Until it is downloaded, the badge path falls
// back to battle_icon.dds.
TEST_F(OnlineTest, BadgeDownloadAndCache) {
  SignInAsSeeded(server, "recruit");
  const std::string jpeg = GetUserFolder(USERFOLDER_BITMAPS) + "/b.jpg";
  WriteAll(jpeg, "\xFF\xD8 fake jpeg");
  ASSERT_TRUE(GetInternet().UploadRegimentLogo(jpeg));
  std::vector<std::string> list = GetRegimentBadgeList();
  EXPECT_EQ(GetBadgeImagePath("recruit"), "battle_icon.dds");
  ASSERT_TRUE(DownloadRegimentBadge(list, "recruit"));
  EXPECT_EQ(ReadAll(GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/ztk_badge_recruit.jpg"),
            "\xFF\xD8 fake jpeg");
  EXPECT_EQ(GetBadgeImagePath("recruit"), "ztk_badge_recruit.jpg");
  // Once the file name is in the held list, a second download sends no request and still succeeds.
  list.push_back("ztk_badge_recruit.jpg");
  server.Clear();
  EXPECT_TRUE(DownloadRegimentBadge(list, "recruit"));
  EXPECT_EQ(server.Log(), "");                          // held: not fetched again
  // A player with no badge on the server gets false and no empty file.
  EXPECT_FALSE(DownloadRegimentBadge(list, "nobody"));  // no badge on the server
  EXPECT_FALSE(FileExists(GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/ztk_badge_nobody.jpg"));
}

}  // namespace
