// The requests as the server sees them, the reply convention, hostile replies and
// cancelling a stalled request, all against the shipped local game server.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "engine/PlayerRecords.h"
#include "engine/SettingsFile.h"
#include "engine/Singletons.h"
#include "online/Messages.h"
#include "online/OnlineFixture.h"
#include "online/ThreadManager.h"
#include "support/HostileFiles.h"
#include "support/TestFiles.h"

using namespace zt_test;

namespace {

struct RequestCase {
  const char* what;
  std::function<bool(SIM_Server&)> call;
  const char* expected;  // "METHOD\tpath\tquery\tbody hex"; "=U" the user, "=S" the secret
};

TEST_F(OnlineTest, EachScriptSendsItsKeysInOrderEncoded) {
  SIM_Server& s = GetInternet();
  // Spaces, '&', quotes and UTF-8 in the user key and in values; signed up as the profile
  // window signs up.
  const std::string name = "Anna & \"Bo\" \xC3\xA9";
  std::string msg, why;
  ASSERT_TRUE(s.UpdateProfile(name, "Anna Bo", "First Foot", why)) << why;
  s.WriteStoredUserName(name);
  ASSERT_TRUE(s.HoldsSecret());
  const std::string u = "Anna%20%26%20%22Bo%22%20%C3%A9";
  std::string secret;
  {
    SettingsFile kept;
    ASSERT_EQ(LoadRecordSection(kept, SignUpSecretPath(), "signup"), RecordState::Read);
    secret = kept.GetString("secret");
  }
  ASSERT_TRUE(IsWellFormedSecret(secret));
  const RequestCase cases[] = {
      // What only the player sees is asked with the secret, as every change is.
      {"friends", [](SIM_Server& s) { return s.GetFriends(); },
       "GET\t/server/get_friends.php\t&username=U&secret=S\t"},
      {"invitations sent", [](SIM_Server& s) { return s.GetInvitesSent(); },
       "GET\t/server/get_friendship_invites_sent.php\t&username=U&secret=S\t"},
      {"invitations received", [](SIM_Server& s) { return s.GetInvitesReceived(); },
       "GET\t/server/get_friendship_invites_recvd.php\t&username=U&secret=S\t"},
      {"messages", [&](SIM_Server& s) { return s.GetMessages(-1, Web("m.txt")); },
       "GET\t/server/get_messages.php\t&username=U&topid=-1&secret=S\t"},
      {"add message", [&](SIM_Server& s) { return s.AddMessage("ironhide", "a,b & \"c\" 100%", why); },
       "GET\t/server/"
       "add_message.php\t&username=U&target=ironhide&message=a%2Cb%20%26%20%22c%22%20100%25&secret=S\t"},
      {"delete message", [](SIM_Server& s) { return s.DeleteMessage(42); },
       "GET\t/server/delete_message.php\t&use=U&messageid=42&secret=S\t"},
      {"profile", [](SIM_Server& s) { return s.GetUserProfile("tankgirl"); },
       "GET\t/server/getuserprofile.php\t&username=U&profilename=tankgirl\t"},
      {"data changes", [](SIM_Server& s) { return s.GetDataChanges("0-00-00"); },
       "GET\t/server/get_data_changes.php\t&username=U&date=0-00-00\t"},
      {"invite", [&](SIM_Server& s) { return s.InviteFriend("tankgirl", msg); },
       "GET\t/server/invite_friend.php\t&username=U&target=tankgirl&secret=S\t"},
      {"accept", [&](SIM_Server& s) { return !s.AcceptFriendshipInvite("nobody", msg); },
       "GET\t/server/accept_friendship_invite.php\t&use=U&friend=nobody&secret=S\t"},
      {"rate", [](SIM_Server& s) { return s.RateChallenge("seed0001", 4, 2, "fun & hard"); },
       "GET\t/server/"
       "ratechallenge.php\t&use=U&ztkid=seed0001&enjoy=4&diff=2&comment=fun%20%26%20hard&secret=S\t"},
      {"achievement", [](SIM_Server& s) { return s.AddAchievement("ACH_FIRST_VICTORY"); },
       "GET\t/server/add_achievement.php\t&username=U&achievement=ACH_FIRST_VICTORY&secret=S\t"},
      {"profile change", [&](SIM_Server& s) { return s.UpdateProfile(name, "Anna B", "First", why); },
       "GET\t/server/updateprofile.php\t&username=U&generalname=Anna%20B&regimentname=First&signedup=U"
       "&secret=S\t"},
      {"delete challenge", [](SIM_Server& s) { return !s.DeleteChallenge("seed0001"); },
       "GET\t/server/delete_challenge.php\t&use=U&challengeid=seed0001&secret=S\t"},
      // Counts of a challenge played, and what any player is shown of another, are
      // nobody's own.
      {"played", [](SIM_Server& s) { return s.ChallengeAccepted("seed0001"); },
       "GET\t/server/challengeaccepted.php\t&use=U&ztkid=seed0001\t"},
      {"update check", [](SIM_Server& s) { return s.CheckUpdate(SIM_Server::kGameVersion) == "none"; },
       "GET\t/server/check_update.php\t&use=U&current_version=1.008000\t"},
      {"challenge list", [&](SIM_Server& s) { return s.GetChallengeList(3, Web("cl.txt")); },
       "GET\t/server/get_challenge_list.php\t&username=U&topchalid=3\t"},
      {"package", [&](SIM_Server& s) { return s.DownloadChallenge("seed0002", Web("c.zip")); },
       "GET\t/server/challenges/seed0002.ztk\t\t"},
  };
  for (const RequestCase& c : cases) {
    server.Clear();
    EXPECT_TRUE(c.call(s)) << c.what;
    std::string expected = c.expected;
    for (size_t at; (at = expected.find("=U")) != std::string::npos;) expected.replace(at + 1, 1, u);
    for (size_t at; (at = expected.find("=S")) != std::string::npos;) expected.replace(at + 1, 1, secret);
    EXPECT_EQ(LastRequest(), expected) << c.what;
  }
}

TEST_F(OnlineTest, EarnedAchievementsAreSentByNameAndRecordedInOrder) {
  SIM_Server& s = GetInternet();
  SignInAsSeeded(server, "tankgirl");
  EXPECT_TRUE(s.AchievementsAdded().empty());
  for (const char* name : {"ACH_FIRST_VICTORY", "ACH_ARMOUR_ONLY"}) {
    server.Clear();
    EXPECT_TRUE(s.AddAchievement(name));
    EXPECT_EQ(LastRequest(),
              std::string("GET\t/server/add_achievement.php\t&username=tankgirl&achievement=") + name +
                  "&secret=" + server.SeedSecret("tankgirl") + "\t");
  }
  EXPECT_EQ(s.AchievementsAdded(), (std::vector<std::string>{"ACH_FIRST_VICTORY", "ACH_ARMOUR_ONLY"}));
}

TEST_F(OnlineTest, UploadsCarryTheThirtyTwoByteTag) {
  SIM_Server& s = GetInternet();
  SignInAsSeeded(server, "recruit");
  const std::string badge = GetUserFolder(USERFOLDER_BITMAPS) + "/badge.jpg";
  WriteAll(badge, "0123456789");
  ASSERT_TRUE(s.UploadRegimentLogo(badge));
  // "recruit" hex, zero-filled to 32 bytes, then the ten file bytes.
  std::string tag = "72656372756974" + std::string((32 - 7) * 2, '0');
  EXPECT_EQ(LastRequest(), "POST\t/server/upload_regiment_logo.php\tusername=recruit&secret=" +
                               server.SeedSecret("recruit") + "\t" + tag + "30313233343536373839");

  std::string body;
  ASSERT_TRUE(SIM_Server::BuildUpload(badge, "abc", body));
  EXPECT_EQ(body.size(), 42u);
  EXPECT_EQ(body.substr(0, 3), "abc");
  EXPECT_EQ(body.substr(3, 29), std::string(29, '\0'));
  ASSERT_TRUE(SIM_Server::BuildUpload(badge, std::string(40, 'T'), body));
  EXPECT_EQ(body.substr(0, 33), std::string(32, 'T') + "0");  // no terminator
  // An unreadable or empty file is a false result, never the end of the game.
  EXPECT_FALSE(s.UploadFile("server/x.php", badge + ".missing", "t"));
  WriteAll(badge, "");
  EXPECT_FALSE(s.UploadRegimentLogo(badge));
}

// The secret a sign-up brings: kept in its own record file, sent with every request that
// changes the player's data, and nowhere else: not the debug or error log, not the web
// folder's cached replies.
TEST_F(OnlineTest, TheSignUpSecretIsKeptInItsRecordAndNowhereElse) {
  std::string why;
  ASSERT_TRUE(GetInternet().UpdateProfile("newcomer", "Ada Stone", "Night Owls", why)) << why;
  SettingsFile ini;
  ASSERT_EQ(LoadRecordSection(ini, SignUpSecretPath(), "signup"), RecordState::Read);
  const std::string secret = ini.GetString("secret");
  ASSERT_TRUE(IsWellFormedSecret(secret)) << secret;
  const std::string kept = ReadAll(SignUpSecretPath());
  EXPECT_EQ(kept, "[signup]\nusername = newcomer\nsecret = " + secret + "\n\n");
  EXPECT_FALSE(GetInternet().HoldsSecret()) << "the name is the profile window's to store";
  GetInternet().WriteStoredUserName("newcomer");
  EXPECT_TRUE(GetInternet().HoldsSecret());
  // The next start reads it back; written again it is the same bytes.
  ReplaceProcessWide<SIM_Server>(std::make_unique<SIM_Server>());
  EXPECT_TRUE(GetInternet().HoldsSecret());
  ASSERT_TRUE(GetInternet().WriteStoredSecret("newcomer", secret));
  EXPECT_EQ(ReadAll(SignUpSecretPath()), kept);

  // Requests that change the player's data carry it, GET and POST alike.
  server.Clear();
  EXPECT_TRUE(GetInternet().AddMessage("ironhide", "hello", why)) << why;
  EXPECT_NE(LastRequest().find("&secret=" + secret + "\t"), std::string::npos) << LastRequest();
  const std::string badge = GetUserFolder(USERFOLDER_BITMAPS) + "/badge.jpg";
  WriteAll(badge, "\xFF\xD8 badge");
  EXPECT_TRUE(GetInternet().UploadRegimentLogo(badge));
  EXPECT_NE(LastRequest().find("username=newcomer&secret=" + secret + "\t"), std::string::npos)
      << LastRequest();
  WriteAll(GetUserFolder(USERFOLDER_ROOT) + "/metr.ini", "[metrics]\n_fps = 60.0000\n");
  EXPECT_TRUE(GetInternet().PostMetrics());
  EXPECT_NE(LastRequest().find("username=newcomer&secret=" + secret + "\t"), std::string::npos)
      << LastRequest();
  // A profile change sends it and gets no new one.
  ASSERT_TRUE(GetInternet().UpdateProfile("newcomer", "Ada Stone", "Day Owls", why)) << why;
  EXPECT_EQ(ReadAll(SignUpSecretPath()), kept);

  // The requests are logged without it.
  EXPECT_NE(DebugText().find("add_message.php?&username=newcomer&target=ironhide&message=hello&secret=*"),
            std::string::npos);
  EXPECT_NE(DebugText().find("upload_regiment_logo.php?username=newcomer&secret=*)"), std::string::npos);
  EXPECT_NE(DebugText().find("secret,(withheld)"), std::string::npos) << "the sign-up's answer, line by line";
  EXPECT_EQ(LoggedServerPath("server/x.php?&secret=ab&use=u&secret=cd"),
            "server/x.php?&secret=*&use=u&secret=*");
  EXPECT_EQ(LoggedServerPath("server/x.php?&mysecret=ab"), "server/x.php?&mysecret=ab");
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(UserRoot())) {
    if (!entry.is_regular_file() || entry.path() == SignUpSecretPath()) continue;
    ++files;
    EXPECT_EQ(ReadAll(entry.path().string()).find(secret), std::string::npos) << entry.path();
  }
  EXPECT_GE(files, 3u) << "the debug log, the user-name file and the badge at least";
}

// A record that is not a sign-up secret is kept aside as damaged, said in the error log,
// and no secret is held: the player's requests then go without one.
TEST_F(OnlineTest, ADamagedSecretFileIsKeptAsideAndNotSent) {
  const FailAfter limit(std::chrono::seconds(120), "reading damaged secret files");
  const std::string good(64, 'a');
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"garbage", [](const std::string& p) { WriteAll(p, std::string("\x01\x02\x7F binary", 10)); }},
      {"no section", [&](const std::string& p) { WriteAll(p, "username = \"recruit\"\nsecret = " + good); }},
      {"a short secret",
       [](const std::string& p) { WriteAll(p, "[signup]\nusername = recruit\nsecret = abc\n"); }},
      {"upper case",
       [](const std::string& p) {
         WriteAll(p, "[signup]\nusername = recruit\nsecret = " + std::string(64, 'A') + "\n");
       }},
      {"no name", [&](const std::string& p) { WriteAll(p, "[signup]\nsecret = " + good + "\n"); }},
      {"a FIFO", [](const std::string& p) { PlantFifo(p); }},
      {"a link to /dev/zero", [](const std::string& p) { PlantDevZeroLink(p); }},
  };
  GetInternet().WriteStoredUserName("recruit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = SignUpSecretPath();
    std::remove((path + ".damaged").c_str());
    c.plant(path);
    bool holds = true;
    EXPECT_TRUE(FinishesQuickly(
        [&] {
          ReplaceProcessWide<SIM_Server>(std::make_unique<SIM_Server>());
          holds = GetInternet().HoldsSecret();
        },
        path));
    EXPECT_FALSE(holds);
    EXPECT_FALSE(FileExists(path));
    struct stat st {};
    EXPECT_EQ(::lstat((path + ".damaged").c_str(), &st), 0) << "kept aside";
    EXPECT_NE(ReadAll(ErrorLogPath()).find(path + " is damaged"), std::string::npos);
    ::unlink((path + ".damaged").c_str());
  }
  // Nothing is sent in its name: the message goes without a secret and the server says why.
  server.Clear();
  std::string why;
  EXPECT_FALSE(GetInternet().AddMessage("ironhide", "hello", why));
  EXPECT_EQ(why, "This game is not signed up as recruit.");
  EXPECT_EQ(server.Log().find("secret="), std::string::npos) << server.Log();
  // Nor is a deletion: refused on the server, the message stays here too.
  WriteAll(Web("messages.txt"), "##,1,ironhide,2031-4-7,\"Keep me\"\n");
  SIM_OnlineMessageDatabase& db = GetMessageDatabase();
  db.Clear();
  db.Load();
  EXPECT_FALSE(db.DeleteMessage(1));
  db.Clear();
  db.Load();
  EXPECT_EQ(db.Messages().size(), 1u);
}

// Names that only look alike are one name: a sign-up under another's name in other letters,
// other Unicode forms or with characters that show nothing is refused as taken.
TEST_F(OnlineTest, ASignUpUnderANameThatLooksLikeAnotherIsRefusedAsTaken) {
  std::string why;
  ASSERT_TRUE(GetInternet().UpdateProfile("\xC3\x96laf", "Big Olaf", "North", why)) << why;  // "Ölaf"
  const std::string kept = ReadAll(SignUpSecretPath());
  const char* lookalikes[] = {
      "\xC3\xB6laf",   // "ölaf"
      "\xC3\x96LAF",   // "ÖLAF"
      "O\xCC\x88laf",  // "O" and a combining diaeresis
      "\xC3\x96l\xC2\xAD"
      "af",  // a soft hyphen inside
      "\xC3\x96l\xE2\x80\x8B"
      "af",                       // a zero-width space inside
      "\xEF\xBC\xAF\xCC\x88laf",  // a full-width O
      "IRONHIDE",                 // a seeded player
      "Ironhide\xE2\x80\x8B",     // and with a zero-width space after
      " newname",                 // white space around a free name
  };
  for (const char* name : lookalikes) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(GetInternet().UpdateProfile(name, "Small Olaf", "South", why));
    EXPECT_EQ(why, std::string("The player name ") + name + " is taken. Please choose another.");
  }
  EXPECT_EQ(ReadAll(SignUpSecretPath()), kept) << "no secret came for a refused name";
  EXPECT_NE(server.Control("/server/getuserprofile.php?&username=x&profilename=%C3%96laf")
                .find("general_name = Big Olaf\n"),
            std::string::npos);
}

TEST(ReplyConvention, FieldOfTheLastMatchingLine) {
  struct Case {
    const char* reply;
    const char* keyword;
    const char* field;
  } cases[] = {
      // Line ends are not part of a field: a server that ends "true" with a break, with or
      // without a comma, or with CRLF, still means success.
      {"response,true\n", "response", "true"},
      {"response,true\r\n", "response", "true"},
      {"response,truer,\n", "response", "truer"},
      {"response,true,\n", "response", "true"},
      {"message,OK,\nresponse,true", "response", "true"},
      {"message,first,\nmessage,second,\n", "message", "second"},
      {"message,\"a, b\",\n", "message", "a, b"},
      {"<html>nothing here</html>", "response", ""},
      {"", "message", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyField(c.reply, c.keyword), c.field) << c.reply;
  EXPECT_TRUE(ReplyTextIsTrue("response,true\n"));
  EXPECT_FALSE(ReplyTextIsTrue("response,false,\nmessage,true,\n"));
  EXPECT_FALSE(ReplyTextIsTrue("response, true,\n"));
  EXPECT_TRUE(ReplyTextIsTrue("response,true,\n"));
}

TEST_F(OnlineTest, MissingUserNameFileSendsAnEmptyUserKey) {
  EXPECT_FALSE(UserNameFileExists());
  EXPECT_EQ(ReadStoredUserName(), "");
  GetInternet().GetFriends();
  EXPECT_EQ(LastRequest(), "GET\t/server/get_friends.php\t&username=\t");
}

TEST_F(OnlineTest, StoredUserNameIsBounded) {
  WriteAll(UserNameFilePath(), std::string(300, 'x') + "\nsecond line");
  EXPECT_EQ(ReadStoredUserName(), std::string(SIM_Server::kMaxUserName, 'x'));
}

// The player's and the replies' files as something planted can leave them: each reader
// refuses at once with a line naming the file, and nothing of it is taken or sent.
TEST_F(OnlineTest, APlantedFifoDeviceLinkOrHugeFileIsRefusedAtOnce) {
  const FailAfter limit(std::chrono::seconds(120), "reading planted player files");
  struct Plant {
    const char* what;
    std::function<void(const std::string&)> plant;
    bool regular;
  } plants[] = {
      {"a FIFO", [](const std::string& p) { PlantFifo(p); }, false},
      {"a link to /dev/zero", [](const std::string& p) { PlantDevZeroLink(p); }, false},
      {"a huge file", [](const std::string& p) { PlantHugeFile(p); }, true},
  };
  struct Reader {
    const char* what;
    std::string path;
    std::function<bool()> read;  // true when something was taken from the file
  };
  const std::string upload = GetUserFolder(USERFOLDER_BITMAPS) + "/badge.jpg";
  const std::vector<Reader> readers = {
      {"the user name", UserNameFilePath(), [] { return !ReadStoredUserName().empty(); }},
      {"an upload", upload,
       [&] {
         std::string body;
         return SIM_Server::BuildUpload(upload, "tag", body);
       }},
      {"the metrics", GetUserFolder(USERFOLDER_ROOT) + "/metr.ini",
       [] { return GetInternet().PostMetrics(); }},
  };
  for (const Plant& p : plants) {
    for (const Reader& r : readers) {
      SCOPED_TRACE(std::string(p.what) + " as " + r.what);
      ASSERT_EQ(r.path.rfind(UserDir(), 0), 0u) << "planted outside the test's folder: " << r.path;
      TryEnsureDirectoryExists(r.path.substr(0, r.path.rfind('/')));
      p.plant(r.path);
      bool took = true;
      EXPECT_TRUE(FinishesQuickly([&] { took = r.read(); }, r.path));
      EXPECT_FALSE(took);
      EXPECT_NE(ReadAll(ErrorLogPath()).find(r.path + " refused"), std::string::npos);
      ::unlink(r.path.c_str());
    }
    // Only a regular file is a sign-up.
    p.plant(UserNameFilePath());
    EXPECT_EQ(UserNameFileExists(), p.regular) << p.what;
    ::unlink(UserNameFilePath().c_str());
  }
}

// Every hostile answer, for a list, a single answer and a binary download: false within
// the time-out, a logged error, and the files already held byte-identical.
TEST_F(OnlineTest, HostileRepliesFailAndLeaveCachedFilesAlone) {
  SignInAsSeeded(server, "recruit");
  const std::string friends = Web("friends_list.txt");
  const std::string package = Web("held.zip");
  const std::string friendsBefore = "#,ironhide,\n";
  const std::string packageBefore = std::string("PK\x03\x04 held package", 17);
  const char* modes[] = {"truncated", "overcap", "garbage", "html500", "drip", "stall", "reset", "notfound"};
  for (const char* mode : modes) {
    WriteAll(friends, friendsBefore);
    WriteAll(package, packageBefore);
    server.SetMode("*", mode);
    auto start = std::chrono::steady_clock::now();
    std::string message;
    EXPECT_FALSE(GetInternet().GetFriends()) << mode;
    EXPECT_FALSE(GetInternet().InviteFriend("tankgirl", message)) << mode;
    EXPECT_FALSE(GetInternet().DownloadChallenge("seed0001", package)) << mode;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Three requests, each ended by its 2 s time-out: a stalling or dripping server would
    // hold each for minutes. The margin is for a loaded machine.
    EXPECT_LT(seconds, 3 * (2.0 + 8.0)) << mode;
    EXPECT_EQ(ReadAll(friends), friendsBefore) << mode;
    EXPECT_EQ(ReadAll(package), packageBefore) << mode;
    server.SetMode("*", "");
  }
  std::string log = DebugText();
  EXPECT_NE(log.find("IERROR:  Internet: HttpSendRequest() Failed"), std::string::npos);
  EXPECT_NE(log.find("HTTP status 500"), std::string::npos);
  EXPECT_NE(log.find("reply larger than"), std::string::npos);
  // And the link still works afterwards.
  EXPECT_TRUE(GetInternet().GetFriends());
}

// The player's own lists replace the copies held here only with a list. The server's
// refusal (this game holds no secret for the name, or the server says no) is false, says
// why in the debug log, and leaves the copy byte for byte.
TEST_F(OnlineTest, ARefusedListLeavesTheCopyHeldHereAsItWas) {
  struct Case {
    const char* what;
    const char* script;
    const char* file;
    std::function<bool()> ask;
  } cases[] = {
      {"friends", "get_friends.php", "friends_list.txt", [] { return GetInternet().GetFriends(); }},
      {"invitations sent", "get_friendship_invites_sent.php", "invites_sent.txt",
       [] { return GetInternet().GetInvitesSent(); }},
      {"invitations received", "get_friendship_invites_recvd.php", "invites_recvd.txt",
       [] { return GetInternet().GetInvitesReceived(); }},
      {"messages", "get_messages.php", "messages.txt.new",
       [this] { return GetInternet().GetMessages(-1, Web("messages.txt.new")); }},
  };
  const std::string held = "#,held,\n";
  // A game that names recruit without holding recruit's secret.
  GetInternet().WriteStoredUserName("recruit");
  ASSERT_FALSE(GetInternet().HoldsSecret());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(Web(c.file), held);
    server.Clear();
    EXPECT_FALSE(c.ask());
    EXPECT_NE(server.Log().find(std::string(c.script) + "\t&username=recruit"), std::string::npos);
    EXPECT_EQ(ReadAll(Web(c.file)), held);
    EXPECT_NE(
        DebugText().find(std::string(c.script) + " gave no list: This game is not signed up as recruit."),
        std::string::npos);
    EXPECT_NE(DebugText().find(std::string(c.script) + " not refreshed; " + Web(c.file) + " kept as it was"),
              std::string::npos);
  }
  // Recruit's own game: a "no" from the server is as good as a refusal; a list is taken.
  SignInAsSeeded(server, "recruit");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(Web(c.file), held);
    server.SetMode(c.script, "refuse");
    EXPECT_FALSE(c.ask());
    EXPECT_EQ(ReadAll(Web(c.file)), held);
    EXPECT_NE(DebugText().find(std::string(c.script) + " gave no list: HQ refused the request"),
              std::string::npos);
    server.SetMode(c.script, "");
    EXPECT_TRUE(c.ask());
    const std::string taken = ReadAll(Web(c.file));
    EXPECT_EQ(taken.rfind("#", 0), 0u) << taken;
    EXPECT_NE(taken, held);
  }
}

TEST_F(OnlineTest, NamesFromTheServerNeverLeaveTheirFolder) {
  const std::string outside = GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/../x.jpg";
  EXPECT_FALSE(GetInternet().GetRegimentBadge("../x", outside));
  EXPECT_FALSE(GetInternet().DownloadChallenge("../../etc", Web("c.zip")));
  EXPECT_EQ(server.Log(), "");  // refused before anything was sent
}

TEST_F(OnlineTest, CancelWakesAStalledRequestAtOnce) {
  SignInAsSeeded(server, "recruit");
  GetLink().Options().totalTimeoutMs = 30000;
  server.SetMode("get_friends.php", "stall");
  const std::string friends = Web("friends_list.txt");
  WriteAll(friends, "#,kept,\n");
  auto result = std::make_shared<std::atomic<int>>(0);
  SIM_ThreadManager& runner = GetThreadManager();
  auto job = runner.StartThread([result](SIM_WorkerJob&) { *result = GetInternet().GetFriends() ? 1 : 2; },
                                "UpdateFriendsThread", false);
  ASSERT_TRUE(job);
  // The GUI thread goes on while the worker waits on the stalled server.
  EXPECT_FALSE(job->Done());
  EXPECT_EQ(result->load(), 0);
  EXPECT_TRUE(runner.Busy());
  EXPECT_FALSE(runner.StartThread([](SIM_WorkerJob&) {}, "second", false)) << "one worker at a time";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(job->Done());
  auto cancelAt = std::chrono::steady_clock::now();
  runner.CancelCurrent();
  EXPECT_FALSE(runner.Busy());
  EXPECT_TRUE(job->Cancelled());
  while (!job->Done() && std::chrono::steady_clock::now() - cancelAt < std::chrono::seconds(20))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double woke = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelAt).count();
  // Unwoken, the transfer would wait out its 30 s time-out; the margin is for a loaded machine.
  EXPECT_LT(woke, 10.0) << "the transfer was not woken by the cancel";
  EXPECT_EQ(*result, 2);
  EXPECT_EQ(ReadAll(friends), "#,kept,\n");
  // The runner takes the next worker at once.
  auto next = runner.StartThread([](SIM_WorkerJob&) {}, "next", false);
  EXPECT_TRUE(next);
  runner.JoinAll();
  runner.Stop(next);
  EXPECT_FALSE(runner.Busy());
}

TEST_F(OnlineTest, AnOwnerStopsOnlyItsOwnWorker) {
  SIM_ThreadManager& runner = GetThreadManager();
  auto mine = runner.StartThread([](SIM_WorkerJob&) {}, "mine", false);
  ASSERT_TRUE(mine);
  auto stale = std::make_shared<SIM_WorkerJob>();
  runner.Stop(stale);
  EXPECT_TRUE(runner.Busy());
  runner.JoinAll();
  EXPECT_TRUE(mine->Done());
  runner.Stop(mine);
  EXPECT_FALSE(runner.Busy());
  EXPECT_FALSE(mine->Cancelled()) << "a finished job is reaped, not cancelled";
}

// What a worker builds for itself (the friends list it reads a download into) is
// registered after the runner, so it would be reset first. Resetting everything while the
// worker runs stops and joins the worker before anything else goes: it never meets an
// object destroyed under it (once, a worker blocked for good on a freed list's lock).
std::atomic<int> g_workerBuiltAlive{0};
struct WorkerBuilt {
  WorkerBuilt() { g_workerBuiltAlive = 1; }
  ~WorkerBuilt() { g_workerBuiltAlive = 0; }
};

TEST(OnlineWorker, AResetJoinsTheWorkerBeforeTheObjectsItBuiltGo) {
  auto aliveWhenCancelled = std::make_shared<std::atomic<int>>(-1);
  auto job = GetThreadManager().StartThread(
      [aliveWhenCancelled](SIM_WorkerJob& job) {
        ProcessWide<WorkerBuilt>();
        const auto started = std::chrono::steady_clock::now();
        while (!job.Cancelled() && std::chrono::steady_clock::now() - started < std::chrono::seconds(20))
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        *aliveWhenCancelled = g_workerBuiltAlive.load();
      },
      "WorkerBuiltThread", false);
  ASSERT_TRUE(job);
  while (g_workerBuiltAlive == 0 && !job->Done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ResetAllSingletons();
  EXPECT_TRUE(job->Done()) << "the reset joined the worker";
  EXPECT_EQ(aliveWhenCancelled->load(), 1) << "the worker was cancelled with what it built still there";
  EXPECT_EQ(g_workerBuiltAlive.load(), 0) << "and that went afterwards";
}

}  // namespace
