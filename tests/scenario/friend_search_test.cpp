// The friend search screen and the day-start friend list, with scripted service replies.
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

#include "screens/info/title.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// An empty string and nullopt are different endings: the first is an answer without content, the
// second no answer at all.
struct Ending {
  const char* what;
  std::optional<std::string> body;  // nullopt: transport failure
};

// Tests whether a body is present, not whether it has content, so kMalformed with its empty string
// still goes through reply().
bool end(TestApp& t, const std::string& path, const Ending& e) {
  return e.body ? t.reply(path, *e.body) : t.failRequest(path);
}

// Carries a name because a search needs one to show. The tests that answer a search in passing
// reuse this body.
const Ending kTrue{"true", TestApp::envelope("true", "<name>ともだち</name>")};
const Ending kRefused{"false", TestApp::envelope("false", "", "no such user")};
const Ending kTransport{"transport failure", std::nullopt};
// Well-formed XML, but without a result element, so it says neither yes nor no.
const Ending kNeither{"no result", std::string("<response><data/></response>")};
const Ending kMalformed{"empty body", std::string()};

// The IDs are set before the scene is entered, as the entry itself shows the player's own ID and
// the requests carry the secret one.
void onSearch(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "100001";
  t.user().secretID = "SECRET1";
  t.flow().gotoScene(app::SceneId::FriendSearch);
}

// Writes the text straight into the control, without any keyboard events. The path must exist on
// the current screen, because the control found is used unchecked.
void type(TestApp& t, const std::string& path, const std::string& text) {
  t.find(path)->text = text;
}

int taps(const TestApp& t) {
  int n = 0;
  for (const auto& c : t.sound.calls) n += c.what == "play" && c.asset == "SeTap";
  return n;
}

}  // namespace

TEST(FriendSearchScreen, EntryShowsTheOwnIdAndAnEmptyField) {
  TestApp t;
  onSearch(t);
  EXPECT_EQ(t.text("playerIDMC"), "100001");
  EXPECT_EQ(t.text("friendIDMC"), "");
  EXPECT_EQ(t.find("friendIDMC")->kind, ui::Kind::TextInput);
  // Asserted and not just expected, since back() on an empty vector is undefined.
  ASSERT_FALSE(t.textInput.focused.empty()) << "the field asks for the keyboard";
  EXPECT_EQ(t.textInput.focused.back(), t.find("friendIDMC")->uid());
  for (const char* d : {"coverScreenMC", "foundMC", "notFoundMC", "menuRequest"})
    EXPECT_FALSE(t.visible(d)) << d;
  ASSERT_TRUE(t.tap("btnReturn"));
  EXPECT_EQ(t.scene(), "friend");
}

// The button still answers with its sound, so the player hears the press, but an empty ID must not
// reach the service.
TEST(FriendSearchScreen, AnEmptyFieldTapsAndSendsNothing) {
  TestApp t;
  onSearch(t);
  const int before = taps(t);
  ASSERT_TRUE(t.tap("btnSearch"));
  EXPECT_EQ(taps(t), before + 1);
  EXPECT_TRUE(t.http.pending.empty());
}

// Only a readable "true" with a name of acceptable length opens foundMC. Each other ending, a
// failed connection included, opens notFoundMC; this screen does not tell them apart.
TEST(FriendSearchScreen, SearchOutcomes) {
  struct Case {
    Ending ending;
    bool found;
  } cases[] = {
      {kTrue, true},
      {kRefused, false},
      {kTransport, false},
      {kNeither, false},
      {kMalformed, false},
      {{"a name longer than the service issues",
        TestApp::envelope("true", "<name>" + std::string(257, 'x') + "</name>")},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending.what);
    TestApp t;
    onSearch(t);
    type(t, "friendIDMC", " 2001 ");  // sent as typed, spaces included
    ASSERT_TRUE(t.tap("btnSearch"));
    // The player waits for the answer: the cover and the indicator, until a dialog opens.
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_TRUE(t.flow().loaderShown());
    EXPECT_EQ(t.sentForm("friend/getname/"),
              (Form{{"secret_id", "SECRET1"}, {"user_id", " 2001 "}}));
    ASSERT_TRUE(end(t, "friend/getname/", c.ending));
    EXPECT_FALSE(t.flow().loaderShown());
    // The indicator goes with the answer, but the cover stays, now beneath the dialog, until that
    // is closed.
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.visible("foundMC"), c.found);
    EXPECT_EQ(t.visible("notFoundMC"), !c.found);
    if (c.found) {
      EXPECT_EQ(t.text("foundMC/fNameMC"), "ともだち");
      // Looked for within the text, so the dialog may write something around the ID. The spaces
      // belong to the search string and must have survived.
      EXPECT_NE(t.text("foundMC/fIDMC").find(" 2001 "), std::string::npos);
      ASSERT_TRUE(t.tap("foundMC/btnCancel"));
    } else {
      ASSERT_TRUE(t.tap("notFoundMC/btnReturn"));
    }
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.text("friendIDMC"), " 2001 ") << "the typed ID stays";
    // Neither closing button sends anything; a friend request takes btnAdd.
    EXPECT_TRUE(t.http.pending.empty());
  }
}

// Continues from a successful search to the friend request. The search is always answered with
// kTrue, so the ending of the case concerns friend/add/ alone.
TEST(FriendSearchScreen, RequestOutcomes) {
  struct Case {
    Ending ending;
    bool sent;
  } cases[] = {
      {{"true", TestApp::envelope("true")}, true},
      {kRefused, false},
      {kTransport, false},
      {kNeither, false},
      {kMalformed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending.what);
    TestApp t;
    onSearch(t);
    type(t, "friendIDMC", "2001");
    ASSERT_TRUE(t.tap("btnSearch"));
    ASSERT_TRUE(t.reply("friend/getname/", kTrue.body.value()));
    // A second search replaces the ID on offer only when made; the one found is asked.
    type(t, "friendIDMC", "9999");
    ASSERT_TRUE(t.tap("foundMC/btnAdd"));
    EXPECT_FALSE(t.visible("foundMC"));
    EXPECT_TRUE(t.visible("coverScreenMC"));
    // The field reads 9999 by now, so 2001 in the form shows that the ID was kept from the search
    // and not read again from the field.
    EXPECT_EQ(t.sentForm("friend/add/"), (Form{{"secret_id", "SECRET1"}, {"user_id", "2001"}}));
    ASSERT_TRUE(end(t, "friend/add/", c.ending));
    EXPECT_EQ(t.visible("menuRequest"), c.sent);
    EXPECT_EQ(t.visible("notFoundMC"), !c.sent) << "a refused request looks like not found";
    ASSERT_TRUE(t.tap(c.sent ? "menuRequest/btnReturn" : "notFoundMC/btnReturn"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.scene(), "friendSearch");
  }
}

// Leaves the screen while either of its two requests is out. To have friend/add/ pending, the
// search must first be answered and its result accepted.
TEST(FriendSearchScreen, RepliesAfterTheScreenWasLeftTouchNoControl) {
  for (const char* path : {"friend/getname/", "friend/add/"}) {
    SCOPED_TRACE(path);
    TestApp t;
    onSearch(t);
    type(t, "friendIDMC", "2001");
    ASSERT_TRUE(t.tap("btnSearch"));
    if (std::string(path) == "friend/add/") {
      ASSERT_TRUE(t.reply("friend/getname/", kTrue.body.value()));
      ASSERT_TRUE(t.tap("foundMC/btnAdd"));
    }
    t.back();
    ASSERT_EQ(t.scene(), "title");
    // The request is still there to be answered after the screen has gone, and a success with a
    // name is the ending that would otherwise open a dialog.
    ASSERT_TRUE(t.reply(path, TestApp::envelope("true", "<name>x</name>")));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.scene(), "title");
  }
}

// ---- The day-start friend list of the title ----

namespace {

// Starts the app and stands on the title while its day-start fetch is out.
void toTitleWaiting(TestApp& t) {
  // Stops short of answering the fetch, unlike onSearch(), so each test can choose its ending. The
  // ASSERTs leave only this helper, so callers check for a fatal failure themselves.
  t.start();
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
  ASSERT_EQ(t.pendingCount("friend/list/"), 1);
}

bool titleGoesOn(TestApp& t) {
  return t.scene<screens::Title>().armed();
}

}  // namespace

// The title sends its fetch with an empty secret_id, whereas the friend list screen sends nothing
// at all when there is no account.
TEST(DayStartFriendList, SentAlsoWithoutAnAccount) {
  TestApp t;
  ASSERT_NO_FATAL_FAILURE(toTitleWaiting(t));
  EXPECT_EQ(t.sentForm("friend/list/"), (Form{{"secret_id", ""}}));
  EXPECT_FALSE(titleGoesOn(t)) << "the title waits for the list";
}

// A refusal or an unreadable answer leaves the list empty and opens no dialog, so it cannot keep
// the player on the title. A failed connection is the exception, tested next.
TEST(DayStartFriendList, OutcomesOtherThanAFailedConnectionLetTheTitleGoOn) {
  struct Case {
    Ending ending;
    std::size_t rows;
  } cases[] = {
      {{"rows", TestApp::envelope("true",
                                  "<f><name>a</name><user_id>1</user_id><status>1</status></f>"
                                  "<f><name>b</name><user_id>2</user_id><status>2</status></f>")},
       2},
      {kRefused, 0},
      {kNeither, 0},
      {kMalformed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending.what);
    TestApp t;
    ASSERT_NO_FATAL_FAILURE(toTitleWaiting(t));
    ASSERT_TRUE(end(t, "friend/list/", c.ending));
    EXPECT_TRUE(titleGoesOn(t));
    EXPECT_EQ(t.friends().friendList.size(), c.rows);
    EXPECT_FALSE(t.visible("menuErrorConnection"));
    EXPECT_FALSE(t.visible("menuErrorSystem"));
  }
}

TEST(DayStartFriendList, AFailedConnectionWaitsBehindItsDialogAndEachPressAsksAgain) {
  struct Case {
    const char* lang;
    const char* text;
  } cases[] = {
      {"ja", "通信エラーが発生しました。\n電波の良い所で再度ためしてください。"},
      {"en", "Connect error\nPlease try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    TestApp t(c.lang);
    ASSERT_NO_FATAL_FAILURE(toTitleWaiting(t));
    // Each round begins with one fetch pending and ends by asserting the next, so the loop shows
    // that the dialog can come back any number of times in a row and not just once.
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(t.failRequest("friend/list/"));
      EXPECT_TRUE(t.visible("menuErrorConnection"));
      EXPECT_TRUE(t.visible("coverScreenMC"));
      EXPECT_EQ(t.text("menuErrorConnection/errorMSG"), c.text);
      EXPECT_FALSE(titleGoesOn(t));
      EXPECT_EQ(t.pendingCount("friend/list/"), 0) << "nothing is retried on its own";
      ASSERT_TRUE(t.tap("menuErrorConnection/btnY"));
      EXPECT_FALSE(t.visible("menuErrorConnection"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
      ASSERT_EQ(t.pendingCount("friend/list/"), 1);
    }
    // A success without rows is enough: the title waits for an answer, not for friends.
    ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true")));
    EXPECT_TRUE(titleGoesOn(t));
  }
}

TEST(DayStartFriendList, ARequestThatNeverEndsReachesTheDialogAfterTheTimeOut) {
  TestApp t;
  ASSERT_NO_FATAL_FAILURE(toTitleWaiting(t));
  // No reply and no failure is scripted here. Time alone has to end the request, and it ends in
  // the same dialog as a failed connection.
  t.advanceTimeOnly(app::ServiceClient::kTimeoutMs);
  EXPECT_TRUE(t.visible("menuErrorConnection"));
  ASSERT_TRUE(t.tap("menuErrorConnection/btnY"));
  EXPECT_EQ(t.pendingCount("friend/list/"), 1) << "the timed-out one was aborted";
  // Counts the aborts of this URL: exactly one, for the request that timed out. The fetch sent by
  // the button must not be cancelled along with it.
  EXPECT_EQ(std::count(t.http.cancelledUrls.begin(), t.http.cancelledUrls.end(),
                       t.service().sBaseURL + "friend/list/"),
            1);
}
