// One core frame of a level-3 game: the piece's movement and the goal check, with a slide under
// way. The scheduler's frame() runs exactly what the platform's frame tick runs.
#include <benchmark/benchmark.h>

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
    // Keep a slide going: when the piece is still, swipe along the path again.
    if (board.player && board.player->moveFlag == 0) {
      state.PauseTiming();
      int d = testing_support::nextStepTowardsExit(*t.app);
      if (d < 0) {
        board.player->init(0, 1);
        d = 1;
      }
      t.swipe(static_cast<testing_support::Swipe>(d));
      state.ResumeTiming();
    }
    t.scheduler.frame();
    benchmark::DoNotOptimize(board.player.get());
  }
}
BENCHMARK(BM_CoreFrameLevel3);

}  // namespace

BENCHMARK_MAIN();
