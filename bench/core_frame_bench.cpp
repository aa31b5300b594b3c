// One core frame of a level-3 game: the piece's movement and the goal check, with a slide under
// way. The scheduler's frame() runs exactly what the platform's frame tick runs.
#include <benchmark/benchmark.h>

#include <chrono>

#include "support/test_app.h"

namespace {

void BM_CoreFrameLevel3(benchmark::State& state) {
  testing_support::TestApp t;
  t.startToTitle();
  t.app->gameLevel = 3;
  t.app->user.lockLevel = 1;
  t.app->user.dispHelpFlag = 1;
  t.app->flow.gotoScene(app::SceneId::Count);
  t.advance(3000);
  auto& board = t.app->board;
  for (auto _ : state) {
    // Keep a slide going: when the piece is still, swipe along the path again (not timed).
    if (!board.controllerActive()) {
      // The exit was reached: a new game of the same level.
      t.app->flow.gotoScene(app::SceneId::Game);
    }
    if (board.player && board.player->moveFlag == 0) {
      const int d = testing_support::nextStepTowardsExit(*t.app);
      if (d >= 0) t.swipe(static_cast<testing_support::Swipe>(d));
    }
    const auto start = std::chrono::steady_clock::now();
    t.scheduler.frame();
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(board.player.get());
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}
// Only the frame is timed: pausing the benchmark's own timer costs more than a frame.
BENCHMARK(BM_CoreFrameLevel3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
