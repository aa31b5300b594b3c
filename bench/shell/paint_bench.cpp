// One painted frame of the level-3 game (1369 blocks, the piece, the status bar) into an
// offscreen image, as the window paints it each frame of a slide: the piece moves one step
// between paints, the board stays, and only what changed is painted again. And one painted frame
// of a 200-row friend list and of a 100-row world ranking while they are flicked.
#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <string>

#include "bench_main.h"
#include "shell/qt/renderer.h"
#include "support/test_app.h"

namespace {

void toLevel3(testing_support::TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->play.gameLevel = 3;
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

// Paints frames into an offscreen image as the window does: only what changed (everything when
// `whole`), clipped to it, the bars and then the letterboxed stage. Counts the pixels painted.
struct FramePainter {
  explicit FramePainter(QSize windowSize)
      : size(windowSize),
        target(windowSize, QImage::Format_ARGB32_Premultiplied),
        lb(shell::Letterbox::fit(QSizeF(windowSize))) {}

  // One frame; returns the seconds its painting took.
  double paint(const ui::Stage& stage, const shell::RenderState& rs, ui::Damage damage,
               bool whole) {
    damage.full = damage.full || whole;
    const QRegion region = shell::damageRegion(damage, lb, size);
    for (const QRect& r : region) pixels += std::int64_t(r.width()) * r.height();
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&target);
    p.setClipRegion(region);
    shell::paintBars(p, size, lb);
    p.translate(lb.offset);
    p.scale(lb.scale, lb.scale);
    renderer.paint(p, stage, rs, region);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(end - start).count();
  }

  // Every throw stayed on the rows: nothing else was pressed. And what the painting kept.
  void report(benchmark::State& state, const testing_support::TestApp& t) {
    if (t.app->flow.loaderShown()) state.SkipWithError("a throw pressed a control of the screen");
    state.counters["looks"] = double(renderer.cachedLooks());
    state.counters["painted_px"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
  }

  QSize size;
  shell::Renderer renderer;
  QImage target;
  shell::Letterbox lb;
  std::int64_t pixels = 0;
};

void paintFrames(benchmark::State& state, bool whole) {
  const QSize size(int(state.range(0)), int(state.range(1)));
  testing_support::TestApp t;
  toLevel3(t);
  if (t.scene() != "game" || !t.find("b36_36")) {
    state.SkipWithError("not on the level-3 board");
    return;
  }
  FramePainter painter(size);
  shell::RenderState rs;
  rs.ja = true;
  // What changed between frames, as the window finds it; the first frame paints everything.
  ui::FrameTick tick(t.scheduler, t.app->stageMC);
  for (auto _ : state) {
    nextFrame(t);  // not timed
    rs.timeMs = t.scheduler.now();
    state.SetIterationTime(painter.paint(t.app->stageMC, rs, tick.takeDamage(), whole));
  }
  painter.report(state, t);
  state.counters["board_redraws"] = double(painter.renderer.stillRedraws());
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

// The friend list with `rows` friends drawn.
bool toFriendList(testing_support::TestApp& t, int rows) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->user.secretID = "SECRET";
  t.app->user.lockLevel = 1;
  t.app->flow.gotoScene(app::SceneId::FriendList);
  std::string body;
  for (int i = 0; i < rows; ++i)
    body += "<friend><name>ともだち" + std::to_string(i) + "</name><user_id>" +
            std::to_string(10000000 + i) + "</user_id><status>" + std::to_string(i % 3) +
            "</status></friend>";
  return t.reply("friend/list/", testing_support::TestApp::envelope("true", body)) &&
         t.find("listBaseMC")->children().size() == static_cast<std::size_t>(rows);
}

// Keeps the list moving: one frame of its easing, and a new throw the other way whenever it
// has come to rest, so every painted frame is one of a moving list.
// The throws start and end inside the list's window: [top, bottom] in stage units.
void nextListFrame(testing_support::TestApp& t, bool& up, double top = 200, double bottom = 600) {
  if (!t.app->flick.easing()) {
    const double from = up ? bottom : top;
    const double to = up ? top : bottom;
    t.press({100, from});
    t.drag({100, to});
    t.release({100, to});
    t.hover({100, to + (up ? -40 : 40)});  // still travelling in the frame after: a flick
    up = !up;
  }
  t.frames(1);
}

// The world ranking with `rows` players drawn.
bool toWorldList(testing_support::TestApp& t, int rows) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.app->user.userID = "10000050";
  t.app->user.secretID = "SECRET";
  t.app->flow.gotoScene(app::SceneId::RankingWorld);
  std::string body;
  for (int i = 0; i < rows; ++i)
    body += "<rank><num>" + std::to_string(i + 1) + "</num><user_id>" +
            std::to_string(10000000 + i) + "</user_id><name>プレイヤー" + std::to_string(i) +
            "</name><score>100</score><response>" + std::to_string(60000 + i * 137) +
            "</response></rank>";
  return t.reply("ranking/maze/list/world/past/",
                 testing_support::TestApp::envelope("true", body)) &&
         t.find("listBaseMC")->children().size() == static_cast<std::size_t>(rows);
}

enum class ListScreen { Friends200, World100 };

void paintListFrames(benchmark::State& state, bool whole,
                     ListScreen which = ListScreen::Friends200) {
  const QSize size(int(state.range(0)), int(state.range(1)));
  testing_support::TestApp t;
  const bool ready = which == ListScreen::Friends200 ? toFriendList(t, 200) : toWorldList(t, 100);
  if (!ready) {
    state.SkipWithError("not on the list");
    return;
  }
  FramePainter painter(size);
  shell::RenderState rs;
  rs.ja = true;
  ui::FrameTick tick(t.scheduler, t.app->stageMC);
  bool up = true;
  for (auto _ : state) {
    if (which == ListScreen::Friends200)
      nextListFrame(t, up);  // not timed
    else
      nextListFrame(t, up, 320, 650);
    state.SetIterationTime(painter.paint(t.app->stageMC, rs, tick.takeDamage(), whole));
  }
  painter.report(state, t);
}

void BM_PaintFriendList200Flicked(benchmark::State& state) {
  paintListFrames(state, false);
}
// The same frames painted whole.
void BM_PaintFriendList200Whole(benchmark::State& state) {
  paintListFrames(state, true);
}
BENCHMARK(BM_PaintFriendList200Flicked)
    ->Args({480, 800})
    ->Args({960, 1600})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintFriendList200Whole)
    ->Args({480, 800})
    ->Args({960, 1600})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The world ranking of 100 rows while it is flicked: the rows, the tabs above the window and the
// buttons below it.
void BM_PaintWorldRanking100Flicked(benchmark::State& state) {
  paintListFrames(state, false, ListScreen::World100);
}
BENCHMARK(BM_PaintWorldRanking100Flicked)
    ->Args({480, 800})
    ->Args({960, 1600})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return shellbench::runBenchmarks(argc, argv);
}
