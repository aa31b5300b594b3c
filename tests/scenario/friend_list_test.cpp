// The friend list screen and the friend endpoints behind it, with scripted service replies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "screens/friends/friend_list.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

// The fields stay strings so that a case can send a status which is no number, such as "x", and
// see how the screen draws it.
struct Row {
  std::string name, id, status;
};

// Joins the rows in the order given. That order matters to the tests: the first row is later found
// as listBaseMC/0, the second as listBaseMC/1. The values go in unescaped, so they must hold no
// XML markup characters.
std::string rows(const std::vector<Row>& rs) {
  std::string out;
  for (const Row& r : rs)
    out += "<friend><name>" + r.name + "</name><user_id>" + r.id + "</user_id><status>" + r.status +
           "</status></friend>";
  return out;
}

// The usual successful answer to friend/list/. An empty vector gives a successful reply without
// rows, which is not the same as a failed fetch.
std::string listReply(const std::vector<Row>& rs) {
  return TestApp::envelope("true", rows(rs));
}

// How a request ends in a scripted case.
struct Ending {
  // Goes into SCOPED_TRACE, so a failed expectation inside the loop names its case.
  const char* what;
  std::optional<std::string> body;  // nullopt: transport failure
};

// Ends the pending request at this path in the way the case asks: with a body if there is one,
// otherwise as a failed transport. The result is passed on so that callers can assert it before
// they look at the screen.
bool end(TestApp& t, const std::string& path, const Ending& e) {
  return e.body ? t.reply(path, *e.body) : t.failRequest(path);
}

// A readable answer that says no. Its message has to reach the system error dialog word for word,
// unlike the endings below, which show the fixed connection text.
const Ending kRefused{"false", TestApp::envelope("false", "", "サービスのメッセージ")};
const Ending kTransport{"transport failure", std::nullopt};
// The result is compared with its case: "TRUE" is expected to count neither as success nor as
// refusal, and ends like a failed connection.
const Ending kNeither{"TRUE in capitals", TestApp::envelope("TRUE")};
// The result inside reads "true", but the root element is never closed. A reply like this must not
// pass as a success on the strength of its result alone.
const Ending kMalformed{"not XML", std::string("<response><result>true</result>")};

// Rows of a friend list reply.
std::string manyRows(std::size_t n, const std::string& name = "f") {
  // Numbers the user IDs from 0 and gives each row status 1. Inside this function the string hides
  // the rows() helper above.
  std::string rows;
  for (std::size_t i = 0; i < n; ++i)
    rows += "<f><name>" + name + "</name><user_id>" + std::to_string(i) +
            "</user_id><status>1</status></f>";
  return rows;
}
// More rows, or a longer name, than the service ever sends.
const Ending kTooManyRows{"1001 rows", TestApp::envelope("true", manyRows(1001))};
// One row is enough here, so the length of the name is the sole reason for the reply to be turned
// down. In the case above the names are one byte long and the count is the reason.
const Ending kLongName{"a name of 257 bytes",
                       TestApp::envelope("true", manyRows(1, std::string(257, 'n')))};

// A registered player on the title.
void registered(TestApp& t) {
  // The account is filled in after the start, once the title stands. The begin dialog is closed
  // only if it came up, and the secret ID set here is the one that the tests expect as secret_id
  // in each form.
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->user.userID = "100001";
  t.app->user.secretID = "SECRET1";
  t.app->user.userName = "わたし";
}

// On the friend list with these rows drawn.
void onList(TestApp& t, const std::vector<Row>& rs) {
  // Entering the scene sends the fetch, and the reply then draws the rows, so the order is fixed.
  // A failed ASSERT leaves just this helper, not the test calling it; that is why callers wrap it
  // in ASSERT_NO_FATAL_FAILURE.
  t.app->flow.gotoScene(app::SceneId::FriendList);
  ASSERT_TRUE(t.reply("friend/list/", listReply(rs)));
}

int taps(const TestApp& t) {
  int n = 0;
  // The comparison adds 1 for each tap sound played and 0 for any other call. The count runs from
  // the start of the app, so a test has to compare it with a value taken earlier.
  for (const auto& c : t.sound.calls) n += c.what == "play" && c.asset == "SeTap";
  return n;
}

using Form = std::vector<std::pair<std::string, std::string>>;

}  // namespace

// Status 0 shows the request mark, 1 the delete button and 2 the approval button. The last two
// rows fix the odd inputs: a status that is no number is drawn like 0, and an unknown number like
// 1.
TEST(FriendListScreen, RowsOfEachStatus) {
  TestApp t;
  registered(t);
  t.app->flow.gotoScene(app::SceneId::FriendList);
  // The whole form is compared, so an additional field would fail the test as well as a missing
  // one.
  EXPECT_EQ(t.sentForm("friend/list/"), (Form{{"secret_id", "SECRET1"}}));
  ASSERT_TRUE(t.reply("friend/list/", listReply({{"たろう", "200", "0"},
                                                 {"はなこ", "201", "1"},
                                                 {"じろう", "202", "2"},
                                                 {"not a number", "203", "x"},
                                                 {"seven", "204", "7"}})));
  struct Case {
    const char* row;
    const char* name;
    bool request, del, become;
  } cases[] = {
      {"0", "たろう", true, false, false}, {"1", "はなこ", false, true, false},
      {"2", "じろう", false, false, true}, {"3", "not a number", true, false, false},
      {"4", "seven", false, true, false},
  };
  ui::Control* base = t.find("listBaseMC");
  ASSERT_NE(base, nullptr);
  // Asserted before the loop, since each case below looks up a row by its index.
  ASSERT_EQ(base->children().size(), 5u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string r = std::string("listBaseMC/") + c.row;
    const ui::Control* row = t.find(r);
    ASSERT_NE(row, nullptr);
    const int i = std::stoi(c.row);
    EXPECT_EQ(row->rect.x, 22);
    // Rows are 80 apart and start 10 below the top of the list: row 3 lies at 10 + 240 = 250.
    EXPECT_EQ(row->rect.y, 10 + 80 * i);
    EXPECT_EQ(t.text(r + "/fnameMC"), c.name);
    EXPECT_EQ(t.visible(r + "/requestMC"), c.request);
    EXPECT_EQ(t.visible(r + "/btnDelete"), c.del);
    EXPECT_EQ(t.visible(r + "/btnBecome"), c.become);
  }
  EXPECT_FALSE(t.visible("emptyMC"));
  // The content of 400 less the window of 530 and the start at 145 gives -275. No row needs
  // scrolling into view here.
  EXPECT_EQ(t.app->flick.listMaxHeight, 80 * 5 - 530 - 145);
  // Row 4, with status 7, has the delete button of a friend and is still left out of this count,
  // so drawing and counting follow different rules.
  EXPECT_EQ(t.app->friends.confirmedFriends(), 1) << "only status 1 counts";
}

// The player is left without a secret ID because registered() is not called. The screen then has
// to draw its empty state by itself, with no reply to trigger it and no cover left over it.
TEST(FriendListScreen, WithoutAnAccountNothingIsSentAndTheListIsEmpty) {
  TestApp t;
  t.startToTitle();
  t.app->flow.gotoScene(app::SceneId::FriendList);
  EXPECT_TRUE(t.http.pending.empty());
  EXPECT_TRUE(t.find("listBaseMC")->children().empty());
  EXPECT_TRUE(t.visible("emptyMC"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
}

TEST(FriendListScreen, ListFetchFailures) {
  struct Case {
    Ending ending;
    const char* lang;
    // An empty string is not the same as nullopt: a refusal without error_msg still opens the
    // dialog, with no text in it. For that reason the checks below ask has_value() and not whether
    // the text is empty.
    std::optional<std::string> dialog;  // the system error's text; nullopt: no dialog
  } cases[] = {
      {kRefused, "ja", "サービスのメッセージ"},
      {{"false without error_msg", std::string("<r><result>false</result></r>")}, "en", ""},
      {kTransport, "ja", "通信エラーが発生しました"},
      {kTransport, "en", "Connect error"},
      {kTransport, "fr", "Connect error"},
      // No list to read is told as a failed connection.
      {kNeither, "ja", "通信エラーが発生しました"},
      {kMalformed, "ja", "通信エラーが発生しました"},
      {kTooManyRows, "ja", "通信エラーが発生しました"},
      {kLongName, "en", "Connect error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ending.what) + " " + c.lang);
    // The language chooses the wording of a failed connection. "fr" has to get the same English
    // text as "en", so English is the fallback; a refusal shows the message from the reply
    // instead.
    TestApp t(c.lang);
    registered(t);
    t.app->flow.gotoScene(app::SceneId::FriendList);
    ASSERT_TRUE(end(t, "friend/list/", c.ending));
    EXPECT_EQ(t.visible("menuErrorSystem"), c.dialog.has_value());
    EXPECT_EQ(t.visible("coverScreenMC"), c.dialog.has_value());
    if (c.dialog) {
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), *c.dialog);
    }
    // The screen was not left waiting: the (empty) list is drawn behind.
    EXPECT_TRUE(t.find("listBaseMC")->children().empty());
    EXPECT_TRUE(t.visible("emptyMC"));
    if (c.dialog) {
      ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
    // The return button has to work after the dialog is closed, so a failed fetch does not trap
    // the player on this screen.
    ASSERT_TRUE(t.tap("btnReturn"));
    EXPECT_EQ(t.scene(), "friend");
  }
}

// Walks through an approval: the button of a status 2 row opens the confirmation, its yes button
// sends friend/change/, and the ending decides what follows. A success opens menuOK and fetches
// the list again; the other four endings open the system error and fetch nothing.
TEST(FriendListScreen, ApprovalOutcomes) {
  struct Case {
    Ending ending;
    bool friends;                       // menuOK and a fresh fetch
    std::optional<std::string> dialog;  // system error text
  } cases[] = {
      {{"true", TestApp::envelope("true")}, true, std::nullopt},
      {kRefused, false, "サービスのメッセージ"},
      {kTransport, false, "通信エラーが発生しました"},
      {kNeither, false, "通信エラーが発生しました"},
      {kMalformed, false, "通信エラーが発生しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending.what);
    TestApp t;
    registered(t);
    ASSERT_NO_FATAL_FAILURE(onList(t, {{"はなこ", "201", "1"}, {"じろう", "202", "2"}}));
    ASSERT_TRUE(t.tap("listBaseMC/1/btnBecome"));
    EXPECT_TRUE(t.visible("menuBecomeF"));
    EXPECT_EQ(t.text("menuBecomeF/nameMC"), "じろう");
    ASSERT_TRUE(t.tap("menuBecomeF/btnY"));
    EXPECT_FALSE(t.visible("menuBecomeF"));
    EXPECT_TRUE(t.visible("coverScreenMC")) << "the cover waits for the answer";
    EXPECT_TRUE(t.app->flow.loaderShown()) << "and says so";
    // Row 1 was tapped, so the ID sent must be its 202 and not the 201 of the row above it.
    EXPECT_EQ(t.sentForm("friend/change/"), (Form{{"secret_id", "SECRET1"}, {"user_id", "202"}}));
    ASSERT_TRUE(end(t, "friend/change/", c.ending));
    EXPECT_FALSE(t.app->flow.loaderShown());
    EXPECT_EQ(t.visible("menuOK"), c.friends);
    // The fetch is already out while menuOK is still open; it does not wait for the notice to be
    // closed.
    EXPECT_EQ(t.pendingCount("friend/list/"), c.friends ? 1 : 0);
    EXPECT_EQ(t.visible("menuErrorSystem"), c.dialog.has_value());
    if (c.dialog) {
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), *c.dialog);
    }
    EXPECT_TRUE(t.visible("coverScreenMC")) << "under the dialog that tells the ending";
    if (c.friends) {
      // Redrawn while the notice is open.
      ASSERT_TRUE(
          t.reply("friend/list/", listReply({{"はなこ", "201", "1"}, {"じろう", "202", "1"}})));
      EXPECT_TRUE(t.visible("menuOK"));
      // The second reply gives じろう status 1, so his approval button has to make way for the delete
      // button.
      EXPECT_TRUE(t.visible("listBaseMC/1/btnDelete"));
      EXPECT_FALSE(t.visible("menuLock")) << "the unlock waits for the next entry";
      ASSERT_TRUE(t.tap("menuOK/btnClose"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
  }
}

// Refusing a request and removing a friend send the same friend/delete/ request and share their
// endings. They differ in the dialog they start from and the row they concern, so both ways are
// run.
TEST(FriendListScreen, RefusalAndRemovalOutcomes) {
  enum class Via { Refuse, Remove };
  struct Case {
    Via via;
    Ending ending;
    bool removed;  // menuNG and a fresh fetch; otherwise the system error with this text
    const char* error = "";
  } cases[] = {
      {Via::Refuse, {"true", TestApp::envelope("true")}, true},
      {Via::Remove, {"true", TestApp::envelope("true")}, true},
      {Via::Refuse, kRefused, false, "サービスのメッセージ"},
      {Via::Remove, kRefused, false, "サービスのメッセージ"},
      {Via::Remove, kTransport, false, "通信エラーが発生しました"},
      {Via::Refuse, kTransport, false, "通信エラーが発生しました"},
      {Via::Remove, kNeither, false, "通信エラーが発生しました"},
      {Via::Refuse, kMalformed, false, "通信エラーが発生しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.via == Via::Refuse ? "refuse " : "remove ") + c.ending.what);
    TestApp t;
    registered(t);
    ASSERT_NO_FATAL_FAILURE(onList(t, {{"はなこ", "201", "1"}, {"じろう", "202", "2"}}));
    std::string id;
    if (c.via == Via::Refuse) {
      ASSERT_TRUE(t.tap("listBaseMC/1/btnBecome"));
      // The no button of this dialog is an answer and not a cancel: it sends a deletion for the
      // player who asked, here 202.
      ASSERT_TRUE(t.tap("menuBecomeF/btnN"));
      id = "202";
    } else {
      ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
      EXPECT_EQ(t.text("menuMC/nameMC"), "はなこ");
      ASSERT_TRUE(t.tap("menuMC/btnY"));
      id = "201";
    }
    EXPECT_EQ(t.sentForm("friend/delete/"), (Form{{"secret_id", "SECRET1"}, {"user_id", id}}));
    EXPECT_TRUE(t.app->flow.loaderShown());
    ASSERT_TRUE(end(t, "friend/delete/", c.ending));
    EXPECT_FALSE(t.app->flow.loaderShown());
    EXPECT_EQ(t.visible("menuNG"), c.removed);
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.visible("menuErrorSystem"), !c.removed);
    if (!c.removed) {
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), c.error);
      // The row is still there, and the screen usable once the dialog is closed.
      EXPECT_EQ(t.find("listBaseMC")->children().size(), 2u);
      ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
    EXPECT_EQ(t.pendingCount("friend/list/"), c.removed ? 1 : 0);
    if (c.removed) {
      // The reply comes while menuNG is open. It holds one row where two were drawn, so a redraw
      // that merely added rows would fail the next check.
      ASSERT_TRUE(t.reply("friend/list/", listReply({{"はなこ", "201", "1"}})));
      EXPECT_EQ(t.find("listBaseMC")->children().size(), 1u);
      ASSERT_TRUE(t.tap("menuNG/btnClose"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
  }
}

// Runs the delete dialog twice on the same row. Its no button makes the tap sound, closes the
// dialog and sends nothing; its yes button sends one request and then disarms both buttons.
TEST(FriendListScreen, ConfirmationsActOnceAndCancelSendsNothing) {
  TestApp t;
  registered(t);
  ASSERT_NO_FATAL_FAILURE(onList(t, {{"はなこ", "201", "1"}}));
  ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
  // Counted once the dialog is open, so the tap that opened it does not blur the difference.
  const int before = taps(t);
  ASSERT_TRUE(t.tap("menuMC/btnN"));
  EXPECT_EQ(taps(t), before + 1);
  EXPECT_FALSE(t.visible("menuMC"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.pendingCount("friend/delete/"), 0);

  ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
  // The pointer is taken before the tap, so the handler can be looked at afterwards, when the
  // dialog is hidden and the button can no longer be reached as a player would.
  ui::Control* yes = t.find("menuMC/btnY");
  ASSERT_TRUE(t.tap("menuMC/btnY"));
  // The dialog is hidden now; its second button, pressed anyway, does nothing.
  EXPECT_FALSE(yes->onTap);
  // Both handlers are emptied, not just the one used. Otherwise a late press on the other button
  // could still act on a dialog already answered.
  EXPECT_FALSE(t.find("menuMC/btnN")->onTap);
  EXPECT_EQ(t.pendingCount("friend/delete/"), 1);
}

// The notice needs lock level 0 and two rows of status 1. The second case has three rows but a
// single confirmed friend; the third has two friends but stands at level 1 already. Neither opens
// it.
TEST(FriendListScreen, UnlockAfterTheFirstDrawingOnly) {
  struct Case {
    int lockLevel;
    std::vector<Row> rows;
    bool notice;
  } cases[] = {
      {0, {{"a", "1", "1"}, {"b", "2", "1"}}, true},
      {0, {{"a", "1", "1"}, {"b", "2", "2"}, {"c", "3", "0"}}, false},
      {1, {{"a", "1", "1"}, {"b", "2", "1"}}, false},
  };
  for (const Case& c : cases) {
    TestApp t;
    registered(t);
    t.app->user.lockLevel = c.lockLevel;
    ASSERT_NO_FATAL_FAILURE(onList(t, c.rows));
    EXPECT_EQ(t.visible("menuLock"), c.notice);
    EXPECT_EQ(t.visible("coverScreenMC"), c.notice);
    // The level rises as soon as the notice is shown, before either of its buttons is pressed.
    // Closing it therefore does not take the unlock back.
    EXPECT_EQ(t.app->user.lockLevel, c.notice ? 1 : c.lockLevel);
    if (c.notice) {
      ASSERT_TRUE(t.tap("menuLock/btnPlay"));
      EXPECT_EQ(t.scene(), "select");
      EXPECT_TRUE(t.visible("btn3"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
  }
  // Closing it stays on the list.
  TestApp t;
  registered(t);
  ASSERT_NO_FATAL_FAILURE(onList(t, {{"a", "1", "1"}, {"b", "2", "1"}}));
  ASSERT_TRUE(t.tap("menuLock/btnClose"));
  EXPECT_EQ(t.scene(), "friendList");
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_FALSE(t.visible("menuLock"));
}

// The approval brings the second confirmed friend, but the redraw it causes must neither open the
// notice nor raise the level. Both happen when the list is drawn for the first time after a new
// entry.
TEST(FriendListScreen, ASecondFriendApprovedHereUnlocksAtTheNextEntry) {
  TestApp t;
  registered(t);
  ASSERT_NO_FATAL_FAILURE(onList(t, {{"a", "1", "1"}, {"b", "2", "2"}}));
  ASSERT_TRUE(t.tap("listBaseMC/1/btnBecome"));
  ASSERT_TRUE(t.tap("menuBecomeF/btnY"));
  ASSERT_TRUE(t.reply("friend/change/", TestApp::envelope("true")));
  ASSERT_TRUE(t.reply("friend/list/", listReply({{"a", "1", "1"}, {"b", "2", "1"}})));
  ASSERT_TRUE(t.tap("menuOK/btnClose"));
  EXPECT_FALSE(t.visible("menuLock"));
  EXPECT_EQ(t.app->user.lockLevel, 0);
  ASSERT_TRUE(t.tap("btnReturn"));
  t.app->flow.gotoScene(app::SceneId::FriendList);
  // The same rows as before the screen was left. What differs is that this reply answers the fetch
  // of the entry and not the one that follows an approval.
  ASSERT_TRUE(t.reply("friend/list/", listReply({{"a", "1", "1"}, {"b", "2", "1"}})));
  EXPECT_TRUE(t.visible("menuLock"));
  EXPECT_EQ(t.app->user.lockLevel, 1);
}

TEST(FriendListScreen, RepliesAfterTheScreenWasLeftTouchNoControl) {
  // Each request is answered after the player went back to the friend menu: no dialog opens
  // there (a lookup of a control this screen owns would fail the test). The screen's own list
  // fetch is cancelled with it (below).
  struct Case {
    const char* path;
    Ending ending;
  } cases[] = {
      {"friend/change/", {"true", TestApp::envelope("true")}},
      {"friend/change/", kRefused},
      {"friend/delete/", {"true", TestApp::envelope("true")}},
      {"friend/delete/", kTransport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.ending.what);
    TestApp t;
    registered(t);
    t.app->flow.gotoScene(app::SceneId::FriendList);
    if (std::string(c.path) != "friend/list/") {
      ASSERT_TRUE(t.reply("friend/list/", listReply({{"a", "1", "1"}, {"b", "2", "2"}})));
      if (std::string(c.path) == "friend/change/") {
        ASSERT_TRUE(t.tap("listBaseMC/1/btnBecome"));
        ASSERT_TRUE(t.tap("menuBecomeF/btnY"));
      } else {
        ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
        ASSERT_TRUE(t.tap("menuMC/btnY"));
      }
    }
    // Going back leads to the title, so the friend menu is entered in a separate step before the
    // answer arrives.
    t.back();
    ASSERT_EQ(t.scene(), "title");
    t.app->flow.gotoScene(app::SceneId::Friend);
    // The request has to be still pending here. Approvals and deletions outlive the screen that
    // sent them, while the fetch of the list does not.
    ASSERT_TRUE(end(t, c.path, c.ending));
    EXPECT_EQ(t.scene(), "friend");
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_EQ(t.pendingCount("friend/list/"), 0) << "no fetch to redraw a screen that is gone";
  }
}

// Covers leaving the screen twice: once with the rows drawn, when they have to be given up, and
// once with the fetch still out, when the request has to be aborted as well.
TEST(FriendListScreen, LeavingCancelsItsFetchAndReleasesTheRows) {
  TestApp t;
  registered(t);
  ASSERT_NO_FATAL_FAILURE(onList(t, {{"はなこ", "201", "1"}, {"じろう", "202", "2"}}));
  ASSERT_TRUE(t.tap("btnReturn"));
  EXPECT_TRUE(t.app->friends.friendList.empty());
  // Clearing a vector usually keeps its capacity, so an empty list alone would not show that the
  // memory was released.
  EXPECT_EQ(t.app->friends.friendList.capacity(), 0u) << "the rows' memory goes with the screen";
  // A fetch still out when the player leaves is aborted; nothing of it comes back.
  t.app->flow.gotoScene(app::SceneId::FriendList);
  ASSERT_EQ(t.pendingCount("friend/list/"), 1);
  t.back();
  EXPECT_EQ(t.pendingCount("friend/list/"), 0);
  // The lists are compared whole: one abort and no more. The fetch of the first visit was already
  // answered, so leaving then had nothing to cancel.
  EXPECT_EQ(t.http.cancelledUrls,
            std::vector<std::string>{t.app->service.sBaseURL + "friend/list/"});
  EXPECT_TRUE(t.app->friends.friendList.empty());
}

TEST(FriendListScreen, TheTitlesFetchStillOutIsCancelledSoOnlyTheScreensRowsFill) {
  // The title's day-start fetch is still out when the friend list screen fetches its own: the
  // title's is the title's alone and goes with it.
  TestApp t;
  t.start();
  // Without a secret ID the screen would send no fetch of its own, and the single pending request
  // expected further down would not be there.
  t.app->user.secretID = "SECRET1";
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
  ASSERT_EQ(t.pendingCount("friend/list/"), 1);
  t.app->flow.gotoScene(app::SceneId::FriendList);
  // Still one request, but a different one: the title's was aborted and the screen's took its
  // place. The cancelled URL tells this apart from a title fetch that simply stayed.
  ASSERT_EQ(t.pendingCount("friend/list/"), 1);
  EXPECT_EQ(t.http.cancelledUrls,
            std::vector<std::string>{t.app->service.sBaseURL + "friend/list/"});
  ASSERT_TRUE(t.reply("friend/list/", listReply({{"new", "9", "2"}})));
  ASSERT_EQ(t.app->friends.friendList.size(), 1u);
  EXPECT_EQ(t.app->friends.friendList[0].name, "new");
  EXPECT_EQ(t.find("listBaseMC")->children().size(), 1u);
  EXPECT_EQ(t.text("listBaseMC/0/fnameMC"), "new");
}

TEST(FriendListScreen, ThirtyRowsScrollAndOnlyTheRowsInTheWindowTakeTaps) {
  TestApp t;
  registered(t);
  std::vector<Row> rs;
  for (int i = 0; i < 30; ++i)
    rs.push_back({"f" + std::to_string(i), std::to_string(500 + i), "1"});
  t.app->user.lockLevel = 1;  // no unlock notice over the list
  ASSERT_NO_FATAL_FAILURE(onList(t, rs));
  // 2400 of rows less 530 and 145 gives 1725; the throw below stays well short of that.
  EXPECT_EQ(t.app->flick.listMaxHeight, 80 * 30 - 530 - 145);
  // Row 10 lies below the window: not reachable.
  EXPECT_FALSE(t.tap("listBaseMC/10/btnDelete"));
  // A throw upwards: a slow drag, then 24 in the last 10 ms before the release (40 a frame).
  t.press({100, 600});
  // This wait keeps the press out of the stretch that the speed is measured over. The long drag of
  // 300 thus moves the content but adds nothing to the throw.
  t.advance(100);
  t.drag({100, 300});
  t.advance(10);
  t.drag({100, 276});
  t.release({100, 276});
  // At most 200 frames, so a list that never comes to rest fails the next check and does not hang
  // the test.
  for (int i = 0; i < 200 && t.scheduler.frameCallbacks() > 0; ++i) t.frames(1);
  EXPECT_EQ(t.scheduler.frameCallbacks(), 0u);
  // The press at 600 holds the content 455 below its top, so the drag leaves it at 276 - 455 =
  // -179. Ten frames at 40 take it 400 further, to -579. Row 10 then starts at -579 + 10 + 800 =
  // 231, inside the window, where before it started at 955.
  EXPECT_EQ(t.app->flick.contentY(), 276.0 - 455.0 - 400.0);
  EXPECT_TRUE(t.tap("listBaseMC/10/btnDelete"));
  EXPECT_EQ(t.text("menuMC/nameMC"), "f10");
  // Leaving ends the list's work.
  ASSERT_TRUE(t.tap("menuMC/btnN"));
  ASSERT_TRUE(t.tap("btnReturn"));
  EXPECT_EQ(t.app->flick.listBaseMC(), nullptr);
}
