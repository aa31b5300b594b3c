// What a still screen costs: the window's wake-ups and paints, counted over clock time that the
// test moves by hand, so a loaded machine cannot change the figures.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <cstdint>
#include <optional>
#include <string>

#include <QImage>

#include "shell/qt/renderer.h"
#include "shell/qt/stage_widget.h"
#include "shot_util.h"
#include "support/test_app.h"
#include "window_harness.h"

namespace {

using shelltest::PartialPaint;
using shelltest::toGame;
using shelltest::Window;
using testing_support::TestApp;

struct Costs {
  std::uint64_t wakeups, paints;
};

Costs costOf(Window& win, std::int64_t ms) {
  const std::uint64_t w0 = win.w.wakeups(), p0 = win.w.paints();
  win.run(ms);
  return {win.w.wakeups() - w0, win.w.paints() - p0};
}

// The still screens: a 60 Hz window would wake about 120 times and paint as often in two seconds.
TEST(ShellIdle, StillScreensNeitherWakeNorPaint) {
  {
    TestApp t("ja");
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    ASSERT_EQ(t.scene(), "title");
    Window win(t);
    const Costs c = costOf(win, 2000);
    EXPECT_LE(c.wakeups, 2u) << "title";
    EXPECT_LE(c.paints, 1u) << "title";
  }
  for (bool fromBack : {false, true}) {
    TestApp t("ja");
    toGame(t, 1);
    Window win(t);
    win.run(500);
    if (fromBack)
      t.back();
    else
      ASSERT_TRUE(t.tap("btnStopGame"));
    ASSERT_TRUE(t.visible("menuMC"));
    win.w.settle();
    Window::deliver();
    const Costs c = costOf(win, 2000);
    EXPECT_LE(c.wakeups, 2u) << "pause menu, back key " << fromBack;
    EXPECT_LE(c.paints, 1u) << "pause menu, back key " << fromBack;
    // And it wakes up again when play goes on.
    ASSERT_TRUE(t.tap("btnContinue"));
    win.w.settle();
    Window::deliver();
    EXPECT_GE(costOf(win, 1000).paints, 9u) << "stopwatch after continue";
  }
}

// The loading indicator turns by itself: frames come and each is painted while it shows, and
// stop when it goes.
TEST(ShellIdle, LoaderKeepsFramesComingWhileShown) {
  TestApp t("ja");
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  Window win(t);
  t.app->flow.dispLoaderMC();
  win.w.settle();
  Window::deliver();
  ASSERT_TRUE(win.wake.frames);
  const Costs c = costOf(win, 500);
  EXPECT_GE(c.paints, 30u);  // 500 ms of 16 ms frames
  EXPECT_LE(c.paints, c.wakeups);
  t.app->flow.deleteLoaderMC();
  win.w.settle();
  Window::deliver();
  EXPECT_FALSE(win.wake.frames);
  EXPECT_LE(costOf(win, 2000).paints, 1u);
}

// A running stopwatch repaints at its display's rate, and what is on screen is the reading.
TEST(ShellIdle, RunningStopwatchPaintsEachDisplayStep) {
  TestApp t("ja");
  toGame(t, 0);
  Window win(t);
  win.run(50);
  const Costs c = costOf(win, 2000);
  // One 100 ms display step after another: 20 in two seconds, give or take the phase.
  EXPECT_GE(c.paints, 19u);
  EXPECT_LE(c.paints, 21u);
  EXPECT_LE(c.wakeups, 21u);
  EXPECT_FALSE(win.wake.frames) << "a still piece needs no frames";
  // The display shows what the last refresh read: within one step of the reading.
  const std::int64_t reading = t.app->play.reading();
  const std::string shown = t.text("timeSMC") + t.text("timeMSMC");
  const int shownCs = std::stoi(shown);
  EXPECT_LE(reading / 10 - shownCs, 10);
  EXPECT_GE(reading / 10 - shownCs, 0);
}

// During a slide every displayed frame moves the piece one step and is painted once; the frames
// stop when it lands.
TEST(ShellIdle, SlidePaintsOncePerFrame) {
  TestApp t("ja");
  toGame(t, 0);
  Window win(t);
  win.run(50);
  // A slide of several cells along the way out.
  auto& board = t.app->board;
  ui::Control* piece = board.player->mc;
  int dir = -1;
  for (int tries = 0; tries < 40; ++tries) {
    dir = testing_support::nextStepTowardsExit(*t.app);
    ASSERT_GE(dir, 0);
    const game::Cell to = board.getPlayerNextPoint(dir);
    if (std::abs(to.x - board.player->posX) + std::abs(to.y - board.player->posY) >= 2) break;
    t.swipe(static_cast<testing_support::Swipe>(dir));
    win.w.settle();
    win.run(400);
  }
  const game::Cell to = board.getPlayerNextPoint(dir);
  const int cells = std::abs(to.x - board.player->posX) + std::abs(to.y - board.player->posY);
  ASSERT_GE(cells, 2);
  const std::string before = t.text("timeMSMC");
  t.swipe(static_cast<testing_support::Swipe>(dir));
  win.w.settle();
  ASSERT_TRUE(win.wake.frames);

  int moves = 0;
  std::uint64_t expectedPaints = 0;
  const std::uint64_t p0 = win.w.paints();
  ui::Rect last = piece->rect;
  std::string lastTime = before;
  const std::int64_t end = t.clock.monotonicMs() + 2000;
  while (win.step(end)) {
    const bool moved = piece->rect.x != last.x || piece->rect.y != last.y;
    const bool timeChanged = t.text("timeMSMC") != lastTime;
    if (moved) ++moves;
    if (moved || timeChanged) ++expectedPaints;
    last = piece->rect;
    lastTime = t.text("timeMSMC");
    if (!win.wake.frames && board.player->moveFlag == 0 && moves > 0) break;
  }
  // 24-pixel blocks at 4 pixels a frame: six frames a cell, none dropped, none doubled.
  EXPECT_EQ(moves, cells * 6);
  EXPECT_EQ(win.w.paints() - p0, expectedPaints);
  EXPECT_EQ(board.player->posX + board.player->posY, to.x + to.y);
  EXPECT_FALSE(win.wake.frames) << "frames stop once the piece lands";
}

}  // namespace

namespace {

// Painting only what changed leaves the same picture as painting everything: through a slide,
// the stopwatch's steps, the pause menu and back, at the stage's size and at a scale of 2.25.
TEST(ShellIdle, PartialRepaintsMatchAFullPaint) {
  for (const QSize size : {QSize(480, 800), QSize(1080, 1800)}) {
    TestApp t("ja");
    toGame(t, 3);
    PartialPaint screen(t, size);
    screen.paint();
    for (int swipes = 0; swipes < 6; ++swipes) {
      const int d = testing_support::nextStepTowardsExit(*t.app);
      ASSERT_GE(d, 0);
      t.swipe(static_cast<testing_support::Swipe>(d));
      for (int f = 0; f < 40; ++f) {
        t.advance(16);
        screen.paint();
      }
      EXPECT_TRUE(screen.matchesAFullPaint())
          << size.width() << "x" << size.height() << " after slide " << swipes;
    }
    ASSERT_TRUE(t.tap("btnStopGame"));
    screen.paint();
    ASSERT_TRUE(t.tap("btnContinue"));
    screen.paint();
    t.advance(250);
    screen.paint();

    EXPECT_TRUE(screen.matchesAFullPaint())
        << size.width() << "x" << size.height() << " after the pause";
    // And the frames of the slide painted a small part of the screen.
    EXPECT_LT(screen.pixels / screen.frames, std::int64_t(size.width()) * size.height() / 4);
  }
}

}  // namespace

// A list wakes the window only while it moves: each frame of its easing is painted, then it
// sleeps again; a mouse moving with no button held is never tracked.
TEST(ShellIdle, AFlickedListWakesOnlyWhileItMoves) {
  TestApp t("ja");
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->user.secretID = "SECRET";
  t.app->user.lockLevel = 1;
  t.app->flow.gotoScene(app::SceneId::FriendList);
  std::string rows;
  for (int i = 0; i < 30; ++i)
    rows += "<f><name>f" + std::to_string(i) + "</name><user_id>" + std::to_string(i) +
            "</user_id><status>1</status></f>";
  ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true", rows)));
  Window win(t);
  Costs c = costOf(win, 2000);
  EXPECT_LE(c.wakeups, 2u) << "a still list";
  EXPECT_LE(c.paints, 1u);
  EXPECT_FALSE(win.w.hasMouseTracking());

  t.press({100, 600});
  t.drag({100, 300});
  win.w.settle();
  t.release({100, 300});
  win.w.settle();
  Window::deliver();
  EXPECT_TRUE(win.wake.frames);
  EXPECT_FALSE(win.w.hasMouseTracking()) << "a throw is measured before the release";
  c = costOf(win, 2000);
  EXPECT_GE(c.paints, 10u) << "the easing is painted frame by frame";
  EXPECT_EQ(t.app->flick.contentY(), 300 - 455);
  EXPECT_FALSE(win.wake.frames) << "and stops once the list rests";
  EXPECT_FALSE(win.w.hasMouseTracking());
  c = costOf(win, 2000);
  EXPECT_LE(c.wakeups, 2u) << "still again";
  EXPECT_LE(c.paints, 1u);
}

// The news badge's answer on a still title is painted once, and the title sleeps again. The
// request's time-out is the only wake-up it leaves behind, and none once the answer came.
TEST(ShellIdle, TheBadgeAnswerOnAStillTitleIsPaintedOnce) {
  TestApp t("ja");
  t.start();
  t.app->user.nextMsgDate = "2099-01-01";
  t.advance(3000);
  ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true")));
  ASSERT_EQ(t.pendingCount("badge/ios/"), 1);
  Window win(t);
  Costs c = costOf(win, 2000);
  EXPECT_LE(c.wakeups, 2u) << "waiting for the badge";
  EXPECT_LE(c.paints, 1u);

  const std::uint64_t p0 = win.w.paints();
  ASSERT_TRUE(t.reply("badge/ios/", TestApp::envelope("true", "", "", "<badge>5</badge>")));
  win.w.settle();  // as the event loop does before it blocks again
  Window::deliver();
  EXPECT_GE(win.w.paints(), p0 + 1);
  const ui::Rect badge = t.find("badgeMC")->stageRect();
  const QColor ring =
      win.w.grab().toImage().pixelColor(int(badge.x + badge.w / 2), int(badge.y + 8));
  EXPECT_GT(ring.red() - ring.green(), 100);

  c = costOf(win, app::ServiceClient::kTimeoutMs + 2000);
  EXPECT_LE(c.wakeups, 2u) << "still again, with no time-out left to wake for";
  EXPECT_LE(c.paints, 1u);
}

// The news list's answer on a still news screen is drawn once, and the screen sleeps again: no
// frame, no timer and no paint while nothing moves.
TEST(ShellIdle, TheNewsListIsPaintedOnceAndSleeps) {
  TestApp t("ja");
  t.startToTitle();
  if (t.visible("menuBegin")) {
    ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  }
  ASSERT_TRUE(t.tap("btnNews"));
  Window win(t);
  Costs c = costOf(win, 2000);
  EXPECT_LE(c.wakeups, 2u) << "waiting for the list";
  EXPECT_LE(c.paints, 1u);

  const std::uint64_t p0 = win.w.paints();
  std::string items;
  for (int i = 0; i < 12; ++i)
    items += "<info><comment>&lt;b&gt;お知らせ " + std::to_string(i) +
             "&lt;/b&gt;&lt;br&gt;本文</comment><date>2026-12-01</date></info>";
  ASSERT_TRUE(t.reply("information/maze/jp.xml", "<news>" + items + "</news>"));
  win.w.settle();
  Window::deliver();
  EXPECT_GE(win.w.paints(), p0 + 1);
  EXPECT_FALSE(win.wake.frames);

  c = costOf(win, app::ServiceClient::kTimeoutMs + 2000);
  EXPECT_LE(c.wakeups, 2u) << "still again";
  EXPECT_LE(c.paints, 1u);
}
