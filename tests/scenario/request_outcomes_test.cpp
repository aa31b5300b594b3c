// Every request of every screen against every way a service can end it: what the player is left
// with is a dialog that says what happened, or the result itself; never a bare cover, never an
// indicator that outlives its request, and the screen's controls answer again afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_controller.h"
#include "game/result.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

// Compared in full with the dialog's errorMSG, so any change in the app's wording fails the rows
// that use it.
const std::string kConnectJa = "通信エラーが発生しました";
// end() sends this as the message of a refusal. Finding it in a dialog shows that the service's
// own words reached the player instead of a fixed text.
const std::string kServiceText = "サービスのメッセージ";

// The last two differ in what the parser sees: malformed is a document cut off in the middle,
// neither is a complete document whose result is "maybe".
enum class End { success, refusal, transport, timeout, malformed, neither };

// Used only for the trace of a failed case. The switch has no default, so a compiler that warns
// about unhandled enumerators points here when an ending is added.
const char* name(End e) {
  switch (e) {
    case End::success:
      return "success";
    case End::refusal:
      return "refusal";
    case End::transport:
      return "no connection";
    case End::timeout:
      return "no end in 30 s";
    case End::malformed:
      return "malformed";
    case End::neither:
      return "neither true nor false";
  }
  return "";
}

// Both tests loop over this list and not over the enum, so a new ending is not run until it is
// added here as well.
constexpr End kEnds[] = {End::success, End::refusal,   End::transport,
                         End::timeout, End::malformed, End::neither};

// What the player sees once the request has ended: a dialog (with its text where it shows one)
// or, with an empty name, the screen itself with no cover.
struct Seen {
  // Must be a name listed in kDialogs: shownDialogs() looks at no others, and the way to close the
  // dialog is found there too.
  std::string dialog;
  // Without a value the dialog's errorMSG is not read, which is what dialogs expected by name
  // alone need.
  std::optional<std::string> text = std::nullopt;
};

// The table fills this by position, so a field moved or inserted in the middle shifts the meaning
// of every row. onNeither comes last and has a default, so rows can leave it out.
struct Request {
  const char* what;
  // Used to count, answer and fail the request. Right after send exactly one request must be
  // pending under it.
  std::string path;
  // An ASSERT inside it leaves only the function it stands in, so the caller has to check for
  // fatal failures itself.
  std::function<void(TestApp&)> send;  // stands on the screen and sends the request
  std::string successBody;
  // By ending: success, refusal, no connection (the 30 s end is the same), malformed, neither.
  Seen onSuccess, onRefusal, onTransport, onUnread;
  // Must equal loaderShown() right after send, so a false here also fails if an indicator appears
  // where none is expected.
  bool waited;            // the cover and the indicator while it is out
  std::string back;       // a control of the screen that must answer afterwards
  std::string backScene;  // where it leads
  // A well-formed reply neither "true" nor "false", where it differs from a malformed one.
  std::optional<Seen> onNeither = std::nullopt;
};

// Dialogs a request may end in, and how the player closes each.
const std::vector<std::pair<std::string, std::vector<std::string>>> kDialogs = {
    {"menuEntry2", {"menuEntry2/btnClose"}},
    {"menuError", {"menuError/btnY", "menuEntry/btnClose"}},  // asks for another name
    {"menuErrorID", {"menuErrorID/btnY"}},
    {"menuErrorSystem", {"menuErrorSystem/btnY"}},
    {"menuDispID2", {"menuDispID2/btnClose"}},
    {"menuEntryIDE_OK", {"menuEntryIDE_OK/btnClose"}},
    {"menuEntryIDE_ER", {"menuEntryIDE_ER/btnClose"}},
    {"foundMC", {"foundMC/btnCancel"}},
    {"notFoundMC", {"notFoundMC/btnReturn"}},
    {"menuRequest", {"menuRequest/btnReturn"}},
    {"menuOK", {"menuOK/btnClose"}},
    {"menuNG", {}},  // notices: see below
    {"menuMC", {}},
    {"menuErrorConnection", {"menuErrorConnection/btnY"}},
};

// Returns every visible dialog in the order of kDialogs, not just the first, so a second dialog
// open at the same time makes the comparison with the single expected name fail.
std::vector<std::string> shownDialogs(TestApp& t) {
  std::vector<std::string> shown;
  for (const auto& [dialog, close] : kDialogs)
    if (t.visible(dialog)) shown.push_back(dialog);
  return shown;
}

// Changes the user in memory only, and callers use it after startToTitle(). A case that needs the
// account during start-up has to save it in the record beforehand, as the start-up name row does.
void account(TestApp& t) {
  t.user().userName = "わたし";
  t.user().userID = "100000001";
  t.user().secretID = "SECRET1";
}

// Sets the control's text directly, without key input. If the control is missing, the ASSERT
// leaves only this helper and the caller runs on; the test still stops, because it wraps the whole
// send in ASSERT_NO_FATAL_FAILURE.
void typeInto(TestApp& t, const std::string& path, const std::string& text) {
  ui::Control* c = t.find(path);
  ASSERT_NE(c, nullptr) << path;
  c->text = text;
}

// The name entry of any screen, decided.
void decideName(TestApp& t) {
  // Stops here if the step before did not open the name entry, so that failure is not mistaken for
  // one of the request.
  ASSERT_TRUE(t.visible("menuEntry"));
  typeInto(t, "menuEntry/nameMC", "迷路たろう");
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
}

// Order and status both matter to the callers: row 0 (status 1) is the one whose btnDelete is
// tapped, row 1 (status 2) the one whose btnBecome is tapped.
std::string friendRows() {
  return TestApp::envelope("true",
                           "<f><name>はなこ</name><user_id>201</user_id><status>1</status></f>"
                           "<f><name>じろう</name><user_id>202</user_id><status>2</status></f>");
}

// The list request is answered here, because the buttons the callers tap next belong to the rows
// of that reply.
void onFriendList(TestApp& t) {
  t.startToTitle();
  account(t);
  t.flow().gotoScene(app::SceneId::FriendList);
  ASSERT_TRUE(t.reply("friend/list/", friendRows()));
}

std::vector<Request> requests() {
  // An empty dialog name stands for the screen itself: no dialog and no cover.
  const Seen none{""};
  const Seen systemConnect{"menuErrorSystem", kConnectJa};
  const Seen systemService{"menuErrorSystem", kServiceText};
  const Seen idConnect{"menuErrorID", kConnectJa};
  // Carries the same ids that account() sets.
  const std::string registered =
      TestApp::envelope("true", "<user_id>100000001</user_id><secret_id>SECRET1</secret_id>");
  // The friend ranking row copies this string into its lambda. The lambda runs after this function
  // has returned, so a reference to it would dangle.
  const std::string rankingRows =
      TestApp::envelope("true", TestApp::rankingRow(1, "100000001", "わたし", 60000));
  return {
      {"registration, friend menu",
       "regist/",
       [](TestApp& t) {
         // No account() in the three registration rows: the name entry is reached by a player who
         // has none yet.
         t.startToTitle();
         t.flow().gotoScene(app::SceneId::Friend);
         ASSERT_TRUE(t.tap("friendMenuMC/btnEntry"));
         ASSERT_TRUE(t.tap("menuEntryBefore/btnEntry"));
         decideName(t);
       },
       registered,
       {"menuEntry2"},
       {"menuError"},
       idConnect,
       idConnect,
       true,
       "btnHome",
       "title"},
      {"registration, result",
       "regist/",
       [](TestApp& t) {
         t.startToTitle();
         // Opens the result directly, with no game played. Without an account the player goes
         // through btnJoinRank; the score row opens the same result with an account, and there
         // opening alone sends the request.
         t.scene<game::Result>().open(1, 83456);
         ASSERT_TRUE(t.tap("btnJoinRank"));
         decideName(t);
       },
       registered,
       {"menuEntry2"},
       {"menuError"},
       idConnect,
       idConnect,
       true,
       "btnHome",
       "title"},
      {"registration, ranking hub",
       "regist/",
       [](TestApp& t) {
         t.startToTitle();
         t.flow().gotoScene(app::SceneId::Ranking);
         // The same button sends the ranking request once there is an account, as in the world
         // ranking row; without one it leads to the name entry.
         ASSERT_TRUE(t.tap("btnWorld"));
         decideName(t);
       },
       registered,
       {"menuEntry2"},
       {"menuError"},
       idConnect,
       idConnect,
       true,
       "btnHome",
       "title"},
      {"one-time password",
       "onetimepass2/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::Friend);
         ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
         ASSERT_TRUE(t.tap("menuLinkOther/btnEXPORT"));
       },
       TestApp::envelope("true", "<pass>12345678</pass>"),
       {"menuDispID2"},
       {"menuErrorID", kServiceText},
       idConnect,
       idConnect,
       true,
       "btnHome",
       "title"},
      {"taking an account over",
       "secret2/",
       [](TestApp& t) {
         t.startToTitle();
         t.flow().gotoScene(app::SceneId::Friend);
         ASSERT_TRUE(t.tap("friendMenuMC/btnLink"));
         ASSERT_TRUE(t.tap("menuLinkOther/btnINPORT"));
         typeInto(t, "menuEntryIDE/passMC", "87654321");
         ASSERT_TRUE(t.tap("menuEntryIDE/btnDecide"));
       },
       TestApp::envelope("true", "<user_id>1</user_id><secret_id>S</secret_id><name>n</name>"),
       {"menuEntryIDE_OK"},
       {"menuEntryIDE_ER"},
       idConnect,
       idConnect,
       true,
       "btnHome",
       "title"},
      {"name change",
       "changename/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::NameChange);
         typeInto(t, "nameMC", "あたらしい名前");
         ASSERT_TRUE(t.tap("btnDecide"));
       },
       TestApp::envelope("true"),
       {"menuMC"},
       {"menuNG"},
       systemConnect,
       systemConnect,
       true,
       "btnReturn",
       "friend"},
      {"friend search",
       "friend/getname/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::FriendSearch);
         typeInto(t, "friendIDMC", "2001");
         ASSERT_TRUE(t.tap("btnSearch"));
       },
       TestApp::envelope("true", "<name>ともだち</name>"),
       {"foundMC"},
       {"notFoundMC"},
       {"notFoundMC"},
       {"notFoundMC"},
       true,
       "btnReturn",
       "friend"},
      {"friend request",
       "friend/add/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::FriendSearch);
         typeInto(t, "friendIDMC", "2001");
         ASSERT_TRUE(t.tap("btnSearch"));
         // The search has to succeed first: btnAdd sits in foundMC, the dialog that a found name
         // opens.
         ASSERT_TRUE(
             t.reply("friend/getname/", TestApp::envelope("true", "<name>ともだち</name>")));
         ASSERT_TRUE(t.tap("foundMC/btnAdd"));
       },
       TestApp::envelope("true"),
       {"menuRequest"},
       {"notFoundMC"},
       {"notFoundMC"},
       {"notFoundMC"},
       true,
       "btnReturn",
       "friend"},
      {"friend list", "friend/list/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::FriendList);
       },
       friendRows(), none, systemService, systemConnect, systemConnect, false, "btnReturn",
       "friend"},
      {"approval",
       "friend/change/",
       [](TestApp& t) {
         onFriendList(t);
         // Rows count from 0, so this is the second friend of friendRows(), the one with status 2.
         ASSERT_TRUE(t.tap("listBaseMC/1/btnBecome"));
         ASSERT_TRUE(t.tap("menuBecomeF/btnY"));
       },
       TestApp::envelope("true"),
       {"menuOK"},
       systemService,
       systemConnect,
       systemConnect,
       true,
       "btnReturn",
       "friend"},
      {"refusal of a request",
       "friend/delete/",
       [](TestApp& t) {
         onFriendList(t);
         ASSERT_TRUE(t.tap("listBaseMC/1/btnBecome"));
         // The other answer of the dialog used for approval; it sends friend/delete/ where btnY
         // sends friend/change/.
         ASSERT_TRUE(t.tap("menuBecomeF/btnN"));
       },
       TestApp::envelope("true"),
       {"menuNG"},
       systemService,
       systemConnect,
       systemConnect,
       true,
       "btnReturn",
       "friend"},
      {"removal of a friend",
       "friend/delete/",
       [](TestApp& t) {
         onFriendList(t);
         ASSERT_TRUE(t.tap("listBaseMC/0/btnDelete"));
         ASSERT_TRUE(t.tap("menuMC/btnY"));
       },
       TestApp::envelope("true"),
       {"menuNG"},
       systemService,
       systemConnect,
       systemConnect,
       true,
       "btnReturn",
       "friend"},
      {"the account's name at start-up", "getname/",
       [](TestApp& t) {
         // Written to disk before the start, since the request goes out during start-up and an
         // account set afterwards would come too late.
         storage::SaveArray v = storage::defaultSaveArray(false);
         v[storage::save_pos::userName] = std::string("わたし");
         v[storage::save_pos::userID] = std::string("100000001");
         v[storage::save_pos::secretID] = std::string("SECRET1");
         v[storage::save_pos::nextMsgDate] = std::string("2099-01-01");  // no notice on the title
         ASSERT_TRUE(storage::UserRecordStore(t.paths.priv, "UserInfo").save(v));
         t.startToTitle();
       },
       TestApp::envelope("true", "<name>あたらしい</name>"), none, none, none, none, false,
       "btnStart", "select"},
      {"world ranking", "ranking/maze/list/world/past/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::Ranking);
         ASSERT_TRUE(t.tap("btnWorld"));
       },
       rankingRows, none, systemService, systemConnect, systemConnect, true, "btnReturn",
       "ranking"},
      {"friend ranking, a period tab", "ranking/maze/list/friend/daily/",
       [rankingRows](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::Ranking);
         ASSERT_TRUE(t.tap("btnFriend"));
         // Entering the screen asks for the past list first. It is answered before the tab is
         // tapped, and the request under test is the daily one, with a path of its own.
         ASSERT_TRUE(t.reply("ranking/maze/list/friend/past/", rankingRows));
         ASSERT_TRUE(t.tap("btnDay"));
       },
       rankingRows, none, systemService, systemConnect, systemConnect, true, "btnReturn",
       "ranking"},
      {"own records, a level tab", "ranking/maze/list/self/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::Ranking);
         ASSERT_TRUE(t.tap("btnSelf"));
         // Opening the screen and tapping the level tab use the same path, so the first request is
         // answered here; the one counted afterwards is then the tab's.
         ASSERT_TRUE(t.reply("ranking/maze/list/self/", TestApp::envelope("true")));
         ASSERT_TRUE(t.tap("btn_5"));
       },
       TestApp::envelope("true", "<r><created>2026-12-01</created></r>"), none, systemService,
       systemConnect, systemConnect, true, "btnReturn", "ranking"},
      {"news", "information/maze/jp.xml",
       [](TestApp& t) {
         t.startToTitle();
         t.flow().gotoScene(app::SceneId::News);
       },
       "<information><info><comment>c</comment><date>2026-12-01</date></info></information>", none,
       // The document has no envelope: any well-formed document is the news, one without items
       // an empty list.
       none, systemConnect, systemConnect, false, "btnReturn", "title", none},
      {"notification switch", "notification/ios/change/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.flow().gotoScene(app::SceneId::Setting);
         // The switch lies below the panel's window at first: scrolled to it.
         t.press({240, 600});
         // The finger travels from y 600 to y -1400, 2000 in all, starting with a small step of
         // 10.
         t.drag({240, 590});
         t.drag({240, -1400});
         t.release({240, -1400});
         t.frames(120);
         ASSERT_TRUE(t.tap("btnPOFF"));
       },
       TestApp::envelope("true", "", "", "<permission>1</permission>"), none, systemService,
       systemConnect, systemConnect, false, "btnHome", "title"},
      {"score of a play",
       "ranking/maze/regist/",
       [](TestApp& t) {
         t.startToTitle();
         account(t);
         t.scene<game::Result>().open(1, 83456);
       },
       TestApp::envelope("true"),
       none,
       {"menuErrorID", kServiceText},
       idConnect,
       none,
       false,
       "btnHome",
       "title"},
      {"news badge", "badge/ios/",
       [](TestApp& t) {
         t.startToTitle();
         // Leaves the title and comes back, so the request checked is the one pending after the
         // title is entered again.
         t.flow().gotoScene(app::SceneId::Other);
         t.flow().gotoScene(app::SceneId::Title);
       },
       TestApp::envelope("true", "", "", "<badge>2</badge>"), none, none, none, none, false,
       "btnStart", "select"},
  };
}

// Brings the pending request of r to the ending e. It reads only path and successBody, so a
// Request with its other fields blank will do.
void end(TestApp& t, const Request& r, End e) {
  switch (e) {
    case End::success:
      ASSERT_TRUE(t.reply(r.path, r.successBody));
      break;
    case End::refusal:
      ASSERT_TRUE(t.reply(r.path, TestApp::envelope("false", "", kServiceText)));
      break;
    case End::transport:
      ASSERT_TRUE(t.failRequest(r.path));
      break;
    case End::timeout:
      // Uses the client's own limit, so the step follows if that constant changes. No reply is
      // given; the clock alone must end the request.
      t.advanceTimeOnly(app::ServiceClient::kTimeoutMs);
      EXPECT_EQ(t.pendingCount(r.path), 0) << "the transfer given up on is aborted";
      break;
    case End::malformed:
      // The result "true" stands complete before the cut, while data and response are never
      // closed. A reader that took the result before checking the whole document would report a
      // success here and fail the row.
      ASSERT_TRUE(t.reply(r.path, "<response><result>true</result><data>"));
      break;
    case End::neither:
      ASSERT_TRUE(t.reply(r.path, TestApp::envelope("maybe")));
      break;
  }
}

// Returns a reference into r, so r must outlive the result.
const Seen& expected(const Request& r, End e) {
  switch (e) {
    case End::success:
      return r.onSuccess;
    case End::refusal:
      return r.onRefusal;
    case End::transport:
    case End::timeout:
      return r.onTransport;
    case End::neither:
      // For news, a malformed reply expects the connection dialog but a "maybe" envelope expects
      // none, so that row sets onNeither. Rows that leave it empty expect the same as for a
      // malformed reply.
      return r.onNeither ? *r.onNeither : r.onUnread;
    default:
      return r.onUnread;
  }
}

}  // namespace

TEST(RequestOutcomes, EveryRequestEndsInADialogOrItsResultAndTheScreenAnswersAgain) {
  // Each pairing of a request and an ending gets a fresh TestApp, so nothing carries over: 20
  // requests by 6 endings make 120 runs.
  for (const Request& r : requests()) {
    for (End e : kEnds) {
      SCOPED_TRACE(std::string(r.what) + ": " + name(e));
      TestApp t;
      ASSERT_NO_FATAL_FAILURE(r.send(t));
      // Catches a request that was never sent as well as one sent twice.
      ASSERT_EQ(t.pendingCount(r.path), 1);
      // While it is out: the player waiting behind the cover is shown that it is waiting.
      EXPECT_EQ(t.flow().loaderShown(), r.waited);
      if (t.visible("coverScreenMC")) {
        // A cover is also right under a dialog that is already open, so either the indicator or a
        // dialog is enough.
        EXPECT_TRUE(t.flow().loaderShown() || !shownDialogs(t).empty())
            << "a bare cover while the request is out";
      }
      ASSERT_NO_FATAL_FAILURE(end(t, r, e));

      // After it: no indicator, and a dialog or the result; a cover only under a dialog.
      EXPECT_FALSE(t.flow().loaderShown());
      const Seen& want = expected(r, e);
      const std::vector<std::string> shown = shownDialogs(t);
      if (want.dialog.empty()) {
        // front() is evaluated only when the expectation fails, and then the list has at least one
        // entry.
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_FALSE(t.visible("coverScreenMC"));
      } else {
        // Fatal, because the closing steps below make sense only if this dialog, and no other, is
        // open.
        ASSERT_EQ(shown, std::vector<std::string>{want.dialog});
        EXPECT_TRUE(t.visible("coverScreenMC"));
        if (want.text) {
          EXPECT_EQ(t.text(want.dialog + "/errorMSG"), *want.text);
        }
        // Closed the way the player closes it.
        for (const auto& [dialog, close] : kDialogs) {
          if (dialog != want.dialog) continue;
          // The taps run in order. menuError needs two: its btnY leads back to the name entry,
          // which is then closed as well.
          for (const std::string& tap : close) ASSERT_TRUE(t.tap(tap)) << tap;
          if (!close.empty()) continue;
          // A notice: the friend list's has a button, the name change's goes by itself.
          if (t.find(dialog + "/btnClose"))
            ASSERT_TRUE(t.tap(dialog + "/btnClose"));
          else
            t.advanceTimeOnly(2000);
        }
        EXPECT_TRUE(shownDialogs(t).empty());
        EXPECT_FALSE(t.visible("coverScreenMC"));
      }
      // The screen's own controls answer again.
      ASSERT_TRUE(t.tap(r.back)) << r.back;
      EXPECT_EQ(t.scene(), r.backScene);
    }
  }
}

// The title's day-start list: no connection (or no end in time) waits behind its dialog, which
// asks again; any answer lets the title go on.
TEST(RequestOutcomes, TheDayStartListEitherGoesOnOrWaitsBehindItsDialog) {
  for (End e : kEnds) {
    SCOPED_TRACE(name(e));
    TestApp t;
    t.start();
    // Set after the start but before the title is reached, so no notice covers the title and
    // shownDialogs() can be expected empty.
    t.user().nextMsgDate = "2099-01-01";
    t.advance(3000);
    ASSERT_EQ(t.scene(), "title");
    ASSERT_EQ(t.pendingCount("friend/list/"), 1);
    // Only there to give end() its path and success body. The send function is empty and must not
    // be called.
    Request r{"day start", "friend/list/", {}, TestApp::envelope("true"), {}, {}, {}, {}, false, "",
              ""};
    ASSERT_NO_FATAL_FAILURE(end(t, r, e));
    EXPECT_FALSE(t.flow().loaderShown());
    // A refusal, a malformed reply and a "maybe" all count as answers here; only the two endings
    // without a reply hold the title back.
    const bool waits = e == End::transport || e == End::timeout;
    if (waits) {
      ASSERT_TRUE(t.visible("menuErrorConnection"));
      ASSERT_TRUE(t.tap("menuErrorConnection/btnY"));
      // Succeeds only if btnY has sent the list request again, since the first one has already
      // ended.
      ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true")));
    }
    // Both ways meet here: after a retry that was answered, the title must be as free as after an
    // answer at the first try.
    EXPECT_TRUE(shownDialogs(t).empty());
    EXPECT_FALSE(t.visible("coverScreenMC"));
    ASSERT_TRUE(t.tap("btnStart"));
    EXPECT_EQ(t.scene(), "select");
  }
}
