// Two friends on two devices against a real maze-server on loopback, driven through the game's
// own screens: registration from the ranking hub, a friend request and its approval, finished
// plays, and the rows the world, friend and own-record screens draw from the service's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/sharing.h"
#include "e2e_support.h"
#include "event_loop.h"
#include "game/result.h"
#include "rules/time_text.h"
#include "screens/ranking/ranking_list.h"
#include "shell/qt/qt_platform.h"
#include "support/test_app.h"

namespace {

using screens::RankingListScreen;
using testing_support::TestApp;

// A device that keeps the times of its finished plays.
struct Device : e2e::Device {
  using e2e::Device::Device;
  std::vector<int> times;
};

bool idle(Device& d) {
  return e2e::idle(d.t);
}

void toTitle(Device& d) {
  d.t.flow().gotoScene(app::SceneId::Title);
  ASSERT_TRUE(idle(d));
  ASSERT_EQ(d.t.scene(), "title");
}

// Title -> ranking hub -> a list button without an account -> the name entry.
void registerFromTheHub(Device& d, const std::string& name) {
  ASSERT_TRUE(d.t.tap("btnRanking"));
  ASSERT_TRUE(d.t.tap("btnFriend"));
  ASSERT_EQ(d.t.scene(), "ranking");
  ASSERT_TRUE(d.t.visible("menuEntry"));
  d.t.find("menuEntry/nameMC")->text = name;
  ASSERT_TRUE(d.t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(idle(d));
  ASSERT_TRUE(d.t.visible("menuEntry2")) << "registration did not complete";
  ASSERT_TRUE(d.t.tap("menuEntry2/btnClose"));
  EXPECT_EQ(d.t.scene(), "ranking");
  ASSERT_FALSE(d.t.user().userID.empty());
  ASSERT_TRUE(d.t.tap("btnHome"));
  ASSERT_EQ(d.t.scene(), "title");
}

// Title -> select -> level 0 -> a solved maze -> result, whose score goes to the service.
void play(Device& d) {
  ASSERT_TRUE(d.t.tap("btnStart"));
  ASSERT_TRUE(d.t.tap("btn0"));
  if (d.t.visible("helpWindow")) {
    ASSERT_TRUE(d.t.tap("helpWindow/btn0"));
  }
  d.t.advance(3000);
  ASSERT_EQ(d.t.scene(), "game");
  ASSERT_GT(testing_support::solveMaze(d.t), 0);
  d.t.advance(3000);
  ASSERT_EQ(d.t.scene(), "result");
  ASSERT_TRUE(idle(d));
  EXPECT_FALSE(d.t.visible("menuErrorID"));
  d.times.push_back(d.t.scene<game::Result>().totalTime);
  ASSERT_TRUE(d.t.tap("btnHome"));
  ASSERT_TRUE(idle(d));
}

using Rows = std::vector<std::pair<std::string, std::string>>;  // label, time text

// The rows the list screen draws, checking that they are numbered by position.
Rows drawn(Device& d) {
  Rows out;
  for (int i = 0;; ++i) {
    const std::string row = "listBaseMC/" + RankingListScreen::rowName(i);
    if (!d.t.find(row)) break;
    EXPECT_EQ(d.t.text(row + "/rankMC"), std::to_string(i + 1));
    out.emplace_back(d.t.text(row + "/nameMC"), d.t.text(row + "/timeMC"));
  }
  return out;
}

// A list screen's three periods, each as drawn after its tab.
void expectEveryPeriod(Device& d, const Rows& want) {
  const char* tabs[] = {"btnDay", "btnWeek", "btnAll"};
  // On entry: all time.
  ASSERT_TRUE(idle(d));
  EXPECT_EQ(drawn(d), want) << "all time, on entry";
  for (const char* tab : tabs) {
    SCOPED_TRACE(tab);
    if (!d.t.visible(tab)) continue;  // the period on show
    ASSERT_TRUE(d.t.tap(tab));
    ASSERT_TRUE(idle(d));
    EXPECT_FALSE(d.t.visible("menuErrorSystem"));
    EXPECT_FALSE(d.t.visible(tab));
    EXPECT_EQ(drawn(d), want);
  }
}

class RankingScreensE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.start();
    base_ = service_.baseURL();
  }
  e2e::LoopbackService service_{"ranking-screens"};
  std::string base_;
};

TEST_F(RankingScreensE2E, TwoFriendsSeeTheirPlaysInEveryList) {
  Device a(base_, "ja");
  Device b(base_, "en");
  b.t.random.state = 12345;  // another maze, another time
  for (Device* d : {&a, &b}) {
    d->t.start();
    d->t.advance(3000);
    ASSERT_TRUE(idle(*d));
    ASSERT_EQ(d->t.scene(), "title");
    if (d->t.visible("menuBegin")) {
      ASSERT_TRUE(d->t.tap("menuBegin/btnClose"));
    }
  }
  ASSERT_NO_FATAL_FAILURE(registerFromTheHub(a, "あおい"));
  ASSERT_NO_FATAL_FAILURE(registerFromTheHub(b, "Banri"));

  // B asks A by A's user ID; A approves on the friend list.
  ASSERT_TRUE(b.t.tap("btnFriend"));
  ASSERT_TRUE(b.t.tap("btnSearch"));
  ASSERT_EQ(b.t.scene(), "friendSearch");
  b.t.find("friendIDMC")->text = a.t.user().userID;
  ASSERT_TRUE(b.t.tap("btnSearch"));
  ASSERT_TRUE(idle(b));
  ASSERT_TRUE(b.t.tap("foundMC/btnAdd"));
  ASSERT_TRUE(idle(b));
  ASSERT_TRUE(b.t.tap("menuRequest/btnReturn"));
  ASSERT_NO_FATAL_FAILURE(toTitle(b));
  ASSERT_TRUE(a.t.tap("btnFriend"));
  ASSERT_TRUE(a.t.tap("btnList"));
  ASSERT_TRUE(idle(a));
  ASSERT_TRUE(a.t.tap("listBaseMC/0/btnBecome"));
  ASSERT_TRUE(a.t.tap("menuBecomeF/btnY"));
  ASSERT_TRUE(idle(a));
  ASSERT_TRUE(a.t.tap("menuOK/btnClose"));
  ASSERT_NO_FATAL_FAILURE(toTitle(a));

  // A plays twice, B once, all of level 0.
  ASSERT_NO_FATAL_FAILURE(play(a));
  ASSERT_NO_FATAL_FAILURE(play(a));
  ASSERT_NO_FATAL_FAILURE(play(b));
  ASSERT_EQ(a.times.size(), 2u);
  ASSERT_EQ(b.times.size(), 1u);

  // Each player's best, fastest first; a tie goes to the earlier play, which is A's.
  const int bestA = *std::min_element(a.times.begin(), a.times.end());
  const int bestB = b.times[0];
  Rows both = {{"あおい", rules::timeText(bestA)}, {"Banri", rules::timeText(bestB)}};
  if (bestB < bestA) std::swap(both[0], both[1]);

  for (Device* d : {&a, &b}) {
    SCOPED_TRACE(d == &a ? "A" : "B");
    ASSERT_TRUE(d->t.tap("btnRanking"));
    ASSERT_TRUE(d->t.tap("btnWorld"));
    ASSERT_EQ(d->t.scene(), "rankingWorld");
    ASSERT_NO_FATAL_FAILURE(expectEveryPeriod(*d, both));
    ASSERT_TRUE(d->t.tap("btnReturn"));
    ASSERT_TRUE(d->t.tap("btnFriend"));
    ASSERT_EQ(d->t.scene(), "rankingFriend");
    ASSERT_NO_FATAL_FAILURE(expectEveryPeriod(*d, both));
    // Another level holds nobody's play.
    ASSERT_TRUE(d->t.tap("btn_4"));
    ASSERT_TRUE(idle(*d));
    EXPECT_TRUE(drawn(*d).empty());
    EXPECT_TRUE(d->t.visible("emptyMC"));
    ASSERT_TRUE(d->t.tap("btnReturn"));

    // The own records: every play of this device, fastest first, with the service's date.
    ASSERT_TRUE(d->t.tap("btnSelf"));
    ASSERT_EQ(d->t.scene(), "rankingSelf");
    ASSERT_TRUE(idle(*d));
    std::vector<int> mine = d->times;
    std::sort(mine.begin(), mine.end());
    const Rows own = drawn(*d);
    ASSERT_EQ(own.size(), mine.size());
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_FALSE(own[i].first.empty());
      EXPECT_EQ(own[i].second, rules::timeText(mine[i]));
    }
    ASSERT_TRUE(d->t.tap("btnReturn"));
    ASSERT_TRUE(d->t.tap("btnHome"));
    ASSERT_TRUE(idle(*d));
  }
}

// What a player shares names the place the service gave: the world list of today after one
// play, through the world screen's own buttons.
TEST_F(RankingScreensE2E, ASharedPlaceIsTheServicesPlace) {
  Device a(base_, "ja");
  a.t.start();
  a.t.advance(3000);
  ASSERT_TRUE(idle(a));
  if (a.t.visible("menuBegin")) {
    ASSERT_TRUE(a.t.tap("menuBegin/btnClose"));
  }
  ASSERT_NO_FATAL_FAILURE(registerFromTheHub(a, "あおい"));
  ASSERT_NO_FATAL_FAILURE(play(a));
  ASSERT_TRUE(a.t.tap("btnRanking"));
  ASSERT_TRUE(a.t.tap("btnWorld"));
  ASSERT_TRUE(idle(a));
  ASSERT_TRUE(a.t.tap("btnDay"));
  ASSERT_TRUE(idle(a));
  ASSERT_EQ(drawn(a).size(), 1u);
  const std::string place = "今日のランキング 現在1位\nタイム：" + rules::timeText(a.times[0]);
  ASSERT_EQ(a.t.rankings().rankMessage, place);

  ASSERT_TRUE(a.t.tap("btnLine"));
  const std::string line = "【" + a.t.config().appName +
                           "】 ワールドランキング 難易度：やさしい で" + place + " \n" +
                           a.t.config().ftURL;
  ASSERT_EQ(a.t.browser.opened.size(), 1u);
  EXPECT_EQ(a.t.browser.opened[0], app::lineURL(a.t.settings().lineLink, line));

  ASSERT_TRUE(a.t.tap("btnTwitter"));
  EXPECT_NE(a.t.webView.loaded.find(
                app::encodeTweet("現在1位%0Dタイム：" + rules::timeText(a.times[0]) + " %0D")),
            std::string::npos)
      << a.t.webView.loaded;
  ASSERT_TRUE(a.t.webView.arrive("https://twitter.com/intent/tweet/complete"));
  EXPECT_FALSE(a.t.visible("coverScreenMC"));
  // The share link is the service's own review page.
  EXPECT_EQ(a.t.config().ftURL, base_ + "comment/maze/");
}

}  // namespace
