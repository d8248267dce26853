// Two players on the local game server, each with a user folder of its own, using the
// online screen as a player would: sign-up, friends (invite, accept, reject, cancel,
// delete), a message and a comparison from a friend row, and a badge that reaches the
// other player. Every hostile answer shows an error and leaves the screen and the
// player's files as they were.
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "app/Game.h"
#include "battle/BattleFixture.h"
#include "battle/ChallengeRecording.h"
#include "battle/Gameplay.h"
#include "battlehud/BattleHud.h"
#include "battlehud/RecordingSave.h"
#include "battlescreen/BattleScreen.h"
#include "browser/GUI_BattleBrowser.h"
#include "browser/OnlineBrowser.h"
#include "engine/ErrorReporting.h"
#include "engine/InputManager.h"
#include "engine/Random.h"
#include "engine/Strings.h"
#include "engine/Textures.h"
#include "gui/Buttons.h"
#include "gui/ConfirmDialog.h"
#include "gui/MessageBox.h"
#include "gui/TextEditWindow.h"
#include "gui/WindowOrder.h"
#include "online/BadgeDesigner.h"
#include "online/ChallengeDialogs.h"
#include "online/Friends.h"
#include "online/GUI_Online.h"
#include "online/MessageDialogs.h"
#include "online/Messages.h"
#include "online/OnlineFixture.h"
#include "online/OnlineUpdate.h"
#include "online/PlayerProfile.h"
#include "online/ProfileCompare.h"
#include "online/ProfileWindow.h"
#include "online/RegimentBadge.h"
#include "simdata/GlobalStats.h"
#include "simdata/MapSquare.h"
#include "simdata/UnitDesign.h"
#include "support/NullDeviceFixture.h"

using namespace zt_test;

namespace {

const char* kHostileModes[] = {"refuse", "html500", "reset", "truncated", "garbage", "notfound"};

class OnlineTwoClientsTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    LoadStringsTable();
    ASSERT_TRUE(server.Start()) << "the local game server did not start";
    setenv("ZENTRAK_SERVER", server.Base().c_str(), 1);
    AssertText[0] = '\0';
  }
  void TearDown() override {
    CloseAll();
    // The screens as the players used them never fail an internal check (a dialog
    // titled before it had a width did).
    EXPECT_STREQ(AssertText, "");
    if (SIM_ThreadManager* m = ProcessWideIfAlive<SIM_ThreadManager>()) m->JoinAll();
    server.Stop();
    NullDeviceTest::TearDown();
  }
  void CloseAll() {
    mode.Leave();
    while (!GetWindowOrder().OpenWindows().empty()) delete GetWindowOrder().OpenWindows().back();
    GetWindowOrder().FlushDeleted();
  }

  // Switches the process to one player's installation: their folders, stored name,
  // profile, friends and messages. The online screen is entered afresh.
  void Become(const std::string& who) {
    CloseAll();
    if (SIM_ThreadManager* m = ProcessWideIfAlive<SIM_ThreadManager>()) m->JoinAll();
    UseTestUserFolders(UserRoot() + "/" + who);
    ReplaceProcessWide<SIM_Server>(std::make_unique<SIM_Server>());
    ReplaceProcessWide<SIM_PlayerProfile>(std::make_unique<SIM_PlayerProfile>());
    ReplaceProcessWide<SIM_FriendsList>(nullptr);
    // The inbox's file is named when the database is built: a new one for this player.
    GetMessageDatabase();
    ReplaceProcessWide<SIM_OnlineMessageDatabase>(std::make_unique<SIM_OnlineMessageDatabase>());
    ReplaceProcessWide<SIM_ChallengeDatabase>(std::make_unique<SIM_ChallengeDatabase>());
    GetLink().Options().totalTimeoutMs = 2000;
    GetLink().Options().connectTimeoutMs = 1000;
    mode.Enter();
    Settle();
  }
  std::string Web(const std::string& name) { return GetUserFolder(USERFOLDER_WEB) + "/" + name; }

  // Draws the online screen's windows until no worker runs.
  void Settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      GetWindowOrder().FlushDeleted();
      mode.Draw();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (GetThreadManager().Busy() && std::chrono::steady_clock::now() < until);
    // One more frame takes the last results.
    mode.Draw();
    GetWindowOrder().FlushDeleted();
    ASSERT_FALSE(GetThreadManager().Busy()) << "a worker did not finish";
  }

  void Type(GUI_TextEditWindow* field, const std::string& text) {
    field->SetFocus();
    for (int i = 0; i < 80; ++i) field->OnKeyDown(GUI_TextEditWindow::kKeyBackspace);
    for (char c : text) {
      if (c == ' ')
        field->OnKeyDown(GUI_TextEditWindow::kKeySpace);
      else
        field->OnChar(static_cast<unsigned char>(c));
    }
  }

  std::string MessageBoxText() { return OpenMessageBox() ? OpenMessageBox()->Text() : std::string(); }
  void DismissMessage() { delete OpenMessageBox(); }
  // The title of the message an accepted save shows (the only message it shows).
  std::string SavedSaid() { return OpenMessageBox() ? OpenMessageBox()->Title() : std::string(); }

  // Signs the current player up through the profile window.
  void SignUp(const std::string& user) {
    GUI_OL_Window* w = OpenProfileWindowDialog();
    ASSERT_NE(w, nullptr);
    Type(w->Field(0), user);
    GUI_OL_Window::OnRandomGeneralName(0);
    GUI_OL_Window::OnRandomRegimentName(0);
    GUI_OL_Window::OnSaveChanges(0);
    Settle();
    ASSERT_EQ(SavedSaid(), GetTranslation("OL_PROFILE_SAVED_TITLE"))
        << "sign-up of " << user << ": " << MessageBoxText();
    DismissMessage();
    ASSERT_EQ(ReadStoredUserName(), user);
  }

  GUI_OL_FriendStrip* Row(const std::string& name, int kind) {
    GUI_OL_Friends* f = OpenFriendsDialogWindow();
    if (!f) return nullptr;
    for (const auto& row : f->Rows())
      if (row->Name() == name && row->Kind() == kind) return row.get();
    return nullptr;
  }
  int RowIndex(const std::string& name, int kind) {
    GUI_OL_Friends* f = OpenFriendsDialogWindow();
    for (size_t i = 0; i < f->Rows().size(); ++i)
      if (f->Rows()[i]->Name() == name && f->Rows()[i]->Kind() == kind) return static_cast<int>(i);
    return -1;
  }
  void Invite(const std::string& who) {
    GUI_OL_Friends::OnAdd(0);
    ASSERT_NE(OpenAddFriendDialog(), nullptr);
    Type(OpenAddFriendDialog()->NameField(), who);
    GUI_OL_AddFriend::OnAdd(0);
    Settle();
  }

  EnvGuard serverEnv{"ZENTRAK_SERVER"};
  LocalGameServer server;
  GUI_Online mode;
};

TEST_F(OnlineTwoClientsTest, SignUpIsKeptOnlyWhenTheServerAcceptsIt) {
  Become("alpha");
  GUI_OL_Window* w = OpenProfileWindowDialog();
  ASSERT_NE(w, nullptr);
  const std::string profileIni = UserFolders()[0] + "/profile.ini";

  // An empty name is refused before anything is sent.
  server.Clear();
  GUI_OL_Window::OnRandomGeneralName(0);
  GUI_OL_Window::OnRandomRegimentName(0);
  GUI_OL_Window::OnSaveChanges(0);
  EXPECT_EQ(MessageBoxText(), GetTranslation("OL_NAME_EMPTY"));
  DismissMessage();
  // Path characters never reach the field.
  Type(w->Field(0), "../al/pha");
  EXPECT_EQ(w->Field(0)->GetText(), "alpha");
  Type(w->Field(0), "alpha");
  EXPECT_EQ(server.Log(), "");

  // Every hostile answer: the reason shown, nothing written, the typed names kept.
  for (const char* hostile : kHostileModes) {
    server.SetMode("updateprofile.php", hostile);
    GUI_OL_Window::OnSaveChanges(0);
    Settle();
    EXPECT_NE(MessageBoxText(), "") << hostile;
    DismissMessage();
    EXPECT_FALSE(UserNameFileExists()) << hostile;
    EXPECT_FALSE(FileExists(profileIni)) << hostile;
    EXPECT_EQ(w->Field(0)->GetText(), "alpha") << hostile;
    EXPECT_TRUE(w->SaveButton()->enabled) << "still to be saved: " << hostile;
    EXPECT_EQ(GetPlayerProfile().GetUserName(), "notset") << hostile;
  }
  server.SetMode("updateprofile.php", "");
  const std::string general = w->Field(1)->GetText();
  GUI_OL_Window::OnSaveChanges(0);
  Settle();
  EXPECT_EQ(SavedSaid(), GetTranslation("OL_PROFILE_SAVED_TITLE"));
  EXPECT_NE(MessageBoxText().find("alpha"), std::string::npos) << MessageBoxText();
  DismissMessage();
  EXPECT_EQ(ReadStoredUserName(), "alpha");
  EXPECT_NE(ReadAll(profileIni).find("username = alpha"), std::string::npos) << ReadAll(profileIni);
  EXPECT_FALSE(w->SaveButton()->enabled);

  // Leave and come back: the names are kept.
  mode.Leave();
  mode.Enter();
  w = OpenProfileWindowDialog();
  EXPECT_EQ(w->Field(0)->GetText(), "alpha");
  EXPECT_EQ(w->Field(1)->GetText(), general);
  EXPECT_FALSE(w->SaveButton()->enabled);
}

// A name another player holds is refused, with the reason, and their profile on the server
// stays theirs; the player who holds a name goes on saving under it.
TEST_F(OnlineTwoClientsTest, ANameAnotherPlayerHoldsIsRefusedUnlessItIsThePlayersOwn) {
  auto serverProfile = [this](const std::string& who) {
    return server.Control("/server/getuserprofile.php?&username=x&profilename=" + who);
  };
  Become("bravo");
  SignUp("bravo");
  const std::string bravosProfile = serverProfile("bravo");
  ASSERT_NE(bravosProfile.find("username = bravo"), std::string::npos) << bravosProfile;
  const std::string ironhides = serverProfile("ironhide");

  Become("alpha");
  GUI_OL_Window* w = OpenProfileWindowDialog();
  ASSERT_NE(w, nullptr);
  // Another player's name as they wrote it, and a seeded one in other letter case.
  for (const char* taken : {"bravo", "IronHide"}) {
    SCOPED_TRACE(taken);
    Type(w->Field(0), taken);
    GUI_OL_Window::OnRandomGeneralName(0);
    GUI_OL_Window::OnRandomRegimentName(0);
    GUI_OL_Window::OnSaveChanges(0);
    Settle();
    EXPECT_NE(MessageBoxText().find("is taken"), std::string::npos) << MessageBoxText();
    DismissMessage();
    EXPECT_FALSE(UserNameFileExists());
    EXPECT_EQ(GetPlayerProfile().GetUserName(), "notset");
    EXPECT_EQ(w->Field(0)->GetText(), taken) << "the typed name stays to be changed";
  }
  EXPECT_EQ(serverProfile("bravo"), bravosProfile) << "bravo's general and regiment stay his";
  EXPECT_EQ(serverProfile("ironhide"), ironhides);
  delete w;

  // A free name is taken; its holder then changes the profile under it.
  Become("alpha");
  SignUp("alpha");
  w = OpenProfileWindowDialog();
  Type(w->Field(1), "Ada Stone");
  GUI_OL_Window::OnSaveChanges(0);
  Settle();
  EXPECT_EQ(SavedSaid(), GetTranslation("OL_PROFILE_SAVED_TITLE")) << MessageBoxText();
  EXPECT_NE(MessageBoxText().find("know you as alpha"), std::string::npos) << MessageBoxText();
  DismissMessage();
  EXPECT_NE(serverProfile("alpha").find("general_name = Ada Stone"), std::string::npos)
      << serverProfile("alpha");

  // Bravo, on his own machine, still saves under his name.
  Become("bravo");
  w = OpenProfileWindowDialog();
  Type(w->Field(2), "Night Owls");
  GUI_OL_Window::OnSaveChanges(0);
  Settle();
  EXPECT_EQ(SavedSaid(), GetTranslation("OL_PROFILE_SAVED_TITLE")) << MessageBoxText();
  EXPECT_NE(MessageBoxText().find("know you as bravo"), std::string::npos) << MessageBoxText();
  DismissMessage();
  EXPECT_NE(serverProfile("bravo").find("regiment_name = Night Owls"), std::string::npos)
      << serverProfile("bravo");
}

// A game whose user-name file names a seeded player (as any game's once could, and every
// request went out in that name) changes nothing of theirs from any screen: each refusal
// says why, and the player's profile, badge, friends and the messages sent stay as they were.
TEST_F(OnlineTwoClientsTest, AGameThatSaysItIsAnotherPlayerChangesNothingOfTheirs) {
  auto control = [this](const std::string& query) { return server.Control("/server/" + query); };
  // Their own lists, as each player's own game reads them.
  const std::string ironhides = "&secret=" + server.SeedSecret("ironhide");
  const std::string recruits = "&secret=" + server.SeedSecret("recruit");
  const std::string profile = control("getuserprofile.php?&username=x&profilename=ironhide");
  const std::string friends = control("get_friends.php?&username=ironhide" + ironhides);
  ASSERT_EQ(friends, "#,recruit,\n");
  const std::string recruitsInbox = control("get_messages.php?&username=recruit&topid=-1" + recruits);
  ASSERT_NE(recruitsInbox.find("##,1,ironhide,"), std::string::npos) << recruitsInbox;
  Become("mallory");
  GetInternet().WriteStoredUserName("ironhide");
  Become("mallory");
  ASSERT_EQ(GetInternet().UserName(), "ironhide");

  GUI_OL_Window* w = OpenProfileWindowDialog();
  ASSERT_NE(w, nullptr);
  Type(w->Field(0), "ironhide");
  Type(w->Field(1), "EVIL");
  Type(w->Field(2), "EVIL");
  GUI_OL_Window::OnSaveChanges(0);
  Settle();
  EXPECT_EQ(MessageBoxText(), "The player name ironhide is taken. Please choose another.");
  DismissMessage();

  GUI_OL_Window::OnEditBadge(0);
  GUI_OL_BadgeDesigner* designer = OpenBadgeDesignerWindow();
  ASSERT_NE(designer, nullptr);
  GUI_OL_BadgeDesigner::OnSave(0);
  Settle();
  EXPECT_FALSE(designer->LastUploadOk());
  EXPECT_EQ(MessageBoxText(), GetTranslation("BADGE_SAVED_NOT_SENT"));
  DismissMessage();
  delete designer;

  GUI_OL_Messages::OnNewMessage(0);
  GUI_OL_SendMessage* send = OpenSendMessage();
  ASSERT_NE(send, nullptr);
  Type(send->RecipientField(), "recruit");
  Type(send->TextField(), "Send me your supplies");
  GUI_OL_SendMessage::OnSend(0);
  Settle();
  EXPECT_EQ(MessageBoxText(), "This game is not signed up as ironhide.");
  DismissMessage();
  delete OpenSendMessage();

  // Ironhide's friends are not shown here; a deletion asked all the same is refused.
  EXPECT_EQ(Row("recruit", GUI_OL_FriendStrip::kFriend), nullptr);
  ASSERT_NE(OpenFriendsDialogWindow(), nullptr);
  ASSERT_TRUE(OpenFriendsDialogWindow()->StartUpdate(kFriendDelete, "recruit"));
  Settle();
  EXPECT_EQ(MessageBoxText(), "This game is not signed up as ironhide.");
  DismissMessage();
  Invite("tankgirl");
  EXPECT_EQ(MessageBoxText(), "This game is not signed up as ironhide.");
  DismissMessage();
  delete OpenAddFriendDialog();

  EXPECT_EQ(control("getuserprofile.php?&username=x&profilename=ironhide"), profile);
  EXPECT_EQ(control("get_regiment_badge.php?&use=x&badge_user=ironhide"), "response,false,\n");
  EXPECT_EQ(control("get_friends.php?&username=ironhide" + ironhides), friends);
  EXPECT_EQ(control("get_friendship_invites_sent.php?&username=ironhide" + ironhides), "");
  EXPECT_EQ(control("get_messages.php?&username=recruit&topid=-1" + recruits), recruitsInbox);
  EXPECT_FALSE(FileExists(SignUpSecretPath()));
}

// A game whose user-name file names another player reads nothing of theirs, on the online
// screen or in the start-up update: not the inbox, the friends or the invitations. What it
// held of its own stays as it was. The player, on their own game, reads them all.
TEST_F(OnlineTwoClientsTest, AGameThatSaysItIsAnotherPlayerReadsNothingOfTheirs) {
  auto senders = [] {
    std::vector<std::string> out;
    for (const OnlineMessage& m : GetMessageDatabase().Messages()) out.push_back(m.sender);
    return out;
  };
  auto rowNames = [] {
    std::vector<std::string> out;
    if (GUI_OL_Friends* f = OpenFriendsDialogWindow())
      for (const auto& row : f->Rows()) out.push_back(std::to_string(row->Kind()) + ":" + row->Name());
    return out;
  };
  auto runStartUpUpdate = [] {
    StartOnlineUpdateThread();
    ASSERT_TRUE(GetThreadManager().Busy()) << "the update did not start";
    GetThreadManager().JoinAll();
    ShowPatchFound();
  };
  const std::vector<std::string> recruitsInbox = {"ironhide", "tankgirl", "sgt_rook", "ironhide"};
  const std::vector<std::string> recruitsRows = {"2:tankgirl", "1:sgt_rook", "0:ironhide"};

  // Mallory's game as she left it: her own message, friend and invitations held here. (The
  // message's id is below most of recruit's: a refresh asks for every message above it.)
  Become("mallory");
  const std::map<std::string, std::string> held = {
      {"messages.txt", "##,1,bravo,2031-4-1,\"For mallory only\"\n"},
      {"friends_list.txt", "#,bravo,\n"},
      {"invites_sent.txt", "#,charlie,\n"},
      {"invites_recvd.txt", "#,delta,\n"}};
  for (const auto& file : held) WriteAll(Web(file.first), file.second);
  // Then her user-name file names recruit.
  GetInternet().WriteStoredUserName("recruit");
  server.Clear();
  Become("mallory");
  runStartUpUpdate();
  mode.Leave();
  mode.Enter();
  Settle();
  const std::string log = server.Log();
  for (const char* script : {"get_messages.php", "get_friends.php", "get_friendship_invites_sent.php",
                             "get_friendship_invites_recvd.php"}) {
    size_t asked = 0;
    for (size_t at = 0; (at = log.find(std::string(script) + "\t&username=recruit", at)) != log.npos; ++at)
      ++asked;
    EXPECT_EQ(asked, 3u) << script << " asked by the screen twice and by the update once\n" << log;
  }
  EXPECT_FALSE(GetInternet().HoldsSecret());
  EXPECT_EQ(senders(), std::vector<std::string>{"bravo"}) << "recruit's inbox reached another game";
  ASSERT_NE(OpenInbox(), nullptr);
  ASSERT_EQ(OpenInbox()->Rows().size(), 1u);
  EXPECT_EQ(OpenInbox()->Rows()[0].text, "For mallory only");
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"2:delta", "1:charlie", "0:bravo"}));
  EXPECT_FALSE(IsFriend("ironhide"));
  for (const auto& file : held) EXPECT_EQ(ReadAll(Web(file.first)), file.second) << file.first;

  // Recruit's own game reads them all, on the screen and in the update.
  Become("recruit");
  SignInAsSeeded(server, "recruit");
  Become("recruit");
  EXPECT_EQ(senders(), recruitsInbox);
  ASSERT_NE(OpenInbox(), nullptr);
  EXPECT_EQ(OpenInbox()->Rows().size(), recruitsInbox.size());
  EXPECT_EQ(rowNames(), recruitsRows);
  EXPECT_TRUE(IsFriend("ironhide"));
  CloseAll();
  std::remove(GetMessageDatabase().FilePath().c_str());
  GetMessageDatabase().Clear();
  runStartUpUpdate();
  EXPECT_EQ(senders(), recruitsInbox) << "the start-up update brought the inbox";
}

// The badge upload makes no player: not one that only looks like another (IRONHIDE beside
// ironhide), not one that never signed up.
TEST_F(OnlineTwoClientsTest, TheBadgeUploadNeverMakesAPlayer) {
  for (const char* name : {"IRONHIDE", "nobody_yet"}) {
    SCOPED_TRACE(name);
    Become(std::string("ghost_") + name);
    GetInternet().WriteStoredUserName(name);
    Become(std::string("ghost_") + name);
    GUI_OL_Window::OnEditBadge(0);
    GUI_OL_BadgeDesigner* designer = OpenBadgeDesignerWindow();
    ASSERT_NE(designer, nullptr);
    GUI_OL_BadgeDesigner::OnSave(0);
    Settle();
    EXPECT_FALSE(designer->LastUploadOk());
    DismissMessage();
    delete designer;
    EXPECT_EQ(server.Control(std::string("/server/getuserprofile.php?&username=x&profilename=") + name),
              std::string("[profile]\nusername = ") + name + "\n")
        << "no such player";
    EXPECT_EQ(server.Control(std::string("/server/get_regiment_badge.php?&use=x&badge_user=") + name),
              "response,false,\n");
  }
}

// A player who signed up before the server gave secrets saves the profile as ever and keeps
// the name; a game elsewhere whose user-name file names them is refused afterwards.
TEST_F(OnlineTwoClientsTest, APlayerFromBeforeSecretsSavesAsEverAndKeepsTheName) {
  server.Sql("INSERT INTO users (name, general, regiment) VALUES ('veteran', 'Old General', 'Old Guard')");
  for (const char* game : {"veteran", "impostor"}) {
    Become(game);
    GetInternet().WriteStoredUserName("veteran");
    Become(game);
    GUI_OL_Window* w = OpenProfileWindowDialog();
    ASSERT_NE(w, nullptr);
    Type(w->Field(0), "veteran");
    Type(w->Field(1), std::string(game) + " General");
    Type(w->Field(2), "Old Guard");
    GUI_OL_Window::OnSaveChanges(0);
    Settle();
    if (std::string(game) == "veteran") {
      EXPECT_EQ(SavedSaid(), GetTranslation("OL_PROFILE_SAVED_TITLE")) << MessageBoxText();
      EXPECT_TRUE(GetInternet().HoldsSecret());
    } else {
      EXPECT_EQ(MessageBoxText(), "The player name veteran is taken. Please choose another.");
      EXPECT_FALSE(GetInternet().HoldsSecret());
    }
    DismissMessage();
  }
  EXPECT_NE(server.Control("/server/getuserprofile.php?&username=x&profilename=veteran")
                .find("general_name = veteran General\n"),
            std::string::npos);
  // Back on its own machine, the veteran goes on.
  Become("veteran");
  Invite("ironhide");
  EXPECT_EQ(MessageBoxText(), "");
  EXPECT_NE(Row("ironhide", GUI_OL_FriendStrip::kSent), nullptr);
}

TEST_F(OnlineTwoClientsTest, FriendsInviteAcceptRejectCancelAndDeleteAsBothPlayersSeeThem) {
  Become("bravo");
  SignUp("bravo");
  Become("alpha");
  SignUp("alpha");
  // A refused invitation says why and changes no row.
  Invite("nobody_here");
  EXPECT_NE(MessageBoxText(), "");
  DismissMessage();
  delete OpenAddFriendDialog();
  EXPECT_EQ(Row("nobody_here", GUI_OL_FriendStrip::kSent), nullptr);
  for (const char* hostile : kHostileModes) {
    server.SetMode("invite_friend.php", hostile);
    Invite("bravo");
    EXPECT_NE(MessageBoxText(), "") << hostile;
    DismissMessage();
    EXPECT_NE(OpenAddFriendDialog(), nullptr) << "the dialog stays for another try: " << hostile;
    delete OpenAddFriendDialog();
    EXPECT_EQ(Row("bravo", GUI_OL_FriendStrip::kSent), nullptr) << hostile;
  }
  server.SetMode("invite_friend.php", "");
  Invite("bravo");
  EXPECT_EQ(MessageBoxText(), "");
  EXPECT_EQ(OpenAddFriendDialog(), nullptr) << "closed once sent";
  ASSERT_NE(Row("bravo", GUI_OL_FriendStrip::kSent), nullptr);
  // And one to cancel.
  Invite("sgt_rook");
  ASSERT_NE(Row("sgt_rook", GUI_OL_FriendStrip::kSent), nullptr);
  GUI_OL_FriendStrip::OnCancel(RowIndex("sgt_rook", GUI_OL_FriendStrip::kSent));
  Settle();
  EXPECT_EQ(Row("sgt_rook", GUI_OL_FriendStrip::kSent), nullptr);

  // Bravo: the seeded welcome invitation and alpha's.
  Become("bravo");
  ASSERT_NE(Row("alpha", GUI_OL_FriendStrip::kReceived), nullptr);
  ASSERT_NE(Row("tankgirl", GUI_OL_FriendStrip::kReceived), nullptr);
  // Hostile accept: error shown, the invitation still there.
  for (const char* hostile : kHostileModes) {
    // A transport failure hits the list refreshes too; a refusal is the answer to the
    // accept alone (the lists that follow are real).
    server.SetMode(std::string(hostile) == "refuse" ? "accept_friendship_invite.php" : "*", hostile);
    GUI_OL_FriendStrip::OnAccept(RowIndex("alpha", GUI_OL_FriendStrip::kReceived));
    Settle();
    EXPECT_NE(MessageBoxText(), "") << hostile;
    DismissMessage();
    EXPECT_NE(Row("alpha", GUI_OL_FriendStrip::kReceived), nullptr) << hostile;
    EXPECT_EQ(Row("alpha", GUI_OL_FriendStrip::kFriend), nullptr) << hostile;
  }
  server.SetMode("*", "");
  server.SetMode("accept_friendship_invite.php", "");
  GUI_OL_FriendStrip::OnAccept(RowIndex("alpha", GUI_OL_FriendStrip::kReceived));
  Settle();
  EXPECT_EQ(MessageBoxText(), "");
  EXPECT_NE(Row("alpha", GUI_OL_FriendStrip::kFriend), nullptr);
  EXPECT_TRUE(IsFriend("alpha"));
  GUI_OL_FriendStrip::OnReject(RowIndex("tankgirl", GUI_OL_FriendStrip::kReceived));
  Settle();
  EXPECT_EQ(Row("tankgirl", GUI_OL_FriendStrip::kReceived), nullptr);
  EXPECT_FALSE(IsFriend("tankgirl"));

  // Alpha sees bravo as a friend, then removes them; both lose the friendship.
  Become("alpha");
  ASSERT_NE(Row("bravo", GUI_OL_FriendStrip::kFriend), nullptr);
  // Cancelled on the please-wait window: the rows stay as they were.
  // (The server holds the delete without carrying it out.)
  server.SetMode("delete_friend.php", "stall");
  GUI_OL_FriendStrip::OnDelete(RowIndex("bravo", GUI_OL_FriendStrip::kFriend));
  GetThreadManager().CancelCurrent();
  EXPECT_FALSE(GetThreadManager().Busy()) << "the runner is free at once";
  Settle();
  EXPECT_NE(Row("bravo", GUI_OL_FriendStrip::kFriend), nullptr) << "a cancelled update changes no row";
  server.SetMode("delete_friend.php", "");
  // Re-entering while the refresh is cancelled keeps the cached rows too.
  CloseAll();
  server.SetMode("get_friends.php", "stall");
  mode.Enter();
  GetThreadManager().CancelCurrent();
  Settle();
  EXPECT_NE(Row("bravo", GUI_OL_FriendStrip::kFriend), nullptr);
  server.SetMode("get_friends.php", "");
  server.SetMode("delete_friend.php", "reset");
  GUI_OL_FriendStrip::OnDelete(RowIndex("bravo", GUI_OL_FriendStrip::kFriend));
  Settle();
  EXPECT_NE(MessageBoxText(), "");
  DismissMessage();
  EXPECT_NE(Row("bravo", GUI_OL_FriendStrip::kFriend), nullptr) << "a failed delete keeps the friend";
  server.SetMode("delete_friend.php", "");
  GUI_OL_FriendStrip::OnDelete(RowIndex("bravo", GUI_OL_FriendStrip::kFriend));
  Settle();
  EXPECT_EQ(Row("bravo", GUI_OL_FriendStrip::kFriend), nullptr);
  Become("bravo");
  EXPECT_EQ(Row("alpha", GUI_OL_FriendStrip::kFriend), nullptr);
}

TEST_F(OnlineTwoClientsTest, MessageCompareAndABadgeTheOtherPlayerSees) {
  Become("bravo");
  SignUp("bravo");
  Become("alpha");
  SignUp("alpha");
  Invite("bravo");
  Become("bravo");
  GUI_OL_FriendStrip::OnAccept(RowIndex("alpha", GUI_OL_FriendStrip::kReceived));
  Settle();
  // Bravo designs and saves a badge: it goes up tagged with bravo's name.
  ASSERT_NE(OpenProfileWindowDialog(), nullptr);
  GUI_OL_Window::OnEditBadge(0);
  GUI_OL_BadgeDesigner* designer = OpenBadgeDesignerWindow();
  ASSERT_NE(designer, nullptr);
  designer->Editor(1)->Step(1);
  // A failed upload keeps the badge here, whole.
  server.SetMode("upload_regiment_logo.php", "reset");
  GUI_OL_BadgeDesigner::OnSave(0);
  Settle();
  EXPECT_FALSE(designer->LastUploadOk());
  const std::string first = ReadAll(OwnBadgePath());
  ASSERT_GT(first.size(), 100u);
  server.SetMode("upload_regiment_logo.php", "");
  server.Clear();
  GUI_OL_BadgeDesigner::OnSave(0);
  Settle();
  EXPECT_TRUE(designer->LastUploadOk());
  const std::string log = server.Log();
  const std::string tagHex = "627261766f" + std::string(2 * (32 - 5), '0');  // "bravo", zero-filled
  const std::string body = log.substr(log.find("upload_regiment_logo.php"));
  EXPECT_NE(body.find(tagHex + "ffd8"), std::string::npos) << "tag, then the JPEG";
  ASSERT_NE(OpenProfileWindowDialog()->BadgeSprite().texture, nullptr);
  EXPECT_EQ(OpenProfileWindowDialog()->BadgeSprite().texture->Name(), kOwnBadgeName)
      << "the new badge shows at once";
  delete designer;

  // Alpha writes to bravo from the friend row and compares with them.
  Become("alpha");
  ASSERT_NE(Row("bravo", GUI_OL_FriendStrip::kFriend), nullptr);
  GUI_OL_FriendStrip::OnMessage(RowIndex("bravo", GUI_OL_FriendStrip::kFriend));
  GUI_OL_SendMessage* send = OpenSendMessage();
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->RecipientField()->GetText(), "bravo");
  Type(send->TextField(), "Well fought at the ford");
  GUI_OL_SendMessage::OnSend(0);
  Settle();
  EXPECT_EQ(OpenSendMessage(), nullptr) << MessageBoxText();

  GUI_OL_FriendStrip::OnCompare(RowIndex("bravo", GUI_OL_FriendStrip::kFriend));
  GUI_OL_Compare* compare = OpenProfileComparisonWindow();
  ASSERT_NE(compare, nullptr);
  EXPECT_EQ(compare->Title(), "alpha Vs bravo");
  Settle();
  ASSERT_NE(compare->LeftPanel(), nullptr);
  ASSERT_NE(compare->RightPanel(), nullptr);
  EXPECT_EQ(compare->LeftPanel()->Value(0), "alpha");
  EXPECT_EQ(compare->RightPanel()->Value(0), "bravo");
  EXPECT_FALSE(compare->RightPanel()->Value(2).empty()) << "bravo's general";
  EXPECT_TRUE(compare->RightPanel()->HasBadge());
  const CLoadedTexture* badge = compare->RightPanel()->BadgeSprite().texture;
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->Name(), "ztk_badge_bravo.jpg");
  EXPECT_NE(badge->Texture(), nullptr) << "the downloaded badge loads";
  const std::string cached = ReadAll(GetUserFolder(USERFOLDER_BADGE_DATABASE) + "/ztk_badge_bravo.jpg");
  EXPECT_EQ(cached, ReadAll(UserRoot() + "/bravo/bitmaps/regiment_badge.jpg"))
      << "bravo's badge reached alpha";
  EXPECT_EQ(compare->RightPanel()->Status(), "");
  delete compare;

  // HQ unreachable: each side says so instead of showing its labels over empty values.
  server.SetMode("getuserprofile.php", "refuse");
  GUI_OL_FriendStrip::OnCompare(RowIndex("bravo", GUI_OL_FriendStrip::kFriend));
  compare = OpenProfileComparisonWindow();
  ASSERT_NE(compare, nullptr);
  Settle();
  ASSERT_NE(compare->RightPanel(), nullptr);
  for (GUI_OL_UserComparison* panel : {compare->LeftPanel(), compare->RightPanel()}) {
    EXPECT_EQ(panel->Status(), GetTranslation("OL_COMPARE_OFFLINE"));
    EXPECT_EQ(panel->Value(2), "");
    EXPECT_FALSE(panel->HasBadge());
  }
  server.SetMode("getuserprofile.php", "");
  delete compare;

  // Bravo finds the message.
  Become("bravo");
  bool found = false;
  for (const OnlineMessage& m : GetMessageDatabase().Messages())
    found = found || (m.sender == "alpha" && m.text == "Well fought at the ford");
  EXPECT_TRUE(found);
}

// A new player from the main menu: Online, sign up with suggested names, a badge, a seeded
// player added, the seeded welcome invitation accepted, a message and a comparison; then
// back to the menu and Online again: all kept.
TEST_F(OnlineTwoClientsTest, ANewPlayerFromTheMainMenuKeepsEverythingAfterLeavingAndComingBack) {
  Become("newbie");
  CloseAll();
  Game& game = GetGame();
  game.SetGameMode(MODE_MAIN_MENU);
  game.SetGameMode(MODE_ONLINE);
  ASSERT_EQ(game.CurrentModeNumber, MODE_ONLINE);
  auto settle = [&] {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    do {
      GetWindowOrder().FlushDeleted();
      game.CurrentMode->Draw();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (GetThreadManager().Busy() && std::chrono::steady_clock::now() < until);
    game.CurrentMode->Draw();
    GetWindowOrder().FlushDeleted();
  };
  settle();
  GUI_OL_Window* w = OpenProfileWindowDialog();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Field(0)->GetText(), "") << "no name before sign-up";
  Type(w->Field(0), "newbie");
  GUI_OL_Window::OnRandomGeneralName(0);
  GUI_OL_Window::OnRandomRegimentName(0);
  const std::string general = w->Field(1)->GetText(), regiment = w->Field(2)->GetText();
  EXPECT_FALSE(general.empty());
  EXPECT_FALSE(regiment.empty());
  GUI_OL_Window::OnSaveChanges(0);
  settle();
  ASSERT_EQ(SavedSaid(), GetTranslation("OL_PROFILE_SAVED_TITLE")) << MessageBoxText();
  DismissMessage();
  ASSERT_EQ(ReadStoredUserName(), "newbie");

  GUI_OL_Window::OnEditBadge(0);
  ASSERT_NE(OpenBadgeDesignerWindow(), nullptr);
  OpenBadgeDesignerWindow()->Editor(0)->Step(1);
  GUI_OL_BadgeDesigner::OnSave(0);
  settle();
  EXPECT_TRUE(OpenBadgeDesignerWindow()->LastUploadOk());
  delete OpenBadgeDesignerWindow();
  ASSERT_NE(OpenInbox(), nullptr);
  EXPECT_TRUE(OpenInbox()->ShowsOwnBadgePicture()) << "the inbox shows the new badge too";
  ASSERT_NE(OpenInbox()->OwnBadgeSprite().texture, nullptr);
  EXPECT_EQ(OpenInbox()->OwnBadgeSprite().texture->Name(), kOwnBadgeName);

  // The sign-up brought the new name's friends: the seeded welcome invitation.
  EXPECT_NE(Row("tankgirl", GUI_OL_FriendStrip::kReceived), nullptr);
  GUI_OL_Friends::OnAdd(0);
  Type(OpenAddFriendDialog()->NameField(), "ironhide");
  GUI_OL_AddFriend::OnAdd(0);
  settle();
  ASSERT_NE(Row("ironhide", GUI_OL_FriendStrip::kSent), nullptr);
  ASSERT_NE(Row("tankgirl", GUI_OL_FriendStrip::kReceived), nullptr);
  GUI_OL_FriendStrip::OnAccept(RowIndex("tankgirl", GUI_OL_FriendStrip::kReceived));
  settle();
  ASSERT_NE(Row("tankgirl", GUI_OL_FriendStrip::kFriend), nullptr);
  GUI_OL_FriendStrip::OnMessage(RowIndex("tankgirl", GUI_OL_FriendStrip::kFriend));
  Type(OpenSendMessage()->TextField(), "Thanks for the welcome");
  GUI_OL_SendMessage::OnSend(0);
  settle();
  EXPECT_EQ(OpenSendMessage(), nullptr);
  GUI_OL_FriendStrip::OnCompare(RowIndex("tankgirl", GUI_OL_FriendStrip::kFriend));
  settle();
  ASSERT_NE(OpenProfileComparisonWindow(), nullptr);
  ASSERT_NE(OpenProfileComparisonWindow()->RightPanel(), nullptr);
  EXPECT_EQ(OpenProfileComparisonWindow()->RightPanel()->Value(2), "Mira Osei");
  EXPECT_EQ(OpenProfileComparisonWindow()->LeftPanel()->Value(2), Windows1252ToUtf8(general));

  game.SetGameMode(MODE_MAIN_MENU);
  EXPECT_EQ(OpenProfileWindowDialog(), nullptr);
  EXPECT_EQ(OpenProfileComparisonWindow(), nullptr);
  game.SetGameMode(MODE_ONLINE);
  settle();
  w = OpenProfileWindowDialog();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Field(0)->GetText(), "newbie");
  EXPECT_EQ(w->Field(1)->GetText(), general);
  EXPECT_EQ(w->Field(2)->GetText(), regiment);
  ASSERT_NE(w->BadgeSprite().texture, nullptr);
  EXPECT_EQ(w->BadgeSprite().texture->Name(), kOwnBadgeName);
  EXPECT_NE(Row("tankgirl", GUI_OL_FriendStrip::kFriend), nullptr);
  EXPECT_NE(Row("ironhide", GUI_OL_FriendStrip::kSent), nullptr);
  game.SetGameMode(MODE_MAIN_MENU);
}

// Draws the window until no worker runs (the window is not part of the online screen).
template <typename Window>
void SettleWindow(Window* window) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (GetThreadManager().Busy() && std::chrono::steady_clock::now() < until) {
    window->Draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  window->Draw();
}

// The Online tab as the browser shows it, after its refresh from the worker.
GUI_BB_OnlineBrowser* OpenOnlineTab() {
  auto* tab = new GUI_BB_OnlineBrowser();
  tab->SetRect(0.0f, 0.0f, 1000.0f, 600.0f);
  tab->Layout();
  SettleWindow(tab);
  return tab;
}

// The challenge the tab shows that `is` picks (the last such), or null.
template <typename Pick>
SIM_ChallengeInfo* ShownChallenge(GUI_BB_OnlineBrowser* tab, Pick is) {
  SIM_ChallengeInfo* found = nullptr;
  for (SIM_ChallengeInfo* info : tab->shown)
    if (is(*info)) found = info;
  return found;
}

// A challenge's details, opened from its row, after the poster's profile came in.
GUI_BB_ChallengeDetails* OpenDetails(SIM_ChallengeInfo* info) {
  GUI_BB_ChallengeDetails* details = OpenChallengeDetails(info);
  SettleWindow(details);
  return details;
}

// A downloaded challenge's battle started the way the loading screen starts it (not
// through it: no frames run here), the game's random numbers from `seed`.
void StartAsLoaded(uint32_t seed) {
  InitRandomWithSeed(seed);
  GetBattle().Start();
}

// A challenge is posted under the poster's name: a player who never signed up is asked to,
// and OK opens the profile where that is done. Nothing reaches the server meanwhile.
TEST_F(OnlineTwoClientsTest, PostingAChallengeBeforeSigningUpAsksForASignUp) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  ASSERT_FALSE(scenarios.Campaign().empty());
  Become("nobody");
  ASSERT_FALSE(UserNameFileExists());
  SIM_Battle& battle = GetBattle();
  battle.scenario = scenarios.Campaign().front();
  battle.playerDefends = false;
  delete OpenProfileWindowDialog();
  OpenPostChallenge();
  GUI_PostChallenge* post = GetPostChallengeDialog();
  ASSERT_NE(post, nullptr);
  GUI_PostChallenge::OnUpload(0);
  SettleWindow(post);
  EXPECT_EQ(MessageBoxText(), GetTranslation("POST_CHALLENGE_SIGN_UP"));
  EXPECT_EQ(GetPostChallengeDialog(), post) << "the dialog stays for the post after signing up";
  EXPECT_EQ(server.Log().find("postchallenge.php"), std::string::npos) << server.Log();
  ASSERT_NE(OpenMessageBox(), nullptr);
  GUI_Message::OnOK(0);
  GUI_OL_Window* profile = OpenProfileWindowDialog();
  ASSERT_NE(profile, nullptr) << "OK opens the profile to sign up in";
  // In front of the Post dialog, and taking the input: a click on its name field, where
  // the Post dialog lies beneath, gives that field the keys.
  mode.Draw();
  GetWindowOrder().FlushDeleted();
  ASSERT_FALSE(GetWindowOrder().OpenWindows().empty());
  EXPECT_EQ(GetWindowOrder().OpenWindows().back(), profile) << "the profile lies behind another window";
  GUI_TextEditWindow* name = profile->Field(0);
  const float x = (name->left + name->right) / 2.0f, y = (name->top + name->bottom) / 2.0f;
  EXPECT_TRUE(post->HitTest(x, y)) << "the test clicks where the two dialogs overlap";
  GUI_InputManager::SetCursorReader([x, y](float& mx, float& my) {
    mx = x;
    my = y;
  });
  GetInputManager().Poll();
  mode.OnLeftDown();
  GUI_InputManager::SetCursorReader(nullptr);
  EXPECT_TRUE(name->IsFocused()) << "the click went to a window over the profile";
  SignUp("nobody");
  GUI_PostChallenge::OnUpload(0);
  SettleWindow(post);
  GetWindowOrder().FlushDeleted();
  EXPECT_EQ(GetPostChallengeDialog(), nullptr) << MessageBoxText();
  EXPECT_NE(server.Log().find("postchallenge.php"), std::string::npos) << "posted once signed up";
  battle.scenario = nullptr;
}

// The profile opened to sign up before a post is a dialog over the Post dialog: its close
// button and Escape (the battle screen's, where the post-mortem stands) close it, and so
// does a sign-up that went through; the Post dialog stays for the post each time.
// Dragged by its title bar, all of it moves: the rank row, the badge and its button.
TEST_F(OnlineTwoClientsTest, TheProfileOpenedToSignUpClosesAndMovesLikeADialog) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  ASSERT_FALSE(scenarios.Campaign().empty());
  Become("latecomer");
  SIM_Battle& battle = GetBattle();
  battle.scenario = scenarios.Campaign().front();
  battle.playerDefends = false;
  const int32_t stateBefore = battle.state;
  battle.state = BATTLE_OVER;
  delete OpenProfileWindowDialog();
  OpenPostChallenge();
  GUI_PostChallenge* post = GetPostChallengeDialog();
  ASSERT_NE(post, nullptr);
  GUI_InputManager& in = GetInputManager();
  float mx = 0.0f, my = 0.0f;
  GUI_InputManager::SetCursorReader([&mx, &my](float& x, float& y) {
    x = mx;
    y = my;
  });
  // Upload, then OK on "Sign up first", as the player does.
  auto askForProfile = [&]() -> GUI_OL_Window* {
    GUI_PostChallenge::OnUpload(0);
    SettleWindow(post);
    if (OpenMessageBox() == nullptr) return nullptr;
    GUI_Message::OnOK(0);
    GetWindowOrder().FlushDeleted();
    return OpenProfileWindowDialog();
  };
  // One frame of the battle screen's windows with the pointer at (x, y).
  auto frame = [&](float x, float y) {
    mx = x;
    my = y;
    in.Poll();
    GetWindowOrder().Process();
    GetWindowOrder().Draw();
  };

  const struct {
    const char* how;
    std::function<void(GUI_OL_Window*)> close;
  } closings[] = {
      {"close button",
       [&](GUI_OL_Window* w) {
         ASSERT_NE(w->CloseButton(), nullptr) << "no close button";
         w->Draw();  // the button takes its place on the title bar
         const GUI_ButtonBase* b = w->CloseButton();
         frame((b->left + b->right) / 2.0f, (b->top + b->bottom) / 2.0f);
         GetWindowOrder().LeftClick();
       }},
      {"Escape", [&](GUI_OL_Window*) { GetBattleScreen().OnKeyDown(GUI_BattleScreen::kKeyEscape); }},
  };
  for (const auto& c : closings) {
    SCOPED_TRACE(c.how);
    GUI_OL_Window* profile = askForProfile();
    ASSERT_NE(profile, nullptr);
    c.close(profile);
    GetWindowOrder().FlushDeleted();
    EXPECT_EQ(OpenProfileWindowDialog(), nullptr) << "the profile is still open";
    EXPECT_EQ(GetPostChallengeDialog(), post) << "the Post dialog went with it";
    EXPECT_EQ(OpenConfirmDialog(), nullptr) << "Escape offered to quit instead";
    EXPECT_EQ(OpenMessageBox(), nullptr);
  }

  GUI_OL_Window* profile = askForProfile();
  ASSERT_NE(profile, nullptr);
  // Dragged by its title bar, 60 pixels right and 40 down.
  profile->Draw();
  const GUI_Rect rankBefore = profile->RankBox(), xpBefore = profile->XpBox();
  const int areaLeft = profile->BadgeArea().left, areaTop = profile->BadgeArea().top;
  const int rankAreaLeft = profile->RankArea().left;
  const float badgeX = profile->BadgeSprite().v[0].x, badgeY = profile->BadgeSprite().v[0].y;
  const int buttonLeft = profile->EditBadgeButton()->left, leftBefore = profile->left;
  const float gx = (profile->TitleBar().left + profile->TitleBar().right) / 2.0f;
  const float gy = (profile->TitleBar().top + profile->TitleBar().bottom) / 2.0f + 6.0f;
  frame(gx, gy);
  in.OnLeftDown();
  frame(gx, gy);
  for (int i = 1; i <= 4; ++i) frame(gx + 15.0f * i, gy + 10.0f * i);
  in.OnLeftUp();
  frame(gx + 60.0f, gy + 40.0f);
  EXPECT_EQ(profile->left - leftBefore, 60) << "the window was not dragged";
  EXPECT_EQ(profile->RankBox().left - rankBefore.left, 60);
  EXPECT_EQ(profile->RankBox().top - rankBefore.top, 40);
  EXPECT_EQ(profile->XpBox().left - xpBefore.left, 60);
  EXPECT_EQ(profile->XpBox().bottom - xpBefore.bottom, 40);
  EXPECT_EQ(profile->RankArea().left - rankAreaLeft, 60);
  EXPECT_EQ(profile->BadgeArea().left - areaLeft, 60);
  EXPECT_EQ(profile->BadgeArea().top - areaTop, 40);
  EXPECT_FLOAT_EQ(profile->BadgeSprite().v[0].x - badgeX, 60.0f);
  EXPECT_FLOAT_EQ(profile->BadgeSprite().v[0].y - badgeY, 40.0f);
  EXPECT_EQ(profile->EditBadgeButton()->left - buttonLeft, 60);

  // Its badge designer, over it, moves whole too: each layer's preview and the picture.
  {
    const GUI_ButtonBase* b = profile->EditBadgeButton();
    frame((b->left + b->right) / 2.0f, (b->top + b->bottom) / 2.0f);
    GetWindowOrder().LeftClick();
    GUI_OL_BadgeDesigner* designer = OpenBadgeDesignerWindow();
    ASSERT_NE(designer, nullptr) << "Design badge opened nothing";
    designer->Draw();
    const GUI_Rect box = designer->Editor(1)->PreviewBox();
    const int badgeLeft = designer->Badge()->left;
    const float pictureX = designer->PictureX();
    const float dx = (designer->TitleBar().left + designer->TitleBar().right) / 2.0f;
    const float dy = (designer->TitleBar().top + designer->TitleBar().bottom) / 2.0f + 6.0f;
    frame(dx, dy);
    in.OnLeftDown();
    frame(dx, dy);
    frame(dx - 20.0f, dy + 10.0f);
    in.OnLeftUp();
    frame(dx - 20.0f, dy + 10.0f);
    EXPECT_EQ(designer->Badge()->left - badgeLeft, -20) << "the designer was not dragged";
    EXPECT_EQ(designer->Editor(1)->PreviewBox().left - box.left, -20);
    EXPECT_EQ(designer->Editor(1)->PreviewBox().top - box.top, 10);
    EXPECT_FLOAT_EQ(designer->PictureX() - pictureX, -20.0f);
    delete designer;
  }

  // The sign-up goes through: "Profile saved" over the Post dialog, the profile gone.
  SignUp("latecomer");
  GetWindowOrder().Process();
  EXPECT_EQ(OpenProfileWindowDialog(), nullptr) << "the profile stays over the Post dialog";
  EXPECT_EQ(GetPostChallengeDialog(), post);
  GUI_InputManager::SetCursorReader(nullptr);
  GUI_PostChallenge::OnUpload(0);
  SettleWindow(post);
  GetWindowOrder().FlushDeleted();
  EXPECT_NE(server.Log().find("postchallenge.php"), std::string::npos) << "posted once signed up";
  battle.state = stateBefore;
  battle.scenario = nullptr;
}

// The challenge loop: alpha attacked border_crossing, keeps the recording (it shows in
// the picker) and posts the battle with it; bravo refreshes the Online tab, opens the
// details, downloads, defends against alpha's recorded units and rates the challenge.
TEST_F(OnlineTwoClientsTest, OnePlayerPostsABattleAnotherDownloadsDefendsAndRatesIt) {
  SIM_ScenarioManager& scenarios = SIM_ScenarioManager::Get();
  scenarios.Load();
  SIM_Scenario* crossing = nullptr;
  for (SIM_Scenario* s : scenarios.Campaign())
    if (s->name == "border_crossing") crossing = s;
  ASSERT_NE(crossing, nullptr);

  Become("alpha");
  SignUp("alpha");
  // Alpha's attack: the shipped deployments stand in for the ones the battle recorded.
  SIM_Battle& battle = GetBattle();
  battle.scenario = crossing;
  battle.playerDefends = false;
  SIM_ChallengeRecording& recording = GetChallengeRecording();
  recording.Clear();
  recording.SetFile(crossing->Folder() + "/recordings/Armoured Push.txt");
  recording.LoadDesigns();
  ASSERT_TRUE(recording.Load());
  size_t deployments = 0;  // units, a squad counting each of its members
  for (const auto& e : recording.entries) deployments += static_cast<size_t>(e->squadSize);
  ASSERT_GE(recording.entries.size(), 3u);
  ASSERT_EQ(SaveCurrentRecording(crossing, "Alpha Push"), "");
  bool listed = false;
  for (const std::string& file : ScenarioRecordings(crossing))
    listed = listed || file.find("Alpha Push") != file.npos;
  EXPECT_TRUE(listed) << "the saved recording is in the picker";

  OpenPostChallenge();
  GUI_PostChallenge* post = GetPostChallengeDialog();
  ASSERT_NE(post, nullptr);
  // A built-in map is found by name: the map option is off and cannot be ticked.
  EXPECT_FALSE(post->optionRows[0]->check->enabled);
  EXPECT_FALSE(post->options[0]);
  EXPECT_TRUE(post->options[2]);
  Type(post->nameEdit, "Alpha Crossing");
  Type(post->descriptionEdit, "Hold, if you can, the bridge");
  const int postedBefore = SIM_GlobalStats::Get().GetStat("custom_maps_posted");
  // A refused post says why and keeps the dialog.
  server.SetMode("postchallenge.php", "html500");
  GUI_PostChallenge::OnUpload(0);
  SettleWindow(post);
  EXPECT_EQ(GetPostChallengeDialog(), post);
  EXPECT_NE(MessageBoxText(), "");
  DismissMessage();
  server.SetMode("postchallenge.php", "");
  GUI_PostChallenge::OnUpload(0);
  GUI_PostChallenge::OnUpload(0);  // the second press while it sends starts nothing
  SettleWindow(post);
  GetWindowOrder().FlushDeleted();
  EXPECT_EQ(GetPostChallengeDialog(), nullptr) << MessageBoxText();
  EXPECT_EQ(SIM_GlobalStats::Get().GetStat("custom_maps_posted"), postedBefore) << "a built-in map";
  const std::string log = server.Log();
  size_t posts = 0;
  for (size_t at = 0; (at = log.find("postchallenge.php", at)) != std::string::npos; ++at) ++posts;
  EXPECT_EQ(posts, 2u) << "one refused, one sent";

  Become("bravo");
  SignUp("bravo");
  // The tab opens on the (empty) local list and fills from the worker.
  GUI_BB_OnlineBrowser* tab = OpenOnlineTab();
  SIM_ChallengeInfo* posted =
      ShownChallenge(tab, [](const SIM_ChallengeInfo& info) { return info.name == "Alpha Crossing"; });
  ASSERT_NE(posted, nullptr);
  EXPECT_EQ(posted->poster, "alpha");
  EXPECT_EQ(posted->description, "Hold, if you can, the bridge");
  EXPECT_FALSE(posted->custom);
  EXPECT_FALSE(posted->IsDownloaded());
  const std::string ztkid = posted->ztkid;

  GUI_BB_ChallengeDetails* details = OpenDetails(posted);
  EXPECT_EQ(details->deleteButton, nullptr) << "not bravo's challenge";
  EXPECT_FALSE(details->attackButton->enabled) << "a built-in map: defend only";
  bool hasName = false;
  for (const auto& kv : details->profile->values)
    hasName = hasName || (kv.first == "username" && kv.second == "alpha");
  EXPECT_TRUE(hasName);
  // Alpha sent no badge layers and saved no badge picture: the stand-in shows.
  auto* badge = dynamic_cast<GUI_RegimentBadge*>(details->profile->badge);
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->Picture(), "battle_icon.dds");
  GUI_BB_ChallengeDetails::OnDefend(0);
  SIM_Scenario* prepared = details->scenario;
  ASSERT_NE(prepared, nullptr) << MessageBoxText();
  EXPECT_EQ(prepared->id, ztkid);
  EXPECT_EQ(prepared->name, "border_crossing");
  EXPECT_NE(GetDefenseOptions(), nullptr);
  // The scripted defence is offered: the picker lists the package's recording.
  const std::vector<std::string> offered = ScenarioRecordings(prepared);
  bool packageRecording = false;
  for (const std::string& file : offered)
    packageRecording = packageRecording || file.find(ztkid) != file.npos;
  EXPECT_TRUE(packageRecording);
  delete GetDefenseOptions();

  // Defending against alpha's recording: the recorded units arrive.
  recording.Clear();
  recording.SetFile(ChallengeFolder(ztkid) + "/recordings/deployment.txt");
  SIM_Battle& defence = GetBattle();
  defence.playerDefends = true;
  defence.aiUnitSource = AI_UNITS_SCRIPTED;
  defence.scenario = prepared;
  StartAsLoaded(1234);
  defence.Begin();
  for (int i = 0; i < 20000 && defence.battleClock < 16000.0f && defence.state == BATTLE_RUNNING; ++i)
    defence.Update();
  ASSERT_NE(defence.AttackerArmy(), nullptr);
  EXPECT_EQ(defence.AttackerArmy()->allUnits.size(), deployments) << "alpha's deployments were replayed";

  // Rating: both rows need a star; the comment goes with it.
  battle.scenario = prepared;
  OpenRateChallenge();
  GUI_BS_RateChallenge* rate = GetRateChallengeDialog();
  ASSERT_NE(rate, nullptr);
  rate->Draw();
  EXPECT_FALSE(rate->submit->enabled);
  auto clickStar = [](GUI_BS_RatingPicker* p, int n) {
    p->LeftClick(p->left + 18.0f + 36.0f * (n - 1), p->top + 18.0f);
  };
  clickStar(rate->difficulty, 3);
  rate->Draw();
  EXPECT_FALSE(rate->submit->enabled);
  clickStar(rate->enjoyment, 5);
  clickStar(rate->difficulty, 4);
  rate->Draw();
  EXPECT_TRUE(rate->submit->enabled);
  EXPECT_EQ(rate->difficulty->value, 4);
  Type(rate->comment, "Held it, barely");
  GUI_BS_RateChallenge::OnSubmit(0);
  SettleWindow(rate);
  GetWindowOrder().FlushDeleted();
  EXPECT_EQ(GetRateChallengeDialog(), nullptr) << MessageBoxText();

  // The server holds the rating and the comment: alpha sees them.
  std::string reply;
  ASSERT_TRUE(GetChallengeServerHooks().fetchDetails(ztkid, "alpha", &reply));
  const ChallengeDetailsReply seen = ParseChallengeDetails(reply);
  ASSERT_EQ(seen.comments.size(), 1u);
  EXPECT_EQ(seen.comments[0].commenter, "bravo");
  EXPECT_EQ(seen.comments[0].text, "Held it, barely");
  // A refresh brings only newer challenges: a list asked afresh shows the new counts.
  ReplaceProcessWide<SIM_ChallengeDatabase>(std::make_unique<SIM_ChallengeDatabase>());
  std::remove(GetChallengeDatabase().path.c_str());
  ASSERT_TRUE(GetChallengeDatabase().Refresh(GetChallengeServerHooks().fetchList));
  const SIM_ChallengeInfo* rated = nullptr;
  for (const auto& info : GetChallengeDatabase().challenges)
    if (info->ztkid == ztkid) rated = info.get();
  ASSERT_NE(rated, nullptr);
  EXPECT_FLOAT_EQ(rated->difficulty, 4.0f);
  EXPECT_FLOAT_EQ(rated->enjoyment, 5.0f);
  delete details;
  delete tab;
}

// The other side of the loop: a posted map of a player's own is downloaded and attacked
// until the battle is decided, with the options' own unit source (not a defence's stale
// scripted one).
TEST_F(OnlineTwoClientsTest, APostedCustomMapIsDownloadedAndAttackedToItsOutcome) {
  SIM_ScenarioManager::Get().Load();
  Become("bravo");
  SignUp("bravo");
  GUI_BB_OnlineBrowser* tab = OpenOnlineTab();
  SIM_ChallengeInfo* ridge = ShownChallenge(tab, [](const SIM_ChallengeInfo& info) { return info.custom; });
  ASSERT_NE(ridge, nullptr) << "the server's seeded custom map";
  const std::string ztkid = ridge->ztkid;

  GUI_BB_ChallengeDetails* details = OpenDetails(ridge);
  ASSERT_TRUE(details->attackButton->enabled);
  SIM_Battle& battle = GetBattle();
  battle.aiUnitSource = AI_UNITS_SCRIPTED;  // left by an earlier defence
  GUI_BB_ChallengeDetails::OnAttack(0);
  SIM_Scenario* prepared = details->scenario;
  ASSERT_NE(prepared, nullptr) << MessageBoxText();
  EXPECT_EQ(prepared->id, ztkid);
  EXPECT_EQ(prepared->Folder(), ChallengeFolder(ztkid));
  EXPECT_FALSE(battle.playerDefends);
  ASSERT_NE(GetAttackOptions(), nullptr);
  OnAttackOption(1);
  EXPECT_EQ(GetAttackOptions(), nullptr);
  EXPECT_EQ(battle.aiUnitSource, AI_UNITS_ALL);
  ASSERT_EQ(battle.scenario, prepared);

  // The computer deploys its defence.
  prepared->classic.timeLimit = 90000.0f;
  StartAsLoaded(4321);
  std::vector<SIM_UnitDesign*> tanks;
  for (SIM_UnitDesign* d : BuildDeployableDesignList())
    if (d->GetSizeType() == 2) tanks.push_back(d);
  ASSERT_FALSE(tanks.empty());
  int placed = 0;
  for (const auto& sq : prepared->grid) {
    if (!sq || !sq->attackerFlag || sq->kind == SIM_MapSquare::KIND_EMPLACEMENT || placed == 4) continue;
    if (battle.playerArmy->DeployDesign(sq->column, sq->row, tanks[placed % tanks.size()], 1, 180.0f, false))
      ++placed;
  }
  ASSERT_GT(placed, 0);
  battle.Begin();
  int frames = 0;
  // Bravo buys nothing more: while the attacker could still buy a unit the battle waits.
  for (; frames < 20000 && battle.outcome == OUTCOME_UNDECIDED; ++frames) {
    GetGameplay().supplies = 0.0f;
    battle.Update();
  }
  EXPECT_NE(battle.outcome, OUTCOME_UNDECIDED)
      << "after " << frames << " frames, clock " << battle.battleClock;
  EXPECT_GT(battle.opponentArmy->allUnits.size(), 0u) << "the map's defence was deployed";
  delete details;
  delete tab;
}

}  // namespace
