// A finished play of a registered player, from the game's screens through the shell's HTTP
// client to a real maze-server on loopback, and back in the ranking lists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "e2e_support.h"
#include "event_loop.h"
#include "game/result.h"
#include "rules/time_text.h"
#include "shell/qt/qt_platform.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

using e2e::idle;
using e2e::until;

class Rankings : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.start();
    settings_ = service_.settings();
  }

  e2e::LoopbackService service_{"rankings"};
  app::DeploymentSettings settings_;
  shell::QtHttp http_;
};

TEST_F(Rankings, AFinishedPlayShowsInTheWorldListsAndTheOwnRecords) {
  TestApp t("ja", settings_, http_);
  t.startToTitle();
  ASSERT_TRUE(idle(t));
  // Registration from the friend menu.
  t.flow().gotoScene(app::SceneId::Friend);
  ASSERT_TRUE(t.tap("friendMenuMC/btnEntry"));
  ASSERT_TRUE(t.tap("menuEntryBefore/btnEntry"));
  t.find("menuEntry/nameMC")->text = "迷路はなこ";
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(idle(t));
  ASSERT_FALSE(t.user().secretID.empty());

  // A play of level 0 to its result, which sends it.
  t.flow().gotoScene(app::SceneId::Select);
  ASSERT_TRUE(t.tap("btn0"));
  if (t.visible("helpWindow")) {
    ASSERT_TRUE(t.tap("helpWindow/btn0"));
  }
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
  ASSERT_GT(testing_support::solveMaze(t), 0);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "result");
  const int time = t.scene<game::Result>().totalTime;
  ASSERT_GT(time, 0);
  ASSERT_EQ(t.service().pending(), 1);
  ASSERT_TRUE(idle(t));
  EXPECT_FALSE(t.visible("menuErrorID"));

  // Each period of the world list holds the play, with the player first.
  t.flow().gotoScene(app::SceneId::RankingWorld);
  const net::RankingRow mine{"迷路はなこ", 100, time};
  struct Period {
    int term;
    const char* heading;
  } periods[] = {{1, "今日のランキング "}, {2, "今週のランキング "}, {3, "すべてのランキング "}};
  for (const Period& p : periods) {
    SCOPED_TRACE(p.term);
    int shown = 0;
    t.rankings().getWorldRankingList(t.user().secretID, 0, p.term, [&] { ++shown; });
    ASSERT_TRUE(idle(t));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t.rankings().rankingList, std::vector<net::RankingRow>{mine});
    EXPECT_EQ(t.rankings().rankMessage,
              std::string(p.heading) + "現在1位\nタイム：" + rules::timeText(time));
  }
  // Another level's list does not hold it.
  t.rankings().getWorldRankingList(t.user().secretID, 1, 3, [] {});
  ASSERT_TRUE(idle(t));
  EXPECT_TRUE(t.rankings().rankingList.empty());
  EXPECT_EQ(t.rankings().rankMessage, "すべてのランキング 現在\u3000順位外");

  t.flow().gotoScene(app::SceneId::RankingSelf);
  int shown = 0;
  t.rankings().getSelfRankingList(t.user().secretID, 0, [&] { ++shown; });
  ASSERT_TRUE(idle(t));
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(t.rankings().rankingList.size(), 1u);
  EXPECT_FALSE(t.rankings().rankingList[0].label.empty());  // the record's `created` text
  EXPECT_EQ(t.rankings().rankingList[0].score, 100);
  EXPECT_EQ(t.rankings().rankingList[0].response, time);
  EXPECT_FALSE(t.visible("menuErrorSystem"));
}

}  // namespace
