/*
 * Plays the maze through simulated touches, taps and a clock the tests advance, and checks swipes,
 * stopwatch, goal, countdown, help window and sound. Most tests enter through a helper that skips
 * the help window and runs out the countdown, so the stopwatch starts from zero; the countdown and
 * help tests go through the menus instead. Goal tests solve the maze wholly or up to the last
 * swipe, then act around the moment of arrival. Finished and abandoned plays are confirmed by
 * reading the stored history back.
 */
#include <gtest/gtest.h>

#include "game/result.h"
#include "support/test_app.h"

using testing_support::Swipe;
using testing_support::TestApp;

namespace {

// The help flag must be set before startPlay, or the help window would hold up the countdown; 3000
// ms covers its three one-second states. A failed ASSERT here leaves only this helper, and the
// calling test runs on.
void toGame(TestApp& t, int level = 0) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.tap("btnStart");
  t.user().dispHelpFlag = 1;
  t.play().startPlay(level);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
}

// Rows of the play history, all of them or those with the given `play`.
int historyCount(TestApp& t, int play = -1) {
  int n = 0;
  for (const auto& row : testing_support::historyRows(t.config().dbFile)) {
    // Adds one for each matching row. The third column is the play time in milliseconds, and 0
    // marks an abandoned play, so only a negative argument can mean all rows.
    n += play < 0 || std::get<2>(row) == play;
  }
  return n;
}
int rowsWithPlay(TestApp& t, int play) {
  return historyCount(t, play);
}
int totalRows(TestApp& t) {
  return historyCount(t);
}

// Swipes along the path until the next swipe would land on the exit.
void solveAllButLast(TestApp& t) {
  const auto& grid = t.board().mazeArray;
  // The exit is in the last column, one row above the bottom: a grid 22 wide and 22 high has it at
  // x 21, y 20.
  const game::Cell exitCell{static_cast<int>(grid[0].size()) - 1,
                            static_cast<int>(grid.size()) - 2};
  // The bound ends the test with a failure should the path ever go round in circles.
  for (int n = 0; n < 2000; ++n) {
    const int d = testing_support::nextStepTowardsExit(t.board());
    ASSERT_GE(d, 0);
    // Looks up where the slide would end before swiping, so the piece stops one swipe short of the
    // exit.
    const game::Cell dest = t.board().getPlayerNextPoint(d);
    if (dest == exitCell) return;
    t.swipe(static_cast<Swipe>(d));
    while (t.board().player->moveFlag != 0) t.advance(16);
  }
  FAIL() << "no path";
}

}  // namespace

TEST(Swipe, ThresholdMustBeExceededStrictly) {
  TestApp t;
  toGame(t);
  auto& player = *t.board().player;
  const int T = t.board().controllerThreshold;
  ASSERT_EQ(T, 160);
  // A move of exactly 160 neither turns nor moves the piece; 161 does both.
  t.touch(1, {100, 500}, {100.0 + T, 500});
  EXPECT_EQ(player.mc->state, 1);
  EXPECT_EQ(player.moveFlag, 0);
  t.touch(1, {100, 500}, {100.0 + T + 1, 500});
  EXPECT_EQ(player.mc->state, 2);
  EXPECT_EQ(player.moveFlag, 1);
}

TEST(Swipe, DiagonalMovesVerticallyAndTwoFingersCancel) {
  TestApp t;
  toGame(t);
  auto& player = *t.board().player;
  // The finger goes 200 right and 200 down, so both directions pass the threshold and the tie is
  // decided for the vertical one.
  t.touch(1, {100, 300}, {300, 500});
  EXPECT_EQ(player.mc->state, 3);  // down wins over right
  t.advance(200);
  // Puts the facing back to 1 so that a turn made by the two-finger touch would show.
  player.mc->state = 1;
  t.stage().touchBegin(1, {100, 500});
  t.stage().touchBegin(2, {120, 500});
  // The fingers travel 300 and 280, far enough for a swipe each, so only their overlap can explain
  // that nothing happens.
  t.stage().touchEnd(1, {400, 500});
  t.stage().touchEnd(2, {400, 500});
  EXPECT_EQ(player.mc->state, 1);
  EXPECT_EQ(player.moveFlag, 0);
}

TEST(Swipe, AtTheEntranceLeftUpAndDownOnlyTurn) {
  TestApp t;
  toGame(t);
  auto& player = *t.board().player;
  const double x0 = player.mc->rect.x, y0 = player.mc->rect.y;
  for (auto [dir, state] : {std::pair{Swipe::Left, 4}, {Swipe::Up, 1}, {Swipe::Down, 3}}) {
    t.swipe(dir);
    EXPECT_EQ(player.mc->state, state);
    t.advance(16);
    EXPECT_EQ(player.moveFlag, 0);
    EXPECT_EQ(player.mc->rect.x, x0);
    EXPECT_EQ(player.mc->rect.y, y0);
    EXPECT_EQ(player.posX, 0);
    EXPECT_EQ(player.posY, 1);
  }
}

TEST(Swipe, DuringASlideTurnsButKeepsTheCourse) {
  TestApp t;
  toGame(t);
  auto& player = *t.board().player;
  t.swipe(Swipe::Right);
  ASSERT_EQ(player.moveFlag, 1);
  // The target is fixed when the slide starts; a later swipe may change the facing but not this
  // cell.
  const int tx = player.targetX, ty = player.targetY;
  t.swipe(Swipe::Down);
  EXPECT_EQ(player.mc->state, 3);
  EXPECT_EQ(player.targetX, tx);
  EXPECT_EQ(player.targetY, ty);
  while (player.moveFlag != 0) t.advance(16);
  EXPECT_EQ(player.posX, tx);
  EXPECT_EQ(player.posY, ty);
  // blockName takes the row first, then the column.
  EXPECT_EQ(player.mc->rect.x, t.find(game::Board::blockName(ty, tx))->rect.x);
}

TEST(Swipe, PauseMenuStopsSwipesButASlideFinishes) {
  TestApp t;
  toGame(t);
  auto& player = *t.board().player;
  t.swipe(Swipe::Right);
  const int tx = player.targetX;
  ASSERT_TRUE(t.tap("btnStopGame"));
  ASSERT_TRUE(t.visible("menuMC"));
  // Time runs on under the open menu, and the slide still reaches its target.
  t.advance(1000);
  EXPECT_EQ(player.moveFlag, 0);
  EXPECT_EQ(player.posX, tx);
  const int state = player.mc->state;
  t.swipe(Swipe::Down);
  EXPECT_EQ(player.mc->state, state);
  EXPECT_EQ(player.moveFlag, 0);
}

TEST(Stopwatch, PausedTimeNeverCounts) {
  TestApp t;
  toGame(t);
  t.advance(5000);
  ASSERT_TRUE(t.tap("btnStopGame"));
  t.advance(7000);
  // Of the 12000 ms gone by, the 7000 under the menu are left out. Another 2500 after continuing
  // makes 7500, shown as 07 seconds and 50 hundredths.
  EXPECT_EQ(t.play().reading(), 5000);
  t.back();  // a second pause request changes nothing
  t.deactivate();
  EXPECT_EQ(t.play().reading(), 5000);
  ASSERT_TRUE(t.tap("menuMC/btnContinue"));
  t.advance(2500);
  EXPECT_EQ(t.play().reading(), 7500);
  EXPECT_EQ(t.text("timeSMC"), "07");
  EXPECT_EQ(t.text("timeMSMC"), "50");
}

TEST(Stopwatch, DisplayIsCappedAtFiftyNineFiftyNine) {
  TestApp t;
  toGame(t);
  // 3700000 ms is over an hour, so the reading stops at 3599999, shown as 59'59"99. The result and
  // the stored row carry the same capped value.
  t.advanceTimeOnly(3700000);
  EXPECT_EQ(t.text("timeMMC"), "59");
  EXPECT_EQ(t.text("timeSMC"), "59");
  EXPECT_EQ(t.text("timeMSMC"), "99");
  testing_support::solveMaze(t);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "result");
  EXPECT_EQ(t.scene<game::Result>().totalTime, 3599999);
  EXPECT_EQ(t.text("resultMCT"), "59'59\"99");
  EXPECT_EQ(rowsWithPlay(t, 3599999), 1);
}

TEST(Goal, TakenWhilePausedKeepsThePausedReadingAndWaitsForTheMenu) {
  TestApp t;
  toGame(t);
  solveAllButLast(t);
  const int d = testing_support::nextStepTowardsExit(t.board());
  t.swipe(static_cast<Swipe>(d));
  // The menu opens while the last slide is under way, so the piece reaches the goal with the
  // stopwatch already stopped.
  t.play().dispGameStopMenu();
  const auto atPause = t.play().reading();
  t.advance(2000);
  ASSERT_TRUE(t.visible("goalMsgMC"));
  ASSERT_EQ(t.play().timeArray.size(), 1u);
  EXPECT_EQ(t.play().timeArray[0], atPause);
  t.advance(6000);  // the wait is over, but the menu is open
  EXPECT_EQ(t.scene(), "game");
  ASSERT_TRUE(t.tap("menuMC/btnContinue"));
  EXPECT_EQ(t.play().gameTimerFlag, 0);  // continuing does not restart the stopwatch
  t.advance(1000);
  EXPECT_EQ(t.scene(), "result");
  EXPECT_EQ(t.scene<game::Result>().totalTime, atPause);
}

TEST(Goal, EndingDuringTheWaitStoresAnAbandonedPlay) {
  TestApp t;
  toGame(t);
  ASSERT_GT(testing_support::solveMaze(t), 0);
  t.advance(1000);
  t.back();
  ASSERT_TRUE(t.visible("menuMC"));
  // The maze was solved, but leaving before the result opens stores a play of 0 instead of the
  // time reached.
  ASSERT_TRUE(t.tap("menuMC/btnGameEnd"));
  EXPECT_EQ(t.scene(), "select");
  // Long enough for the dropped wait to have run out; it must not open the result from the select
  // screen.
  t.advance(5000);
  EXPECT_EQ(t.scene(), "select");
  EXPECT_EQ(totalRows(t), 1);
  EXPECT_EQ(rowsWithPlay(t, 0), 1);
  EXPECT_EQ(t.flow().sceneNo, 0);
}

TEST(Countdown, ThreeStatesThenTheGameWithFourDecides) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  t.tap("btnStart");
  // Counting starts here, so sounds from the earlier taps stay out of the total.
  const auto before = t.sound.calls.size();
  ASSERT_TRUE(t.tap("btn1"));
  ASSERT_TRUE(t.visible("helpWindow"));
  EXPECT_FALSE(t.tap("btnStopGame"));  // under the help window
  ASSERT_TRUE(t.tap("helpWindow/btn0"));
  EXPECT_EQ(t.flow().sceneNo, 3);
  EXPECT_EQ(t.find("countMC")->state, 1);
  t.advance(1000);
  EXPECT_EQ(t.find("countMC")->state, 2);
  // Paused: the state stays for a full second after continuing.
  t.advance(500);
  t.back();
  ASSERT_TRUE(t.visible("menuMC"));
  t.back();
  EXPECT_TRUE(t.visible("menuMC"));
  t.advance(5000);
  EXPECT_EQ(t.find("countMC")->state, 2);
  ASSERT_TRUE(t.tap("menuMC/btnContinue"));
  // The 500 ms spent in state 2 before the pause do not count: 999 ms after continuing it still
  // stands, and one more moves it on.
  t.advance(999);
  EXPECT_EQ(t.find("countMC")->state, 2);
  t.advance(1);
  EXPECT_EQ(t.find("countMC")->state, 3);
  t.advance(1000);
  EXPECT_EQ(t.scene(), "game");
  EXPECT_EQ(t.play().gameLevel(), 1);
  int decides = 0;
  for (auto i = before; i < t.sound.calls.size(); ++i) {
    decides += t.sound.calls[i].what == "play" && t.sound.calls[i].asset == "SeDecide";
  }
  EXPECT_EQ(decides, 4);
}

TEST(Countdown, EndFromItsPauseMenuStoresZeroAndBackKeyBeforeItLeavesForTitle) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  t.tap("btnStart");
  t.tap("btn0");
  t.back();  // help window still open: to the title, nothing stored
  EXPECT_EQ(t.scene(), "title");
  EXPECT_EQ(totalRows(t), 0);
  t.tap("btnStart");
  t.tap("btn0");
  t.tap("helpWindow/btn0");
  // Losing the foreground during the countdown opens the same pause menu as the back key.
  t.deactivate();
  ASSERT_TRUE(t.visible("menuMC"));
  ASSERT_TRUE(t.tap("menuMC/btnGameEnd"));
  EXPECT_EQ(t.scene(), "select");
  EXPECT_EQ(rowsWithPlay(t, 0), 1);
  // Outlasts the countdown, to show that it no longer starts the game after leaving.
  t.advance(5000);
  EXPECT_EQ(t.scene(), "select");
}

TEST(HelpWindow, DontShowAgainHoldsAcrossARestart) {
  TestApp first;
  first.startToTitle();
  first.tap("menuBegin/btnClose");
  first.tap("btnStart");
  first.tap("btn0");
  // This button stores the choice and also closes the window, so the countdown runs on into the
  // game.
  ASSERT_TRUE(first.tap("helpWindow/btn1"));
  EXPECT_EQ(first.user().dispHelpFlag, 1);
  first.advance(3000);
  first.tap("btnStopGame");
  first.tap("menuMC/btnGameEnd");
  first.tap("btn0");
  EXPECT_FALSE(first.visible("helpWindow"));
  EXPECT_EQ(first.flow().sceneNo, 3);

  TestApp second;
  // Sharing the private folder stands for a restart, and it must be set before start-up for the
  // stored flag to be read.
  second.paths.priv = first.paths.priv;
  second.startToTitle();
  EXPECT_EQ(second.user().dispHelpFlag, 1);
  second.tap("btnStart");
  second.tap("btn2");
  EXPECT_FALSE(second.visible("helpWindow"));
  EXPECT_EQ(second.find("countMC")->state, 1);
}

TEST(Sound, MusicDuringPlayRestartsFromTheStartAfterPauseAndLoops) {
  TestApp t;
  toGame(t);
  ASSERT_EQ(t.sound.playingCount("BgmMain"), 1);
  // Asking for music that is already playing must not start it a second time.
  t.soundPlayer().playBGM(1);
  EXPECT_EQ(t.sound.playingCount("BgmMain"), 1);
  const int first = t.soundPlayer().bgmChannel;
  t.tap("btnStopGame");
  EXPECT_EQ(t.sound.playingCount("BgmMain"), 0);
  t.tap("menuMC/btnContinue");
  EXPECT_EQ(t.sound.playingCount("BgmMain"), 1);
  EXPECT_NE(t.soundPlayer().bgmChannel, first);  // a new start, from the beginning
  const int second = t.soundPlayer().bgmChannel;
  // When the channel ends by itself, the player starts the music again on a new channel, which
  // makes the loop.
  t.sound.finish(second);
  EXPECT_EQ(t.sound.playingCount("BgmMain"), 1);
  EXPECT_NE(t.soundPlayer().bgmChannel, second);
  t.tap("btnStopGame");
  t.tap("menuMC/btnGameEnd");
  EXPECT_EQ(t.sound.playingCount("BgmMain"), 0);
}

TEST(Sound, SwitchedOffIsSilentAndTapsCutEachOther) {
  TestApp t;
  t.startToTitle();
  t.soundPlayer().playSE("Tap");
  const int firstTap = t.soundPlayer().seChannel;
  t.soundPlayer().playSE("Tap");
  EXPECT_FALSE(t.sound.playing(firstTap));
  EXPECT_EQ(t.sound.playingCount("SeTap"), 1);
  t.user().soundFlag = false;
  // Comparing the number of calls shows that nothing at all reaches the sound device, not just
  // that nothing is heard.
  const auto calls = t.sound.calls.size();
  t.soundPlayer().playSE("Tap");
  t.soundPlayer().playSE("Decide");
  t.soundPlayer().playBGM(1);
  EXPECT_EQ(t.sound.calls.size(), calls);
}

TEST(Goal, SeenInTheFrameThePieceLandsAndLaterSwipesDoNothing) {
  TestApp t;
  toGame(t);
  solveAllButLast(t);
  const int d = testing_support::nextStepTowardsExit(t.board());
  t.swipe(static_cast<Swipe>(d));
  auto& player = *t.board().player;
  int frames = 0;
  // The message must be hidden before each frame and visible once the loop ends, with no extra
  // frame between. The limit of 500 keeps a stuck slide from hanging the test.
  while (player.moveFlag != 0 && frames < 500) {
    EXPECT_FALSE(t.visible("goalMsgMC"));
    t.frames(1);
    ++frames;
  }
  EXPECT_TRUE(t.visible("goalMsgMC"));  // the same frame
  const auto reading = t.play().timeArray.at(0);
  t.swipe(Swipe::Left);
  t.frames(10);
  EXPECT_EQ(player.moveFlag, 0);
  EXPECT_EQ(t.play().timeArray.size(), 1u);
  EXPECT_EQ(t.play().timeArray[0], reading);
}

TEST(Swipe, ACancelledTouchDoesNotSwallowTheNextSwipe) {
  TestApp t;
  toGame(t);
  t.stage().touchBegin(5, {100, 500});
  t.stage().touchCancel(5);
  // If touch 5 still counted as down, this would be a two-finger touch and be ignored. Left is
  // blocked at the entrance, so the turn to state 4 is the evidence.
  t.swipe(Swipe::Left);
  EXPECT_EQ(t.board().player->mc->state, 4);
}
