// One painted frame of the level-3 game (1369 blocks, the piece, the status bar) into an
// offscreen image, as the window paints it each frame of a slide: the piece moves one step
// between paints, the board stays, and only what changed is painted again.
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdlib>

#include "shell/qt/renderer.h"
#include "support/test_app.h"

namespace {

void toLevel3(testing_support::TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->gameLevel = 3;
  t.app->user.lockLevel = 1;
  t.app->user.dispHelpFlag = 1;
  t.app->flow.gotoScene(app::SceneId::Count);
  t.advance(3000);
}

// Keeps a slide under way: one core frame, and a new swipe along the way out when the piece
// has landed (a new game once it reached the exit).
void nextFrame(testing_support::TestApp& t) {
  auto& board = t.app->board;
  if (!board.controllerActive()) {
    t.app->flow.gotoScene(app::SceneId::Game);
  }
  if (board.player && board.player->moveFlag == 0) {
    const int d = testing_support::nextStepTowardsExit(*t.app);
    if (d >= 0) t.swipe(static_cast<testing_support::Swipe>(d));
  }
  t.advance(16);
}

void paintFrames(benchmark::State& state, bool whole) {
  const QSize size(int(state.range(0)), int(state.range(1)));
  testing_support::TestApp t;
  toLevel3(t);
  if (t.scene() != "game" || !t.find("b36_36")) {
    state.SkipWithError("not on the level-3 board");
    return;
  }
  shell::Renderer renderer;
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  const shell::Letterbox lb = shell::Letterbox::fit(QSizeF(size));
  shell::RenderState rs;
  rs.ja = true;
  // What changed between frames, as the window finds it; the first frame paints everything.
  ui::FrameTick tick(t.scheduler, t.app->stageMC);
  std::int64_t pixels = 0;
  for (auto _ : state) {
    nextFrame(t);  // not timed
    ui::Damage damage = tick.takeDamage();
    damage.full = damage.full || whole;
    const QRegion region = shell::damageRegion(damage, lb, size);
    for (const QRect& r : region) pixels += std::int64_t(r.width()) * r.height();
    rs.timeMs = t.scheduler.now();
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&target);
    p.setClipRegion(region);
    shell::paintBars(p, size, lb);
    p.translate(lb.offset);
    p.scale(lb.scale, lb.scale);
    renderer.paint(p, t.app->stageMC, rs, region);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["looks"] = double(renderer.cachedLooks());
  state.counters["painted_px"] =
      benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
  state.counters["board_redraws"] = double(renderer.stillRedraws());
}

void BM_PaintLevel3Slide(benchmark::State& state) {
  paintFrames(state, false);
}
// The same frames painted whole, as after a scene change or the pause menu: the board comes from
// its image, everything else is drawn.
void BM_PaintLevel3Whole(benchmark::State& state) {
  paintFrames(state, true);
}

// The stage's own size, twice it (a HiDPI phone or a maximised window), and a 1440-pixel-wide
// phone.
BENCHMARK(BM_PaintLevel3Slide)
    ->Args({480, 800})
    ->Args({960, 1600})
    ->Args({1440, 2400})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintLevel3Whole)
    ->Args({480, 800})
    ->Args({960, 1600})
    ->Args({1440, 2400})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);  // fonts need it
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
