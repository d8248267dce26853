// The message screens on the recording null device, against the local game server: the
// inbox rows, the details (reply, delete) and the send dialog (bounded, encoded text; a
// failed send says why).
#include <chrono>
#include <thread>

#include "engine/Strings.h"
#include "engine/TextRenderer.h"
#include "gui/MessageBox.h"
#include "gui/ScrollingWindow.h"
#include "gui/TextEditWindow.h"
#include "gui/WindowOrder.h"
#include "online/MessageDialogs.h"
#include "online/OnlineFixture.h"
#include "online/PlayerProfile.h"
#include "support/NullDeviceFixture.h"

using namespace zt_test;

namespace {

// Fixture signed in as a seeded player against the local server, so requests carry that player's
// secret and the server's log can be compared with what the dialogs sent.
class MessageDialogsTest : public NullDeviceTest {
 protected:
  void SetUp() override {
    NullDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    UseTestUserFolders();
    ASSERT_TRUE(server.Start()) << "the local game server did not start";
    setenv("ZENTRAK_SERVER", server.Base().c_str(), 1);
    // Short timeouts make a request to a stopped server fail within seconds instead of stalling
    // the test.
    GetLink().Options().totalTimeoutMs = 2000;
    GetLink().Options().connectTimeoutMs = 1000;
    SignInAsSeeded(server, "recruit");
  }
  void TearDown() override {
    while (!GetWindowOrder().OpenWindows().empty()) delete GetWindowOrder().OpenWindows().back();
    GetWindowOrder().FlushDeleted();
    if (SIM_ThreadManager* m = ProcessWideIfAlive<SIM_ThreadManager>()) m->JoinAll();
    server.Stop();
    NullDeviceTest::TearDown();
  }

  // A cached inbox of n messages, ids 1..n, and the database read from it.
  void WriteCache(int n, const std::string& text = "Hold the ridge") {
    std::string file;
    // Each line has the form ##,id,senderN,date,"text N"; with n = 2 the cache holds ids 1 and 2
    // with texts "Hold the ridge 1" and "Hold the ridge 2".
    for (int i = 1; i <= n; ++i)
      file += "##," + std::to_string(i) + ",sender" + std::to_string(i) + ",2031-4-7,\"" + text + " " +
              std::to_string(i) + "\"\n";
    WriteAll(GetUserFolder(USERFOLDER_WEB) + "/messages.txt", file);
    // Clearing before loading leaves the database with only the file's messages, not those of an
    // earlier step.
    GetMessageDatabase().Clear();
    GetMessageDatabase().Load();
  }

  // Draws the window until its worker is done and the result was taken.
  template <typename Dialog, typename Busy>
  void Pump(Dialog* dialog, Busy busy) {
    // A two-minute cap keeps a worker that never finishes from hanging the test; Draw is called
    // each turn so the dialog can take the worker's result.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (busy() && std::chrono::steady_clock::now() < until) {
      dialog->Draw();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An ASSERT inside this void helper only returns from Pump, so the calling test carries on
    // after it fails.
    ASSERT_FALSE(busy()) << "the worker did not finish";
  }

  void Type(GUI_TextEditWindow* field, const std::string& text) {
    for (char c : text) {
      // Spaces go in as the space key, every other byte as a character, cast through unsigned char
      // so bytes of 0x80 and above do not become negative.
      if (c == ' ')
        field->OnKeyDown(GUI_TextEditWindow::kKeySpace);
      else
        field->OnChar(static_cast<unsigned char>(c));
    }
  }

  std::string LastRequest() {
    // The log ends in a newline; dropping it and searching back for the previous one leaves the
    // last request line, the whole log if it has one line, or an empty string for an empty log.
    std::string log = server.Log();
    if (log.empty()) return std::string();
    log.pop_back();
    size_t start = log.rfind('\n');
    return start == std::string::npos ? log : log.substr(start + 1);
  }
  // Empty when no message box is open, so a test can compare it without checking for the box
  // first.
  std::string MessageBoxText() { return OpenMessageBox() ? OpenMessageBox()->Text() : std::string(); }

  EnvGuard serverEnv{"ZENTRAK_SERVER"};
  LocalGameServer server;
};

TEST_F(MessageDialogsTest, InboxRowsListNewestFirstCutTheirTextsAndOpenTheirDetails) {
  WriteCache(3);
  // Rows come from the three cached messages, newest first: ids 3, 2, 1.
  GUI_OL_Messages* inbox = ShowInbox(false);
  ASSERT_EQ(inbox->RowWindows().size(), 3u);
  EXPECT_EQ(inbox->RowWindows()[0]->Message().id, 3);
  EXPECT_EQ(inbox->RowWindows()[2]->Message().id, 1);
  // Three rows fit, so the scroll bar stays hidden.
  EXPECT_FALSE(inbox->ScrollBar()->visible);
  ASSERT_NE(inbox->NewMessageButton(), nullptr);
  EXPECT_EQ(inbox->NewMessageButton()->label, GetTranslation("OL_NEW_MESSAGE"));

  // The sender is cut to 32 characters without an ellipsis; text of up to 71 characters is kept,
  // and 72 become 71 plus "...". The last case turns é into e, keeps £ as a single byte, draws the
  // dash as a hyphen and drops the CJK character.
  struct Case {
    std::string sender, text, senderShown, textShown;
  } cases[] = {
      {"ironhide", std::string(71, 'a'), "ironhide", std::string(71, 'a')},
      {"ironhide", std::string(72, 'b'), "ironhide", std::string(71, 'b') + "..."},
      {std::string(40, 'n'), "short", std::string(32, 'n'), "short"},
      // The server's UTF-8 as the interface font draws it (it has no CJK glyphs at all).
      {"ironhide",
       "\xc3\xa9"
       "clair \xc2\xa3"
       "5 \xe2\x80\x94 \xe6\x97\xa5!",
       "ironhide",
       "eclair \xa3"
       "5 - !"},
  };
  for (const Case& c : cases) {
    GUI_OL_Message row(OnlineMessage{7, c.sender, "2031-4-7", c.text});
    EXPECT_EQ(row.SenderShown(), c.senderShown);
    EXPECT_EQ(row.TextShown(), c.textShown);
  }

  // A click on the second row opens the details of its record.
  GUI_OL_Message* second = inbox->RowWindows()[1];
  // The click lands in the middle of the second row, whose record has id 2.
  const float x = (second->left + second->right) / 2, y = (second->top + second->bottom) / 2;
  EXPECT_TRUE(inbox->LeftClick(x, y));
  ASSERT_NE(OpenMessageDetails(), nullptr);
  EXPECT_EQ(OpenMessageDetails()->Message().id, 2);
  EXPECT_EQ(OpenMessageDetails()->TextBox()->Text(), "Hold the ridge 2");
  inbox->Draw();  // the rows draw on the null device without fonts
}

TEST_F(MessageDialogsTest, ALongInboxScrollsItsRows) {
  WriteCache(15);
  GUI_OL_Messages* inbox = ShowInbox(false);
  // Fifteen messages but only kRowsShown row windows; a scroll maximum of 3 means twelve rows are
  // shown, since 15 - 12 = 3.
  ASSERT_EQ(inbox->RowWindows().size(), size_t(GUI_OL_Messages::kRowsShown));
  EXPECT_TRUE(inbox->ScrollBar()->visible);
  EXPECT_EQ(inbox->ScrollBar()->Maximum(), 3);
  // Five wheel steps exceed the maximum of three, so scrolling stops at first row 3, which shows
  // ids 12 down to 1.
  for (int i = 0; i < 5; ++i) inbox->OnWheelDown();
  inbox->Draw();
  EXPECT_EQ(inbox->FirstRow(), 3);
  EXPECT_EQ(inbox->RowWindows().front()->Message().id, 12);
  EXPECT_EQ(inbox->RowWindows().back()->Message().id, 1);
}

TEST_F(MessageDialogsTest, InboxRefreshRunsOnTheWorkerAndKeepsTheCacheWhenTheServerIsGone) {
  // An empty database means the rows can only come from the server's four seeded messages.
  GetMessageDatabase().Clear();
  GUI_OL_Messages* inbox = ShowInbox(true);
  EXPECT_TRUE(inbox->Refreshing());
  Pump(inbox, [&] { return inbox->Refreshing(); });
  ASSERT_EQ(inbox->Rows().size(), 4u);  // the seeded messages
  EXPECT_EQ(inbox->Rows().front().sender, "ironhide");
  // The cache after a successful refresh, kept to show that a failed refresh leaves the file byte
  // for byte unchanged.
  const std::string cache = ReadAll(GetMessageDatabase().FilePath());

  server.Stop();
  inbox = ShowInbox(true);
  Pump(inbox, [&] { return inbox->Refreshing(); });
  EXPECT_EQ(inbox->Rows().size(), 4u);
  EXPECT_EQ(inbox->Status(), GetTranslation("OL_MESSAGES_OFFLINE"));
  EXPECT_EQ(ReadAll(GetMessageDatabase().FilePath()), cache);
}

TEST_F(MessageDialogsTest, ReplyPrefillsTheSenderAndClosesTheDetails) {
  // Reply closes the details and opens the send dialog with the sender as recipient, the text
  // empty and focused for typing.
  GUI_OL_MessageDetails* details = ShowMessageDetails(OnlineMessage{4, "ironhide", "2031-4-7", "Rematch?"});
  ASSERT_NE(details->ReplyButton(), nullptr);
  details->ReplyButton()->Click();
  EXPECT_EQ(OpenMessageDetails(), nullptr);
  ASSERT_NE(OpenSendMessage(), nullptr);
  EXPECT_EQ(OpenSendMessage()->RecipientField()->GetText(), "ironhide");
  EXPECT_EQ(OpenSendMessage()->TextField()->GetText(), "");
  EXPECT_TRUE(OpenSendMessage()->TextField()->IsFocused());

  // The inbox's button opens it empty.
  WriteCache(1);
  // The inbox's own button opens the send dialog with no recipient.
  ShowInbox(false)->NewMessageButton()->Click();
  ASSERT_NE(OpenSendMessage(), nullptr);
  EXPECT_EQ(OpenSendMessage()->RecipientField()->GetText(), "");
}

TEST_F(MessageDialogsTest, SendPostsBoundedEncodedTextOnTheWorker) {
  GUI_OL_SendMessage* send = ShowSendMessage("ironhide");
  // 300 characters are typed, but the field stops at kMaxTyped.
  Type(send->TextField(), std::string(300, 'x'));
  EXPECT_EQ(send->TextField()->GetText().size(), size_t(GUI_OL_SendMessage::kMaxTyped));

  // A fresh dialog, since the first one's field is already full.
  send = ShowSendMessage("ironhide");
  // In the expected request, spaces become %20, the comma %2C and the percent sign %25, and the
  // 0xA3 byte is turned into UTF-8 and then encoded as %C2%A3.
  Type(send->TextField(), "Meet at C4, bring 5% more \xa3");
  send->SendButton()->Click();
  // The send runs on a worker: right after the click the dialog is sending, the thread manager is
  // busy and a please-wait window is open.
  ASSERT_TRUE(send->Sending());
  EXPECT_TRUE(GetThreadManager().Busy());
  EXPECT_NE(OpenPleaseWait(), nullptr);
  // The wait also ends once the send dialog is no longer open, because a successful send closes
  // it.
  Pump(send, [&] { return OpenSendMessage() && OpenSendMessage()->Sending(); });
  EXPECT_EQ(LastRequest(),
            "GET\t/server/add_message.php\t&username=recruit&target=ironhide&message="
            "Meet%20at%20C4%2C%20bring%205%25%20more%20%C2%A3&secret=" +
                server.SeedSecret("recruit") + "\t");
  // A message that went says so, and to whom.
  ASSERT_NE(OpenMessageBox(), nullptr) << "a sent message said nothing";
  EXPECT_EQ(OpenMessageBox()->Title(), GetTranslation("OL_MESSAGE_SENT_TITLE"));
  EXPECT_NE(MessageBoxText().find("ironhide"), std::string::npos) << MessageBoxText();
  EXPECT_EQ(OpenPleaseWait(), nullptr);
  EXPECT_TRUE(send->IsPendingDeletion());
}

// Quotes, newlines, carriage returns and tabs become spaces, the ends are trimmed, bytes 0x80 and
// 0xE9 become the UTF-8 of € and é, the text is cut to max, and a blank text comes back empty.
TEST_F(MessageDialogsTest, PreparedTextHasNoLineBreaksOrQuotesAndIsBounded) {
  struct Case {
    std::string typed;
    size_t max;
    std::string sent;
  } cases[] = {
      {"  hello  ", 250, "hello"},
      {"a\"b\nc\rd\te", 250, "a b c d e"},
      {"\x80 \xe9", 250, "\xe2\x82\xac \xc3\xa9"},
      {"abcdef", 4, "abcd"},
      {"   ", 250, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PrepareMessageText(c.typed, c.max), c.sent) << c.typed;
}

// A missing recipient or blank text is refused before any request; the unknown player reaches the
// server, whose answer is shown as it came. In each case the dialog stays open.
TEST_F(MessageDialogsTest, AFailedOrRefusedSendSaysWhy) {
  struct Case {
    const char* what;
    std::string recipient, text;
    bool reachesServer;
    std::string shown;
  } cases[] = {
      {"no recipient", "", "hello", false, GetTranslation("OL_SEND_NO_RECIPIENT")},
      {"empty text", "ironhide", "   ", false, GetTranslation("OL_SEND_EMPTY")},
      {"unknown player", "nobody", "hello", true, "No such player"},
  };
  for (const Case& c : cases) {
    // Comparing the log before and after tells whether a request went out.
    const std::string before = server.Log();
    GUI_OL_SendMessage* send = ShowSendMessage(c.recipient);
    Type(send->TextField(), c.text);
    send->SendButton()->Click();
    Pump(send, [&] { return send->Sending(); });
    EXPECT_EQ(MessageBoxText(), c.shown) << c.what;
    EXPECT_EQ(server.Log() != before, c.reachesServer) << c.what;
    EXPECT_EQ(OpenSendMessage(), send) << c.what << ": the dialog stays for another try";
    // The box is deleted so the next case's MessageBoxText reads only its own box.
    delete OpenMessageBox();
  }

  // With the server stopped, the send fails with the fixed "could not be reached" text.
  server.Stop();
  GUI_OL_SendMessage* send = ShowSendMessage("ironhide");
  Type(send->TextField(), "hello");
  send->SendButton()->Click();
  Pump(send, [&] { return send->Sending(); });
  EXPECT_EQ(MessageBoxText(), "The game server could not be reached.");
}

// What the inbox's header and status line print, with the game's fonts.
TEST_F(MessageDialogsTest, TheInboxHeaderFitsItsNamesAndSaysSignUpOnce) {
  // Real fonts are loaded so each printed text has a measurable width.
  LoadStandardFonts();
  ASSERT_TRUE(GetTextRenderer().IsInitialised());
  // Captures every text chunk the inbox draws and gives each one's right end as its x plus its
  // width in its own font and size.
  auto printed = [](GUI_OL_Messages* inbox) {
    TextCapture capture;
    GetTextRenderer().SetCapture(&capture);
    inbox->Draw();
    GetTextRenderer().SetCapture(nullptr);
    std::vector<std::pair<std::string, float>> texts;  // text and right end
    for (const LibTextChunk* chunk : capture.chunks) {
      GetTextRenderer().SetFont(chunk->font.c_str(), chunk->size);
      texts.push_back({chunk->text, chunk->x + GetTextRenderer().TextWidth(chunk->text.c_str())});
    }
    return texts;
  };

  // Long names: each on its own line, cut with "..." inside the inbox.
  GetPlayerProfile().SetGeneralName("Generalissimo Maximilian Alexander von Hohenstaufen-Brandenburg");
  GetPlayerProfile().SetRegimentName("The Four Hundred and Forty-Fourth Armoured Grenadier Regiment");
  GUI_OL_Messages* inbox = ShowInbox(false);
  // A 310 by 320 window, narrower than both long names.
  inbox->PlaceIn(700.0f, 400.0f, 1010.0f, 720.0f);
  const GUI_Rect c = inbox->GetClientRect();
  int cut = 0;
  for (const auto& [text, rightEnd] : printed(inbox)) {
    EXPECT_LE(rightEnd, static_cast<float>(c.right)) << text;
    // Counts the printed texts that end in "..."; texts of three characters or fewer cannot count.
    cut += text.size() > 3 && text.compare(text.size() - 3, 3, "...") == 0;
  }
  EXPECT_EQ(cut, 2) << "the general and the regiment each cut with an ellipsis";
  delete inbox;

  // Not signed up: the inbox tells the player once how to sign up.
  std::remove(UserNameFilePath().c_str());
  GetPlayerProfile().SetGeneralName("");
  ASSERT_FALSE(UserNameFileExists());
  inbox = ShowInbox(true);
  int signUps = 0;
  for (const auto& printedText : printed(inbox))
    signUps += printedText.first.find("Sign up") != std::string::npos;
  EXPECT_EQ(signUps, 1);
}

TEST_F(MessageDialogsTest, SendWhileAnotherWorkerRunsIsRefusedNotQueued) {
  // Stalling the message fetch keeps the inbox's refresh worker busy for as long as the test
  // needs.
  server.SetMode("get_messages.php", "stall");
  GUI_OL_Messages* inbox = ShowInbox(true);
  ASSERT_TRUE(inbox->Refreshing());
  GUI_OL_SendMessage* send = ShowSendMessage("ironhide");
  Type(send->TextField(), "hello");
  send->SendButton()->Click();
  // With a worker already running, the send never starts: the busy message is shown instead of
  // waiting in a queue.
  EXPECT_FALSE(send->Sending());
  EXPECT_EQ(MessageBoxText(), GetTranslation("OL_SERVER_BUSY"));
  delete inbox;  // stops its own stalled worker
  // Once the inbox is gone, no worker is left running.
  EXPECT_FALSE(GetThreadManager().Busy());
}

TEST_F(MessageDialogsTest, DeleteRemovesTheMessageAndRebuildsTheInbox) {
  GetMessageDatabase().Clear();
  GUI_OL_Messages* inbox = ShowInbox(true);
  Pump(inbox, [&] { return inbox->Refreshing(); });
  ASSERT_EQ(inbox->Rows().size(), 4u);
  const OnlineMessage newest = inbox->Rows().front();

  GUI_OL_MessageDetails* details = ShowMessageDetails(newest);
  // The delete runs on a worker, and the details report it as deleting until the result is taken.
  details->DeleteButton()->Click();
  ASSERT_TRUE(details->Deleting());
  Pump(details, [&] { return details->Deleting(); });
  // A successful delete closes the details, rebuilds the inbox with three rows and rewrites the
  // cache file with three messages.
  EXPECT_TRUE(details->IsPendingDeletion());
  EXPECT_EQ(inbox->Rows().size(), 3u);
  for (const OnlineMessage& m : inbox->Rows()) EXPECT_NE(m.id, newest.id);
  EXPECT_EQ(ParseMessages(GetMessageDatabase().FilePath()).size(), 3u);
  // Flushing removes the closed details window before the next one opens.
  GetWindowOrder().FlushDeleted();

  // With the server gone the message stays, and the player is told.
  server.Stop();
  const OnlineMessage kept = inbox->Rows().front();
  details = ShowMessageDetails(kept);
  details->DeleteButton()->Click();
  Pump(details, [&] { return details->Deleting(); });
  // With the server gone the delete fails: the details stay open, a failure box is shown, and both
  // the rows and the cache file keep three messages.
  EXPECT_FALSE(details->IsPendingDeletion());
  EXPECT_EQ(MessageBoxText(), GetTranslation("OL_DELETE_FAILED"));
  EXPECT_EQ(inbox->Rows().size(), 3u);
  EXPECT_EQ(ParseMessages(GetMessageDatabase().FilePath()).size(), 3u);
}

}  // namespace
