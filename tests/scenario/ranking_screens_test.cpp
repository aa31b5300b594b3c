// The ranking hub with its name entry, and the world, friend and own-record screens, with
// scripted service replies.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screens/ranking/ranking.h"
#include "screens/ranking/ranking_list.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using screens::RankingListScreen;
using testing_support::TestApp;

namespace {

const std::string kRegist = "regist/";
const std::string kConnectJa = "通信エラーが発生しました";

int taps(const TestApp& t) {
  int n = 0;
  for (const auto& c : t.sound.calls) n += c.what == "play" && c.asset == "SeTap";
  return n;
}

std::string field(const std::vector<std::pair<std::string, std::string>>& form,
                  const std::string& name) {
  for (const auto& [k, v] : form)
    if (k == name) return v;
  return "<missing " + name + ">";
}

void onTitle(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}

void registered(TestApp& t) {
  onTitle(t);
  t.user().userName = "わたし";
  t.user().userID = "100000001";
  t.user().secretID = "SECRET1";
}

void toHub(TestApp& t) {
  ASSERT_TRUE(t.tap("btnRanking"));
  ASSERT_EQ(t.scene(), "ranking");
}

// A list reply of `n` rows; every row says it is in first place, as a service may for ties.
std::string rows(int n, const std::string& label = "p") {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += TestApp::rankingRow(1, std::to_string(500 + i), label + std::to_string(i),
                               60000 + 1010 * i, label + std::to_string(i));
  return TestApp::envelope("true", out);
}

// The three list screens: their hub button, scene and request paths by period.
struct ListScreen {
  const char* button;
  const char* scene;
  const char* past;  // the all-time list (the own records have only one)
  const char* daily;
  bool periods;
};
const ListScreen kScreens[] = {
    {"btnWorld", "rankingWorld", "ranking/maze/list/world/past/", "ranking/maze/list/world/daily/",
     true},
    {"btnFriend", "rankingFriend", "ranking/maze/list/friend/past/",
     "ranking/maze/list/friend/daily/", true},
    {"btnSelf", "rankingSelf", "ranking/maze/list/self/", "ranking/maze/list/self/", false},
};

const char* kLevelTabs[] = {"btn_3", "btn_4", "btn_5", "btn_6"};
const char* kTermTabs[] = {"btnDay", "btnWeek", "btnAll"};

// Which tabs are on show, in the order above: level tabs, then the period tabs.
std::vector<bool> tabsShown(TestApp& t, bool periods) {
  std::vector<bool> out;
  for (const char* n : kLevelTabs) out.push_back(t.visible(n));
  if (periods)
    for (const char* n : kTermTabs) out.push_back(t.visible(n));
  return out;
}

// A registered player after a play of `level`, on the list screen, its first list answered.
void onList(TestApp& t, const ListScreen& s, int level, const std::string& reply) {
  registered(t);
  t.rankings().openLevel = level;
  toHub(t);
  ASSERT_TRUE(t.tap(s.button));
  ASSERT_EQ(t.scene(), s.scene);
  ASSERT_TRUE(t.reply(s.past, reply));
  ASSERT_FALSE(t.flow().loaderShown());
}

std::string rowText(TestApp& t, int i, const char* part) {
  return t.text("listBaseMC/" + RankingListScreen::rowName(i) + "/" + part);
}

}  // namespace

// ---- The hub ----

TEST(RankingHub, WithoutAnAccountEachListButtonOpensTheNameEntry) {
  for (const ListScreen& s : kScreens) {
    SCOPED_TRACE(s.button);
    TestApp t;
    onTitle(t);
    toHub(t);
    EXPECT_FALSE(t.visible("coverScreenMC"));
    const int before = taps(t);
    ASSERT_TRUE(t.tap(s.button));
    EXPECT_EQ(taps(t), before + 1);
    EXPECT_EQ(t.scene(), "ranking");
    EXPECT_TRUE(t.visible("coverScreenMC"));
    ASSERT_TRUE(t.visible("menuEntry"));
    EXPECT_EQ(t.scene<screens::Ranking>().registration.menuEntry.scNo, 3);
    EXPECT_EQ(t.text("menuEntry/nameMC"), "");
    EXPECT_EQ(t.pendingCount(s.past), 0);
    // Closing leaves the hub as it was, cover down and nothing sent.
    ASSERT_TRUE(t.tap("menuEntry/btnClose"));
    EXPECT_FALSE(t.visible("menuEntry"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.pendingCount(kRegist), 0);
    EXPECT_TRUE(t.tap("btnHome"));
    EXPECT_EQ(t.scene(), "title");
  }
}

TEST(RankingHub, GameServiceButtonsWithoutAnAccountAndSwitchedOff) {
  {
    TestApp t;
    onTitle(t);
    t.gameService.signedInNow = true;
    toHub(t);
    ASSERT_TRUE(t.visible("btnGPG"));
    ASSERT_TRUE(t.visible("btnGPGA"));
    ASSERT_TRUE(t.tap("btnGPG"));
    ASSERT_TRUE(t.tap("btnGPGA"));
    EXPECT_EQ(t.gameService.calls, (std::vector<std::string>{"leaderboards []", "achievements"}));
    EXPECT_EQ(t.scene(), "ranking");
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.find("btnGPG")->state, 1);
  }
  {
    TestApp t;
    onTitle(t);
    t.config().debGPGFlag = 1;
    toHub(t);
    EXPECT_FALSE(t.visible("btnGPG"));
    EXPECT_FALSE(t.visible("btnGPGA"));
    EXPECT_FALSE(t.tap("btnGPG"));
    EXPECT_TRUE(t.visible("btnWorld"));
  }
}

TEST(RankingHub, RegistrationOutcomes) {
  struct Case {
    const char* what;
    bool transportFailure;
    std::string body;
    const char* dialog;  // what opens over the still raised cover
  } cases[] = {
      {"registered", false,
       TestApp::envelope("true", "<user_id>100000009</user_id><secret_id>S9</secret_id>"),
       "menuEntry2"},
      {"refused", false, TestApp::envelope("false", "", "使えない名前です"), "menuError"},
      {"no connection", true, "", "menuErrorID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    onTitle(t);
    toHub(t);
    ASSERT_TRUE(t.tap("btnFriend"));
    t.find("menuEntry/nameMC")->text = "ランカー";
    ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
    EXPECT_FALSE(t.visible("menuEntry"));
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_EQ(field(t.sentForm(kRegist), "name"), "ランカー");
    ASSERT_TRUE(c.transportFailure ? t.failRequest(kRegist) : t.reply(kRegist, c.body));
    EXPECT_EQ(t.scene(), "ranking");
    EXPECT_TRUE(t.visible(c.dialog));
    EXPECT_TRUE(t.visible("coverScreenMC"));
    const std::string dialog = c.dialog;
    if (dialog == "menuEntry2") {
      EXPECT_EQ(t.user().userID, "100000009");
      EXPECT_EQ(t.user().secretID, "S9");
      EXPECT_EQ(t.user().userName, "ランカー");
      ASSERT_TRUE(t.tap("menuEntry2/btnClose"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
      EXPECT_EQ(t.scene(), "ranking");
      // Registered now: the list opens.
      ASSERT_TRUE(t.tap("btnWorld"));
      EXPECT_EQ(t.scene(), "rankingWorld");
      EXPECT_EQ(field(t.sentForm("ranking/maze/list/world/past/"), "secret_id"), "S9");
    } else if (dialog == "menuError") {
      EXPECT_EQ(t.scene<screens::Ranking>().registration.menuError.scNo, 3);
      // Another name at once, without the tap sound, the cover still up.
      const int before = taps(t);
      ASSERT_TRUE(t.tap("menuError/btnY"));
      EXPECT_EQ(taps(t), before);
      EXPECT_FALSE(t.visible("menuError"));
      ASSERT_TRUE(t.visible("menuEntry"));
      EXPECT_EQ(t.text("menuEntry/nameMC"), "");
      EXPECT_TRUE(t.visible("coverScreenMC"));
      EXPECT_TRUE(t.user().userID.empty());
    } else {
      EXPECT_EQ(t.scene<screens::Ranking>().registration.menuErrorID.scNo, 3);
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), kConnectJa);
      ASSERT_TRUE(t.tap("menuErrorID/btnY"));
      EXPECT_FALSE(t.visible("menuErrorID"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
      EXPECT_TRUE(t.user().userID.empty());
    }
  }
}

TEST(RankingHub, ARegistrationAnsweredAfterLeavingStoresTheAccountOnly) {
  TestApp t;
  onTitle(t);
  toHub(t);
  ASSERT_TRUE(t.tap("btnSelf"));
  t.find("menuEntry/nameMC")->text = "おそい";
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  t.back();
  ASSERT_EQ(t.scene(), "title");
  ASSERT_TRUE(t.reply(kRegist,
                      TestApp::envelope("true", "<user_id>77</user_id><secret_id>S7</secret_id>")));
  EXPECT_EQ(t.user().userID, "77");
  EXPECT_EQ(t.user().secretID, "S7");
  auto saved = storage::UserRecordStore(t.paths.priv, "UserInfo").load();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(std::get<std::string>((*saved)[storage::save_pos::userID]), "77");
  EXPECT_EQ(t.scene(), "title");
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.find("menuEntry2"), nullptr);
}

// ---- The list screens ----

TEST(RankingScreens, EntryAfterAPlayOfLevelTwo) {
  for (const ListScreen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    TestApp t;
    registered(t);
    t.rankings().rankTerm = 1;
    t.rankings().openLevel = 2;
    toHub(t);
    ASSERT_TRUE(t.tap(s.button));
    ASSERT_EQ(t.scene(), s.scene);
    // Loading: cover and indicator up; the tabs as placed, all shown.
    EXPECT_TRUE(t.flow().loaderShown());
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.text("coverScreenMC/msgMC"), "");
    EXPECT_EQ(tabsShown(t, s.periods), std::vector<bool>(s.periods ? 7 : 4, true));
    EXPECT_EQ(t.rankings().rankLevel, -1) << "nothing shown yet";
    if (s.periods) {
      EXPECT_EQ(t.rankings().rankTerm, 3);
    }
    ASSERT_EQ(t.pendingCount(s.past), 1);
    const auto form = t.sentForm(s.past);
    EXPECT_EQ(form, (std::vector<std::pair<std::string, std::string>>{{"secret_id", "SECRET1"},
                                                                      {"level", "2"}}));
    ASSERT_TRUE(t.reply(s.past, rows(3)));
    EXPECT_EQ(t.rankings().rankLevel, 2);
    // Level 2 and all time chosen: their tabs hidden, with the chosen marks beneath.
    std::vector<bool> want = {true, true, false, true};
    if (s.periods) want.insert(want.end(), {true, true, false});
    EXPECT_EQ(tabsShown(t, s.periods), want);
    EXPECT_TRUE(t.visible("markLv_5"));
    EXPECT_FALSE(t.visible("markLv_3"));
    if (s.periods) {
      EXPECT_TRUE(t.visible("markAll"));
      EXPECT_FALSE(t.visible("markDay"));
    }
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.flow().loaderShown());
    // Rows numbered by position although every one says first; label and time text.
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rowText(t, i, "rankMC"), std::to_string(i + 1));
      EXPECT_EQ(rowText(t, i, "nameMC"), "p" + std::to_string(i));
      EXPECT_EQ(t.find("listBaseMC/" + RankingListScreen::rowName(i))->rect.y, 50.0 * i);
    }
    EXPECT_EQ(rowText(t, 2, "timeMC"), "01'02\"02");
    // A drawn list is still: no frames wanted, no timer left (the indicator's is gone).
    EXPECT_FALSE(t.scheduler.needsFrames());
    EXPECT_FALSE(t.scheduler.nextDue().has_value());
    EXPECT_EQ(t.find("listBaseMC/" + RankingListScreen::rowName(3)), nullptr);
  }
}

TEST(RankingScreens, ThirtyRowsScrollWithinTheirBoundsAndAnEmptyListStays) {
  for (const ListScreen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    TestApp t;
    onList(t, s, 0, rows(30));
    const ui::Control* mask = t.find("listMaskMC");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->rect.h, 400);
    const int maxHeight = int(50 * 30 - mask->rect.h - 285);
    EXPECT_EQ(t.flick().listMaxHeight, maxHeight);
    EXPECT_EQ(maxHeight, 815);
    EXPECT_EQ(t.flick().contentY(), 285);
    EXPECT_FALSE(t.visible("emptyMC"));
    // Dragged far up, it stops at the bottom bound; far down, at defaultY.
    t.press({240, 600});
    t.drag({240, 590});
    t.drag({240, -3000});
    t.release({240, -3000});
    t.advance(3000);
    EXPECT_EQ(t.flick().contentY(), -815);
    t.press({240, 300});
    t.drag({240, 310});
    t.drag({240, 3000});
    t.release({240, 3000});
    t.advance(3000);
    EXPECT_EQ(t.flick().contentY(), 285);

    // An empty reply: no rows, a note, and the content never moves.
    ASSERT_TRUE(t.tap("btn_4"));
    ASSERT_TRUE(t.reply(s.past, TestApp::envelope("true")));
    EXPECT_EQ(static_cast<RankingListScreen&>(t.flow().scene(t.flow().current)).rowCount(), 0);
    EXPECT_EQ(t.find("listBaseMC/" + RankingListScreen::rowName(0)), nullptr);
    EXPECT_TRUE(t.visible("emptyMC"));
    t.press({240, 600});
    t.drag({240, 590});
    t.drag({240, 300});
    t.release({240, 300});
    t.advance(2000);
    EXPECT_EQ(t.flick().contentY(), 285);
  }
}

TEST(RankingScreens, TabsLoadTheirListAndPutTheContentBack) {
  for (const ListScreen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    TestApp t;
    onList(t, s, 1, rows(20));
    // Scrolled down a little first.
    t.press({240, 600});
    t.drag({240, 590});
    t.drag({240, 400});
    t.release({240, 400});
    t.advance(2000);
    ASSERT_LT(t.flick().contentY(), 285);

    int before = taps(t);
    ASSERT_TRUE(t.tap("btn_3"));
    EXPECT_EQ(taps(t), before + 1);
    // The level shown stays the last load's until the new one answers.
    EXPECT_EQ(t.rankings().rankLevel, 1);
    EXPECT_TRUE(t.flow().loaderShown());
    EXPECT_EQ(t.rankings().rankingList.size(), 20u);
    EXPECT_EQ(field(t.sentForm(s.past), "level"), "0");
    ASSERT_TRUE(t.reply(s.past, rows(2, "q")));
    EXPECT_EQ(t.rankings().rankLevel, 0);
    EXPECT_EQ(t.flick().contentY(), 285);
    EXPECT_FALSE(t.visible("btn_3"));
    EXPECT_TRUE(t.visible("btn_4"));
    EXPECT_EQ(rowText(t, 1, "nameMC"), "q1");
    EXPECT_EQ(t.find("listBaseMC/" + RankingListScreen::rowName(2)), nullptr);
    if (!s.periods) continue;

    const struct {
      const char* tab;
      int term;
      const char* path;
    } terms[] = {{"btnDay", 1, s.daily},
                 {"btnWeek", 2, s.daily},  // replaced below
                 {"btnAll", 3, s.past}};
    for (const auto& term : terms) {
      SCOPED_TRACE(term.tab);
      std::string path = term.path;
      if (term.term == 2) path.replace(path.find("daily"), 5, "weekly");
      if (term.term == 3) {
        // All time is hidden while chosen; another period first.
        ASSERT_TRUE(t.tap("btnDay"));
        ASSERT_TRUE(t.reply(s.daily, rows(1)));
      }
      ASSERT_TRUE(t.tap(term.tab));
      EXPECT_EQ(field(t.sentForm(path), "level"), "0");
      ASSERT_TRUE(t.reply(path, rows(4)));
      EXPECT_EQ(t.rankings().rankTerm, term.term);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.visible(kTermTabs[i]), i != term.term - 1) << kTermTabs[i];
      }
    }
  }
}

// A silent service: the request's own 30-second time-out ends it as no connection, long before
// the indicator's time-out; what the service says afterwards is not read.
TEST(RankingScreens, ASilentServiceEndsInTheConnectionError) {
  for (const ListScreen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    TestApp t;
    registered(t);
    toHub(t);
    ASSERT_TRUE(t.tap(s.button));
    t.advanceTimeOnly(app::ServiceClient::kTimeoutMs - 1);
    EXPECT_TRUE(t.flow().loaderShown());
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_FALSE(t.tap("btnReturn"));  // taps blocked while loading
    t.advanceTimeOnly(1);
    EXPECT_FALSE(t.flow().loaderShown());
    ASSERT_TRUE(t.visible("menuErrorSystem"));
    EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), kConnectJa);
    EXPECT_TRUE(t.visible("coverScreenMC"));
    t.reply(s.past, rows(5));
    EXPECT_EQ(t.find("listBaseMC/" + RankingListScreen::rowName(0)), nullptr);
    ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_TRUE(t.tap("btnReturn"));
    EXPECT_EQ(t.scene(), "ranking");
  }
}

// Whatever a tab's load ends in, the tab marked, the level and period held, the rows shown and
// the place a share would name belong to one load: the last good one. The tab whose load failed
// stays unmarked and asks again when tapped.
TEST(RankingScreens, AFailedLoadKeepsThePreviousRowsAndTabsAndItsTabAsksAgain) {
  std::string tooMany;
  for (int i = 0; i < 1001; ++i) tooMany += "<r><name>x</name></r>";
  struct Ending {
    const char* what;
    bool transportFailure;
    std::string body;
    std::string text;
  } endings[] = {
      {"refused", false, TestApp::envelope("false", "", "メンテナンス中です"),
       "メンテナンス中です"},
      {"no connection", true, "", kConnectJa},
      {"malformed", false, "<response><result>true</result><data>", kConnectJa},
      {"neither", false, "<response><result>maybe</result></response>", kConnectJa},
      {"more rows than the service sends", false, TestApp::envelope("true", tooMany), kConnectJa},
      {"a name longer than the service issues", false,
       TestApp::envelope("true", "<r><name>" + std::string(257, 'n') + "</name><created>" +
                                     std::string(257, 'c') + "</created></r>"),
       kConnectJa},
  };
  for (const ListScreen& s : kScreens) {
    for (const Ending& e : endings) {
      SCOPED_TRACE(std::string(s.scene) + " " + e.what);
      TestApp t;
      onList(t, s, 2, rows(3));
      // A new choice whose load fails: level 0 today, or level 0 of the own records.
      std::string path = s.past;
      if (s.periods) {
        ASSERT_TRUE(t.tap("btnDay"));
        path = s.daily;
        ASSERT_TRUE(t.reply(path, rows(3)));
      }
      const std::string message = t.rankings().rankMessage;
      ASSERT_TRUE(t.tap("btn_3"));
      EXPECT_TRUE(t.flow().loaderShown());
      ASSERT_TRUE(e.transportFailure ? t.failRequest(path) : t.reply(path, e.body));
      ASSERT_TRUE(t.visible("menuErrorSystem"));
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), e.text);
      EXPECT_TRUE(t.visible("coverScreenMC"));
      EXPECT_FALSE(t.flow().loaderShown());
      // Rows, tabs and state of the last good load stay together.
      EXPECT_EQ(rowText(t, 2, "nameMC"), "p2");
      EXPECT_TRUE(t.visible("btn_3"));
      EXPECT_FALSE(t.visible("btn_5"));
      EXPECT_TRUE(t.visible("markLv_5"));
      EXPECT_FALSE(t.visible("markLv_3"));
      EXPECT_EQ(t.rankings().rankingList.size(), 3u);
      EXPECT_EQ(t.rankings().rankLevel, 2);
      EXPECT_EQ(t.rankings().rankMessage, message);
      if (s.periods) {
        EXPECT_EQ(t.rankings().rankTerm, 1);
        EXPECT_FALSE(t.visible("btnDay"));
      }
      ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
      EXPECT_EQ(t.scene(), s.scene);
      // The failed tab asks again, and its answer moves rows, mark and level together.
      ASSERT_TRUE(t.tap("btn_3"));
      EXPECT_EQ(field(t.sentForm(path), "level"), "0");
      ASSERT_TRUE(t.reply(path, rows(1, "r")));
      EXPECT_EQ(rowText(t, 0, "nameMC"), "r0");
      EXPECT_FALSE(t.visible("btn_3"));
      EXPECT_TRUE(t.visible("markLv_3"));
      EXPECT_TRUE(t.visible("btn_5"));
      EXPECT_EQ(t.rankings().rankLevel, 0);
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
  }
}

// A first load that fails leaves nothing shown: no tab marked, no level a share would name; any
// tab then asks for its list, the entry's level for a period tab.
TEST(RankingScreens, AFailedFirstLoadShowsNothingAndEveryTabAsks) {
  for (const ListScreen& s : kScreens) {
    SCOPED_TRACE(s.scene);
    TestApp t;
    registered(t);
    t.rankings().openLevel = 2;
    toHub(t);
    ASSERT_TRUE(t.tap(s.button));
    EXPECT_EQ(field(t.sentForm(s.past), "level"), "2");
    ASSERT_TRUE(t.failRequest(s.past));
    ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    for (int level = 0; level < 4; ++level) {
      EXPECT_FALSE(t.visible("markLv_" + std::to_string(level + 3)));
      EXPECT_TRUE(t.visible("btn_" + std::to_string(level + 3)));
    }
    EXPECT_EQ(t.rankings().rankLevel, -1);
    EXPECT_EQ(t.rankings().rankMessage, "");
    if (s.periods) {
      EXPECT_TRUE(t.visible("btnAll"));
      ASSERT_TRUE(t.tap("btnDay"));
      EXPECT_EQ(field(t.sentForm(s.daily), "level"), "2");
      ASSERT_TRUE(t.reply(s.daily, rows(1)));
      EXPECT_EQ(t.rankings().rankLevel, 2);
      EXPECT_TRUE(t.visible("markLv_5"));
      EXPECT_TRUE(t.visible("markDay"));
    } else {
      ASSERT_TRUE(t.tap("btn_5"));
      ASSERT_TRUE(t.reply(s.past, rows(1)));
      EXPECT_EQ(t.rankings().rankLevel, 2);
      EXPECT_TRUE(t.visible("markLv_5"));
    }
  }
}

TEST(RankingScreens, TheLockMarkCoversTheFourthLevelUntilItOpens) {
  struct Case {
    int lockLevel;
    int maxPlayCount;
    bool locked;
  } cases[] = {{0, 9, true}, {1, 5, false}, {0, 10, false}};
  for (const ListScreen& s : kScreens) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(s.scene) + " " + std::to_string(c.lockLevel) + "/" +
                   std::to_string(c.maxPlayCount));
      TestApp t;
      registered(t);
      t.user().lockLevel = c.lockLevel;
      t.user().maxPlayCount = c.maxPlayCount;
      toHub(t);
      ASSERT_TRUE(t.tap(s.button));
      ASSERT_TRUE(t.reply(s.past, rows(2)));
      EXPECT_EQ(t.visible("btn_S"), c.locked);
      const int before = taps(t);
      const bool reached = t.tap(c.locked ? "btn_S" : "btn_6");
      EXPECT_TRUE(reached);
      if (c.locked) {
        // Nothing happens: no sound, no request, level and rows unchanged.
        EXPECT_EQ(taps(t), before);
        EXPECT_FALSE(t.flow().loaderShown());
        EXPECT_EQ(t.pendingCount(s.past), 0);
        EXPECT_EQ(t.rankings().rankLevel, 0);
        EXPECT_EQ(rowText(t, 1, "nameMC"), "p1");
      } else {
        EXPECT_EQ(field(t.sentForm(s.past), "level"), "3");
        ASSERT_TRUE(t.reply(s.past, rows(1)));
        EXPECT_EQ(t.rankings().rankLevel, 3);
      }
    }
  }
}

TEST(RankingScreens, BackToTheHubOrTheTitleEndsTheScrolling) {
  for (const ListScreen& s : kScreens) {
    for (bool key : {false, true}) {
      SCOPED_TRACE(std::string(s.scene) + (key ? " back key" : " back button"));
      TestApp t;
      onList(t, s, 0, rows(30));
      // Thrown and still easing when the screen is left.
      t.press({240, 600});
      t.drag({240, 590});
      t.drag({240, 300});
      t.release({240, 300});
      t.frames(2);
      ASSERT_TRUE(t.flick().easing());
      if (key) {
        t.back();
        EXPECT_EQ(t.scene(), "title");
      } else {
        ASSERT_TRUE(t.tap("btnReturn"));
        EXPECT_EQ(t.scene(), "ranking");
      }
      EXPECT_FALSE(t.flick().easing());
      EXPECT_FALSE(t.flick().pressed());
      // Entering again starts from the player's level and all time.
      t.rankings().openLevel = 1;
      if (key) toHub(t);
      ASSERT_TRUE(t.tap(s.button));
      EXPECT_EQ(field(t.sentForm(s.past), "level"), "1");
      ASSERT_TRUE(t.reply(s.past, rows(1)));
      EXPECT_EQ(t.rankings().rankLevel, 1);
    }
  }
}

TEST(RankingScreens, TextsFollowTheLanguage) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    onList(t, kScreens[0], 0, rows(1));
    const bool ja = std::string(lang) == "ja";
    EXPECT_EQ(t.text("headingMC"), ja ? "世界ランキング" : "World ranking");
    EXPECT_EQ(t.text("btn_6"), ja ? "激むずかしい" : "Expert");
    EXPECT_EQ(t.text("markLv_3"), ja ? "やさしい" : "Easy");
    EXPECT_EQ(t.text("btnWeek"), ja ? "今週" : "This week");
  }
}

TEST(RankingScreens, ShareButtonsAnswerOnBothScreens) {
  for (const ListScreen& s : {kScreens[0], kScreens[1]}) {
    for (const char* button : {"btnTwitter", "btnLine", "btnFacebook"}) {
      SCOPED_TRACE(std::string(s.scene) + " " + button);
      TestApp t;
      onList(t, s, 0, rows(2));
      const int before = taps(t);
      ASSERT_TRUE(t.tap(button));
      EXPECT_EQ(taps(t), before + 1);
      EXPECT_EQ(t.scene(), s.scene);
    }
  }
  // The own records have none.
  TestApp t;
  onList(t, kScreens[2], 0, rows(2));
  EXPECT_EQ(t.find("btnTwitter"), nullptr);
  EXPECT_EQ(t.find("btnDay"), nullptr);
}
