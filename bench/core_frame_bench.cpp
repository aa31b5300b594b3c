// One wake-up of the shell's frame tick in a level-3 game, core side, with a slide under way:
// time forward 16 ms (the stopwatch display's timer among those due), the frame's callbacks (the
// piece's movement and the goal check), the look at what changed and the text-input scan. The
// same FrameTick call the window makes each frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "support/test_app.h"
#include "ui/frame_tick.h"

namespace {

void BM_CoreFrameLevel3(benchmark::State& state) {
  testing_support::TestApp t;
  t.startToTitle();
  t.user().lockLevel = 1;
  t.user().dispHelpFlag = 1;
  t.play().startPlay(3);
  t.advance(3000);
  auto& board = t.board();
  ui::FrameTick tick(t.scheduler, t.stage());
  tick.look();
  std::int64_t now = t.scheduler.now();
  std::int64_t changed = 0;
  for (auto _ : state) {
    // Keep a slide going: when the piece is still, swipe along the path again (not timed).
    if (!board.controllerActive()) {
      // The exit was reached: a new game of the same level.
      t.flow().gotoScene(app::SceneId::Game);
      tick.look();
    }
    if (board.player && board.player->moveFlag == 0) {
      const int d = testing_support::nextStepTowardsExit(t.board());
      if (d >= 0) t.swipe(static_cast<testing_support::Swipe>(d));
      tick.look();
    }
    now += 16;
    const auto start = std::chrono::steady_clock::now();
    const ui::FrameTick::Turn turn = tick.wake(now, true);
    const auto end = std::chrono::steady_clock::now();
    if (!turn.damage.none()) ++changed;
    benchmark::DoNotOptimize(turn.textInputs);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["changed"] =
      benchmark::Counter(double(changed), benchmark::Counter::kAvgIterations);
}
// Only the frame is timed: pausing the benchmark's own timer costs more than a frame.
BENCHMARK(BM_CoreFrameLevel3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
