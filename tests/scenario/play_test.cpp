/*
 * Plays each of the four levels through the app's own screens, from title to result, checking the
 * maze's layout, the recorded time and the one history row a finished play leaves.
 */
#include <gtest/gtest.h>

#include "game/result.h"
#include "rules/time_text.h"
#include "support/test_app.h"

using testing_support::Swipe;
using testing_support::TestApp;

namespace {

// From a fresh start to the game scene of `level`, through the title, the select screen and
// the help window and countdown.
void playTo(TestApp& t, int level) {
  t.startToTitle();
  if (t.visible("menuBegin")) {
    ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  }
  ASSERT_TRUE(t.tap("btnStart"));
  ASSERT_EQ(t.scene(), "select");
  // Level 3 needs the lock lifted first; entering the select screen again lets it show the changed
  // record before the button is tapped.
  if (level == 3) {
    t.user().lockLevel = 1;
    t.flow().gotoScene(app::SceneId::Select);
  }
  ASSERT_TRUE(t.tap("btn" + std::to_string(level)));
  ASSERT_EQ(t.scene(), "count");
  if (t.visible("helpWindow")) {
    ASSERT_TRUE(t.tap("helpWindow/btn0"));
  }
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
}

}  // namespace

class EveryLevel : public ::testing::TestWithParam<int> {};

TEST_P(EveryLevel, MazeIsDrivenFromEntranceToExitAndTheResultFollows) {
  const int level = GetParam();
  TestApp t;
  playTo(t, level);
  const int sizes[4] = {19, 25, 31, 37};
  const int blocks[4] = {24, 18, 15, 12};
  ASSERT_EQ(t.board().mazeArray.size(), static_cast<std::size_t>(sizes[level]));
  ui::Control* entrance = t.find("b1_0");
  ASSERT_NE(entrance, nullptr);
  EXPECT_EQ(entrance->rect.w, blocks[level]);
  // The entrance lies one block below the maze's top at 100, so at y 124 on level 0 and 112 on
  // level 3.
  EXPECT_EQ(entrance->rect.y, 100 + blocks[level]);
  EXPECT_EQ(t.find("player")->rect.x, entrance->rect.x);
  // The maze is centred in 480 units with integer division: level 0 gives (480 - 456) / 2 = 12,
  // level 2 gives 15 / 2 = 7.
  EXPECT_EQ(t.config().blockStartX, (480 - blocks[level] * sizes[level]) / 2);

  const int swipes = testing_support::solveMaze(t);
  ASSERT_GT(swipes, 0);
  EXPECT_TRUE(t.visible("goalMsgMC"));
  // Reaching the goal stops the controls at once, though the result screen comes only after the
  // wait below.
  EXPECT_FALSE(t.board().controllerActive());
  ASSERT_EQ(t.play().timeArray.size(), 1u);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "result");
  EXPECT_EQ(t.scene<game::Result>().score, 100);
  EXPECT_EQ(t.text("resultMCT"), rules::timeText(t.play().timeArray[0]));
  const auto rows = testing_support::historyRows(t.config().dbFile);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<2>(rows[0]), t.scene<game::Result>().totalTime);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Values(0, 1, 2, 3));
