/*
 * Drives the whole app through TestApp and checks what the player sees and what goes out when a
 * server answers or fails. A typical test brings the app to a screen, lets it leave a request
 * pending, reads the sent form, then settles the request with reply or failRequest and looks at
 * dialogs, cover and stored state. Score submission is run through one shared table of endings in
 * different situations, and the ranking lists and the news have tables of their own. Nothing is
 * answered until the test does so, so the state while waiting can be checked too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "game/result.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;
using namespace std::string_literals;

namespace {

const std::string kRegist = "ranking/maze/regist/";
const std::string kConnectJa = "通信エラーが発生しました";

// Gives the first value under that name. An absent field comes back as a marker with its name, so
// a failed comparison tells a field that was not sent from one sent empty.
std::string field(const std::vector<std::pair<std::string, std::string>>& form,
                  const std::string& name) {
  for (const auto& [k, v] : form)
    if (k == name) return v;
  return "<missing " + name + ">";
}

// Stands on the title with an account, as a registered player would.
void registeredOnTitle(TestApp& t) {
  t.startToTitle();
  t.user().userName = "me";
  t.user().userID = "100000001";
  t.user().secretID = "sec1";
}

// A finished play of `level` taking `ms`, shown by the result.
void toResult(TestApp& t, int level, std::int64_t ms) {
  // With an account, opening the result is itself what queues the score submission. The ASSERT
  // below returns from this helper only, so a caller runs on after a failure here and needs its
  // own checks.
  t.scene<game::Result>().open(level, ms);
  ASSERT_EQ(t.scene(), "result");
}

// How a score submission can end, and whether the player is told.
struct Ending {
  // For one row of a table; body is not used when transportFailure is set.
  const char* what;
  bool transportFailure;
  std::string body;
  std::string dialogText;  // empty: no dialog
};

// Only a readable refusal and a lost connection are told to the player. "neither" carries the
// result "later", which is not true or false, and "malformed" breaks off after the word false, so
// it must not pass for a refusal.
std::vector<Ending> endings() {
  return {
      {"success", false, TestApp::envelope("true"), ""},
      {"refusal", false, TestApp::envelope("false", "", "登録できません"), "登録できません"},
      {"neither", false, TestApp::envelope("later"), ""},
      {"malformed", false, "<response><result>false", ""},
      {"no connection", true, "", kConnectJa},
  };
}

// Settles the pending submission. Callers assert the returned bool, so a test stops if there was
// nothing to settle.
bool end(TestApp& t, const Ending& e) {
  return e.transportFailure ? t.failRequest(kRegist) : t.reply(kRegist, e.body);
}

}  // namespace

TEST(SendScore, FromTheResultSendsThePlayCappedAtTheLongestTime) {
  // The cap is 3599999 ms, one below the full hour of 3600000. So 3599999 goes out unchanged,
  // while 3600000 and 9000000 both go out as 3599999.
  struct Case {
    int level;
    std::int64_t ms;
    const char* response;
  } cases[] = {{0, 83456, "83456"},
               {3, 3599999, "3599999"},
               {2, 3600000, "3599999"},
               {1, 9000000, "3599999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    TestApp t;
    registeredOnTitle(t);
    toResult(t, c.level, c.ms);
    ASSERT_EQ(t.pendingCount(kRegist), 1);
    const auto form = t.sentForm(kRegist);
    EXPECT_EQ(field(form, "secret_id"), "sec1");
    EXPECT_EQ(field(form, "level"), std::to_string(c.level));
    // The score is 100 at whatever level and time; only level and response vary between the cases.
    EXPECT_EQ(field(form, "score"), "100");
    EXPECT_EQ(field(form, "response"), c.response);
    EXPECT_EQ(field(form, "os"), "TestOS 1.0");
  }
  // Without an account nothing goes to the ranking.
  TestApp guest;
  guest.startToTitle();
  toResult(guest, 0, 83456);
  EXPECT_EQ(guest.pendingCount(kRegist), 0);
}

TEST(SendScore, EndingsOnTheResult) {
  for (const Ending& e : endings()) {
    SCOPED_TRACE(e.what);
    TestApp t;
    registeredOnTitle(t);
    toResult(t, 1, 83456);
    ASSERT_TRUE(end(t, e));
    // The expectation follows from the table: an empty text means that neither the dialog nor its
    // cover may appear.
    const bool told = !e.dialogText.empty();
    EXPECT_EQ(t.visible("menuErrorID"), told);
    EXPECT_EQ(t.visible("coverScreenMC"), told);
    // The remaining steps need an open dialog to close.
    if (!told) continue;
    EXPECT_EQ(t.text("menuErrorID/errorMSG"), e.dialogText);
    // Closing it leaves the result usable, with the play kept and nothing sent again.
    ASSERT_TRUE(t.tap("menuErrorID/btnY"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.pendingCount(kRegist), 0);
    // Leaving by the retry button shows that the result's own controls answer again once the cover
    // is gone.
    ASSERT_TRUE(t.tap("btnRetry"));
    EXPECT_EQ(t.scene(), "count");
  }
}

TEST(SendScore, AFailureAfterTheResultWasLeftOpensNothing) {
  for (const Ending& e : endings()) {
    SCOPED_TRACE(e.what);
    TestApp t;
    registeredOnTitle(t);
    toResult(t, 1, 83456);
    // The submission outlives its screen: end() below still finds it pending on the title. A list
    // load differs, being dropped when its screen is left.
    ASSERT_TRUE(t.tap("btnHome"));
    ASSERT_EQ(t.scene(), "title");
    ASSERT_TRUE(end(t, e));
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
  }
}

// Registration from the result, then the play of that result goes out with the new secret ID.
void registerFromResult(TestApp& t, std::int64_t ms) {
  // Starts without an account, so the result opens with no submission pending. It stops after the
  // name is decided, with the registration request still waiting for the caller to answer.
  t.startToTitle();
  toResult(t, 2, ms);
  ASSERT_EQ(t.pendingCount(kRegist), 0);
  ASSERT_TRUE(t.tap("btnJoinRank"));
  ui::Control* name = t.find("menuEntry/nameMC");
  // The pointer is used on the next line, so a missing control has to end the helper here.
  ASSERT_NE(name, nullptr);
  name->text = "りざると";
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
}

TEST(SendScore, AfterARegistrationFromTheResult) {
  for (const Ending& e : endings()) {
    SCOPED_TRACE(e.what);
    TestApp t;
    // 3700000 is above the cap, so this also shows that a play sent late goes out as 3599999.
    registerFromResult(t, 3700000);
    ASSERT_TRUE(t.reply("regist/", TestApp::envelope("true",
                                                     "<user_id>100000002</user_id>"
                                                     "<secret_id>sec2</secret_id>")));
    ASSERT_TRUE(t.visible("menuEntry2"));
    // The registration reply alone triggers the submission, with no further tap, and the form
    // already has the sec2 from that reply.
    ASSERT_EQ(t.pendingCount(kRegist), 1);
    const auto form = t.sentForm(kRegist);
    EXPECT_EQ(field(form, "secret_id"), "sec2");
    EXPECT_EQ(field(form, "level"), "2");
    EXPECT_EQ(field(form, "response"), "3599999");
    ASSERT_TRUE(end(t, e));
    const bool told = !e.dialogText.empty();
    EXPECT_EQ(t.visible("menuErrorID"), told);
    if (told) {
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), e.dialogText);
    }
    // Here the cover stays up in all five endings, unlike on a plain result, where a silent ending
    // leaves it down.
    EXPECT_TRUE(t.visible("coverScreenMC"));  // under menuEntry2 or the error
  }
}

TEST(SendScore, ARegistrationAnsweredAfterTheResultWasLeftStillSendsThePlay) {
  TestApp t;
  registerFromResult(t, 83456);
  // A new play does not change the one already finished.
  t.play().startPlay(0);
  ASSERT_TRUE(t.reply("regist/", TestApp::envelope("true",
                                                   "<user_id>100000002</user_id>"
                                                   "<secret_id>sec2</secret_id>")));
  ASSERT_EQ(t.pendingCount(kRegist), 1);
  const auto form = t.sentForm(kRegist);
  EXPECT_EQ(field(form, "secret_id"), "sec2");
  // Level 2 and 83456 belong to the finished play. Reading the current play at this point would
  // pick up what startPlay(0) has set.
  EXPECT_EQ(field(form, "level"), "2");
  EXPECT_EQ(field(form, "response"), "83456");
  // The same lost connection opens menuErrorID while the result stands; after the new play has
  // begun it must stay silent.
  ASSERT_TRUE(t.failRequest(kRegist));
  EXPECT_FALSE(t.visible("menuErrorID"));
  EXPECT_FALSE(t.visible("menuErrorSystem"));
}

// ---- Ranking lists ----

namespace {

// Takes no score; the rows made here read back with a score of 100.
std::string row(int num, const std::string& uid, const std::string& name, int response) {
  return TestApp::rankingRow(num, uid, name, response);
}

// A world list of today in which the player (100000001) is third with 01'23"45.
const std::string kWorldWithMe =
    TestApp::envelope("true", row(1, "7", "a", 61000) + row(2, "8", "b", 70000) +
                                  row(3, "100000001", "me", 83456) + row(4, "9", "c", 90000));

// Stands on the world ranking, its first list answered, the loading indicator up as the list
// screens show it while they wait.
void waitingForList(TestApp& t) {
  registeredOnTitle(t);
  // Entering the screen sends its own request for the past list. It is answered at once, so that
  // the request a test makes next is the one under study.
  t.flow().gotoScene(app::SceneId::RankingWorld);
  // This empty answer is the baseline for the tests below: no rows, and rankTerm 3.
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", TestApp::envelope("true")));
  t.flow().dispLoaderMC();
  ASSERT_TRUE(t.visible("coverScreenMC"));
}

}  // namespace

// Term 1 asks for the daily list and 2 for the weekly one; 3, and also 0 and 4, ask for the past
// list. SNSScoreType 2 shows the time, 1 the score and 0 both. 83456 ms is 1 min 23.456 s and
// appears as 01'23"45, with the hundredths cut, not rounded. A list without the player, or with no
// rows, gives 順位外.
TEST(RankingLists, RankMessageByTermAndScoreType) {
  struct Case {
    bool world;
    int term;
    int snsScoreType;
    std::string path;
    std::string body;
    std::string message;
  } cases[] = {
      {true, 1, 2, "ranking/maze/list/world/daily/", kWorldWithMe,
       "今日のランキング 現在3位\nタイム：01'23\"45"},
      {true, 2, 1, "ranking/maze/list/world/weekly/", kWorldWithMe,
       "今週のランキング 現在3位\nスコア：100点"},
      {false, 3, 0, "ranking/maze/list/friend/past/", kWorldWithMe,
       "すべてのランキング 現在3位\nスコア：100点\u3000タイム：01'23\"45"},
      {false, 0, 2, "ranking/maze/list/friend/past/",
       TestApp::envelope("true", row(1, "7", "a", 1)), "すべてのランキング 現在\u3000順位外"},
      {true, 4, 2, "ranking/maze/list/world/past/", TestApp::envelope("true", ""),
       "すべてのランキング 現在\u3000順位外"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.term));
    TestApp t;
    waitingForList(t);
    t.config().SNSScoreType = c.snsScoreType;
    // A single old row is planted so that the size check after the request can tell a kept list
    // from one cleared too early.
    t.rankings().rankingList = {{"old", 1, 1}};
    int shown = 0;
    auto disp = [&] { ++shown; };
    if (c.world)
      t.rankings().getWorldRankingList("sec1", 2, c.term, disp);
    else
      t.rankings().getFriendRankingList("sec1", 2, c.term, disp);
    // What is shown stays until the answer replaces it.
    EXPECT_EQ(t.rankings().rankingList.size(), 1u);
    EXPECT_EQ(field(t.sentForm(c.path), "level"), "2");
    EXPECT_EQ(field(t.sentForm(c.path), "secret_id"), "sec1");
    ASSERT_TRUE(t.reply(c.path, c.body));
    EXPECT_EQ(t.rankings().rankMessage, c.message);
    EXPECT_EQ(t.rankings().rankLevel, 2);
    // The term is kept as it was passed, so 0 and 4 stay 0 and 4 although their path is that of
    // term 3.
    EXPECT_EQ(t.rankings().rankTerm, c.term);
    EXPECT_EQ(shown, 1);
  }
}

TEST(RankingLists, RowsInReplyOrder) {
  TestApp t;
  waitingForList(t);
  t.rankings().getWorldRankingList("sec1", 0, 1, [] {});
  ASSERT_TRUE(t.reply("ranking/maze/list/world/daily/", kWorldWithMe));
  const std::vector<net::RankingRow> world = {
      {"a", 100, 61000}, {"b", 100, 70000}, {"me", 100, 83456}, {"c", 100, 90000}};
  EXPECT_EQ(t.rankings().rankingList, world);

  t.rankings().getSelfRankingList("sec1", 3, [] {});
  // Asking for the own records leaves the world rows in place until the reply arrives.
  EXPECT_EQ(t.rankings().rankingList, world);
  EXPECT_EQ(field(t.sentForm("ranking/maze/list/self/"), "level"), "3");
  const std::string message = t.rankings().rankMessage;
  ASSERT_TRUE(t.reply("ranking/maze/list/self/",
                      TestApp::envelope("true",
                                        "<row><created>2026-12-23 10:00</created><score>100</score>"
                                        "<response>83456</response></row>"
                                        "<row><created>2026-12-22 09:00</created><score>x</score>"
                                        "</row>")));
  // Own records put the creation date where the world list has the name. The score "x" and the
  // missing response both become 0, and the row is kept, not dropped.
  const std::vector<net::RankingRow> own = {{"2026-12-23 10:00", 100, 83456},
                                            {"2026-12-22 09:00", 0, 0}};
  EXPECT_EQ(t.rankings().rankingList, own);
  EXPECT_EQ(t.rankings().rankMessage, message);  // the own records leave it alone
}

TEST(RankingLists, FailuresKeepTheHeadingAndRaiseTheSystemError) {
  struct Case {
    const char* what;
    bool transportFailure;
    std::string body;
    std::string dialogText;
  } cases[] = {
      {"refusal", false, TestApp::envelope("false", "", "メンテナンス中"), "メンテナンス中"},
      {"no connection", true, "", kConnectJa},
      // Nothing to read is told like no connection.
      {"neither", false, TestApp::envelope("", row(1, "100000001", "me", 1)), kConnectJa},
      {"malformed", false, "<response><result>true</result><data>", kConnectJa},
  };
  const std::string path = "ranking/maze/list/friend/weekly/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    waitingForList(t);
    int shown = 0;
    // Taken after the first list was answered and before the new request, so it holds the heading
    // of the last good load.
    const std::string message = t.rankings().rankMessage;
    t.rankings().getFriendRankingList("sec1", 1, 2, [&] { ++shown; });
    ASSERT_TRUE(c.transportFailure ? t.failRequest(path) : t.reply(path, c.body));
    EXPECT_EQ(shown, 0);
    // The last good load stays whole: its (empty) rows, its place, its level and period.
    EXPECT_TRUE(t.rankings().rankingList.empty());
    EXPECT_EQ(t.rankings().rankMessage, message);
    // The failed request asked for term 2; the 3 is still that of the first list.
    EXPECT_EQ(t.rankings().rankTerm, 3);
    // The cover passes from the loading indicator to the error dialog: it stays up while the
    // loader goes, and falls when the dialog is closed.
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.flow().loaderShown());
    EXPECT_TRUE(t.visible("menuErrorSystem"));
    EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), c.dialogText);
    ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
  }
}

TEST(RankingLists, LeavingCancelsTheLoadAndAnOvertakenReplyIsNotRead) {
  const std::string world = "ranking/maze/list/world/daily/";
  const std::string self = "ranking/maze/list/self/";
  {
    SCOPED_TRACE("screen left");
    TestApp t;
    waitingForList(t);
    int shown = 0;
    t.rankings().getWorldRankingList("sec1", 0, 1, [&] { ++shown; });
    t.flow().gotoScene(app::SceneId::Ranking);
    EXPECT_EQ(t.pendingCount(world), 0) << "aborted with its screen";
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_TRUE(t.rankings().rankingList.empty());
    // Clearing a vector leaves its capacity as it was, so zero asks for the storage to be given
    // back, not just for an empty list.
    EXPECT_EQ(t.rankings().rankingList.capacity(), 0u) << "released with the screen";
    EXPECT_EQ(t.rankings().rankMessage, "");
    EXPECT_EQ(shown, 0);
  }
  {
    SCOPED_TRACE("overtaken by the own records");
    TestApp t;
    waitingForList(t);
    int worldShown = 0, selfShown = 0;
    t.rankings().getWorldRankingList("sec1", 0, 1, [&] { ++worldShown; });
    // The second request does not abort the first. The world reply is still delivered below, but
    // it must change no rows and run no callback, since the own records were asked for later.
    t.rankings().getSelfRankingList("sec1", 0, [&] { ++selfShown; });
    ASSERT_TRUE(t.reply(world, kWorldWithMe));
    EXPECT_TRUE(t.rankings().rankingList.empty());
    EXPECT_EQ(worldShown, 0);
    ASSERT_TRUE(t.reply(self, TestApp::envelope("true", "<row><created>c</created></row>")));
    EXPECT_EQ(t.rankings().rankingList, (std::vector<net::RankingRow>{{"c", 0, 0}}));
    EXPECT_EQ(selfShown, 1);
  }
}

// ---- News ----

TEST(News, EveryParsedReplyMarksTheNewsRead) {
  const std::string kNews = "information/maze/jp.xml";
  // Comments and unknown elements between the items are skipped, and &lt;b&gt; is decoded to <b>.
  // What counts as read is a reply that parses: <news/> has no items and still marks the news
  // read, while a broken document or a lost connection does not.
  struct Case {
    const char* what;
    bool transportFailure;
    std::string body;
    std::vector<net::NewsItem> items;
    bool read;
  } cases[] = {
      {"two items",
       false,
       "<news><!-- x --><info><comment>&lt;b&gt;新&lt;/b&gt;</comment><date>2026-12-20</date>"
       "</info><other/><info><comment>second</comment><date>2026-12-01</date></info></news>",
       {{"<b>新</b>", "2026-12-20"}, {"second", "2026-12-01"}},
       true},
      {"no info", false, "<news/>", {}, true},
      {"malformed", false, "<news><info>", {}, false},
      {"no connection", true, "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    registeredOnTitle(t);
    // A screen with the shared overlays that sends no news request of its own.
    t.flow().gotoScene(app::SceneId::Other);
    ASSERT_FALSE(t.visible("coverScreenMC"));
    const std::string before = t.user().checkNewsDay;
    // Set before the reply, since the stamp is taken from this clock. The single digits 0, 5 and 9
    // must come out padded, as 00:05:09.
    t.clock.setLocal({2026, 12, 24, 0, 5, 9});
    int shown = 0;
    t.rankings().getNewsList([&] { ++shown; });
    // The news request carries no form fields, not even the secret ID of the registered player.
    EXPECT_TRUE(t.sentForm(kNews).empty());
    ASSERT_TRUE(c.transportFailure ? t.failRequest(kNews) : t.reply(kNews, c.body));
    EXPECT_EQ(t.rankings().newsList, c.items);
    EXPECT_EQ(shown, c.read ? 1 : 0);
    const std::string want = c.read ? "2026-12-24 00:05:09" : before;
    EXPECT_EQ(t.user().checkNewsDay, want);
    // Loads the record through a separate store, so the new stamp must have been written out and
    // not only set in memory.
    auto saved = storage::UserRecordStore(t.paths.priv, "UserInfo").load();
    ASSERT_TRUE(saved.has_value());
    if (c.read) {
      EXPECT_EQ(std::get<std::string>((*saved)[storage::save_pos::checkNewsDay]), want);
    }
    // A reply that is not the news is told like no connection.
    EXPECT_EQ(t.visible("menuErrorSystem"), !c.read);
    EXPECT_EQ(t.visible("coverScreenMC"), !c.read);
  }
}
