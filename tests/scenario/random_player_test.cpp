// A player pressing whatever can be pressed, at random: taps, the back key, leaving the app,
// swipes, the music ending, solving mazes, the service answering, time passing. Whatever happens,
// `sceneNo` must match the scene shown, music and per-frame work must be confined to the game (and
// a list while it moves), and no timer but a pending request's time-out may outlive the play
// scenes.
#include <gtest/gtest.h>

#include <random>

#include "support/test_app.h"

using testing_support::Swipe;
using testing_support::TestApp;

namespace {

void tappable(ui::Control& c, std::vector<ui::Control*>& out) {
  if (!c.visible) return;
  if (c.onTap) out.push_back(&c);
  for (auto& ch : c.children()) tappable(*ch, out);
}

// Taps one control a player could reach (the browser links excepted), if any.
void tapSomething(TestApp& t, std::mt19937& rng) {
  std::vector<ui::Control*> all, reachable;
  tappable(t.app->stageMC.scene(), all);
  for (ui::Control* c : all) {
    const ui::Rect r = c->stageRect();
    if (c->name == "btnRecomend" || c->name == "hpButton") continue;
    if (t.app->stageMC.hitTest({r.x + r.w / 2, r.y + r.h / 2}) == c) reachable.push_back(c);
  }
  if (reachable.empty()) return;
  const ui::Rect r = reachable[rng() % reachable.size()]->stageRect();
  t.touch(99, {r.x + r.w / 2, r.y + r.h / 2}, {r.x + r.w / 2, r.y + r.h / 2});
}

void checkInvariants(TestApp& t, int step) {
  const std::string scene = t.scene();
  const int sceneNo = t.app->flow.sceneNo;
  if (scene == "title") {
    ASSERT_EQ(sceneNo, 1) << step;
  } else if (scene == "game") {
    ASSERT_EQ(sceneNo, 2) << step;
  } else if (scene == "count") {
    ASSERT_TRUE(sceneNo == 3 || sceneNo == 0) << step;  // 0 while the help window is open
  } else {
    ASSERT_EQ(sceneNo, 0) << scene << " " << step;
  }
  ASSERT_LE(t.sound.playingCount("BgmMain"), 1);
  if (scene != "game") {
    ASSERT_EQ(t.sound.playingCount("BgmMain"), 0) << scene << " " << step;
    // Outside the game only a list on its way somewhere works per frame.
    const std::size_t listWork = std::size_t{t.app->flick.easing()};
    ASSERT_EQ(t.scheduler.frameCallbacks(), listWork) << scene << " " << step;
  }
  // Outside the play scenes the only timers are the time-outs of requests still out.
  if (scene != "game" && scene != "count") {
    ASSERT_EQ(t.scheduler.pendingTimers(), static_cast<std::size_t>(t.app->service.pending()))
        << scene << " " << step;
  }
}

struct Mix {
  int tap, back, deactivate, swipe, musicEnds, solve;  // cumulative percentages; the rest waits
};

void randomPlayer(unsigned seed, const Mix& mix, bool stayInPlay) {
  TestApp t;
  std::mt19937 rng(seed);
  t.random.state = seed;
  t.startToTitle();
  for (int step = 0; step < 300; ++step) {
    if (stayInPlay && t.scene() != "count" && t.scene() != "game" && t.scene() != "result") {
      t.app->play.gameLevel = static_cast<int>(rng() % 4);
      t.app->flow.gotoScene(app::SceneId::Count);
    }
    const int a = static_cast<int>(rng() % 100);
    if (a < mix.tap) {
      tapSomething(t, rng);
    } else if (a < mix.back) {
      t.back();
    } else if (a < mix.deactivate) {
      t.app->deactivateHandler();
    } else if (a < mix.swipe) {
      t.swipe(static_cast<Swipe>(rng() % 4));
    } else if (a < mix.musicEnds) {
      if (t.app->sound.bgmChannel) t.sound.finish(t.app->sound.bgmChannel);
    } else if (a < mix.solve) {
      if (t.app->board.player) testing_support::solveMaze(t, 400);
    } else {
      // The service refuses whatever is out, then time passes.
      while (!t.http.pending.empty()) {
        auto done = std::move(t.http.pending.front().done);
        t.http.pending.pop_front();
        done(platform::HttpResult{true, 200, TestApp::envelope("false"), ""});
      }
      t.advance(rng() % 2000);
    }
    ASSERT_NO_FATAL_FAILURE(checkInvariants(t, step));
  }
}

}  // namespace

TEST(RandomPlayer, AnywhereInTheApp) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_NO_FATAL_FAILURE(randomPlayer(seed, {45, 50, 53, 70, 72, 74}, false));
  }
}

TEST(RandomPlayer, InThePlayScenes) {
  for (unsigned seed = 1; seed <= 16; ++seed) {
    SCOPED_TRACE(seed);
    ASSERT_NO_FATAL_FAILURE(randomPlayer(seed * 7 + 3, {25, 30, 35, 50, 52, 62}, true));
  }
}
