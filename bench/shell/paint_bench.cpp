// One painted frame of the level-3 game (1369 blocks, the piece, the status bar) into an
// offscreen image, as the window paints it each frame of a slide: the piece moves one step
// between paints, the board stays, and only what changed is painted again. And one painted frame
// of each long list while it is flicked (200 friends, 100 world and friend ranking rows, 50 news
// items), beside the floor of any frame: a window-sized image copied whole.
#include <benchmark/benchmark.h>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <string>
#include <vector>

#include "bench_main.h"
#include "news_items.h"
#include "screens/info/news.h"
#include "shell/qt/qt_platform.h"
#include "shell/qt/renderer.h"
#include "support/test_app.h"

namespace {

void toLevel3(testing_support::TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().lockLevel = 1;
  t.user().dispHelpFlag = 1;
  t.play().startPlay(3);
  t.advance(3000);
}

// Keeps a slide under way: one core frame, and a new swipe along the way out when the piece
// has landed (a new game once it reached the exit).
void nextFrame(testing_support::TestApp& t) {
  auto& board = t.board();
  if (!board.controllerActive()) {
    t.flow().gotoScene(app::SceneId::Game);
  }
  if (board.player && board.player->moveFlag == 0) {
    const int d = testing_support::nextStepTowardsExit(t.board());
    if (d >= 0) t.swipe(static_cast<testing_support::Swipe>(d));
  }
  t.advance(16);
}

// Paints frames into an offscreen image as the window does: only what changed (everything when
// `whole`), clipped to it, the bars and then the letterboxed stage. Counts the pixels painted.
struct FramePainter {
  explicit FramePainter(QSize windowSize, bool rowImages = true)
      : size(windowSize),
        renderer(rowImages),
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
    if (t.flow().loaderShown()) state.SkipWithError("a throw pressed a control of the screen");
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
  ui::FrameTick tick(t.scheduler, t.stage());
  for (auto _ : state) {
    nextFrame(t);  // not timed
    rs.timeMs = t.scheduler.now();
    state.SetIterationTime(painter.paint(t.stage(), rs, tick.takeDamage(), whole));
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
  t.user().secretID = "SECRET";
  t.user().lockLevel = 1;
  t.flow().gotoScene(app::SceneId::FriendList);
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
void nextListFrame(testing_support::TestApp& t, bool& up, double top, double bottom) {
  if (!t.flick().easing()) {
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

// The world or friend ranking with `rows` players drawn.
bool toRankingList(testing_support::TestApp& t, int rows, bool world) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "10000050";
  t.user().secretID = "SECRET";
  t.flow().gotoScene(world ? app::SceneId::RankingWorld : app::SceneId::RankingFriend);
  std::string body;
  for (int i = 0; i < rows; ++i)
    body += "<rank><num>" + std::to_string(i + 1) + "</num><user_id>" +
            std::to_string(10000000 + i) + "</user_id><name>プレイヤー" + std::to_string(i) +
            "</name><score>100</score><response>" + std::to_string(60000 + i * 137) +
            "</response></rank>";
  const std::string path =
      world ? "ranking/maze/list/world/past/" : "ranking/maze/list/friend/past/";
  return t.reply(path, testing_support::TestApp::envelope("true", body)) &&
         t.find("listBaseMC")->children().size() == static_cast<std::size_t>(rows);
}

// The news screen with 50 items, measured by the shell's own text layout.
bool toNews(testing_support::TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  if (!t.tap("btnNews") || !t.reply("information/maze/jp.xml", "<news/>")) return false;
  t.rankings().newsList = fiftyNewsItems();
  t.scene<screens::News>().dispNewsList();
  return t.find("listBaseMC")->children().size() == 50;
}

enum class ListScreen { Friends200, World100, FriendRanking100, News50 };

enum class Rows { FromImages, OneByOne };

void paintListFrames(benchmark::State& state, ListScreen which, bool whole = false,
                     Rows rows = Rows::FromImages) {
  const QSize size(int(state.range(0)), int(state.range(1)));
  shell::QtTextMeasure measure;
  testing_support::TestApp t("ja", measure);
  bool ready = false;
  double top = 200, bottom = 600;  // where the throws start and end: inside the list's window
  switch (which) {
    case ListScreen::Friends200:
      ready = toFriendList(t, 200);
      break;
    case ListScreen::World100:
    case ListScreen::FriendRanking100:
      ready = toRankingList(t, 100, which == ListScreen::World100);
      top = 320;
      bottom = 650;
      break;
    case ListScreen::News50:
      ready = toNews(t);
      break;
  }
  if (!ready) {
    state.SkipWithError("not on the list");
    return;
  }
  FramePainter painter(size, rows == Rows::FromImages);
  shell::RenderState rs;
  rs.ja = true;
  ui::FrameTick tick(t.scheduler, t.stage());
  bool up = true;
  for (auto _ : state) {
    nextListFrame(t, up, top, bottom);  // not timed
    state.SetIterationTime(painter.paint(t.stage(), rs, tick.takeDamage(), whole));
  }
  painter.report(state, t);
  state.counters["row_redraws"] = double(painter.renderer.rowRedraws());
  state.counters["html_redraws"] = double(painter.renderer.htmlRedraws());
}

// The floor of any frame: a window-sized opaque image copied onto the window whole.
void BM_WindowCopy(benchmark::State& state) {
  const QSize size(int(state.range(0)), int(state.range(1)));
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  QImage frame(size, QImage::Format_RGB32);
  frame.fill(QColor(0x30, 0x60, 0x90));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&target);
    p.drawImage(0, 0, frame);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_PaintFriendList200Flicked(benchmark::State& state) {
  paintListFrames(state, ListScreen::Friends200);
}
// The same frames painted whole.
void BM_PaintFriendList200Whole(benchmark::State& state) {
  paintListFrames(state, ListScreen::Friends200, true);
}
// The rankings while flicked: the rows, the tabs above the window and the buttons below it. The
// own records are the same screen with fewer rows.
void BM_PaintWorldRanking100Flicked(benchmark::State& state) {
  paintListFrames(state, ListScreen::World100);
}
void BM_PaintFriendRanking100Flicked(benchmark::State& state) {
  paintListFrames(state, ListScreen::FriendRanking100);
}
// Fifty HTML items of their own heights.
void BM_PaintNews50Flicked(benchmark::State& state) {
  paintListFrames(state, ListScreen::News50);
}
// The same flicks with every row drawn control by control each frame, as before row images.
void BM_PaintFriendList200FlickedOneByOne(benchmark::State& state) {
  paintListFrames(state, ListScreen::Friends200, false, Rows::OneByOne);
}
void BM_PaintWorldRanking100FlickedOneByOne(benchmark::State& state) {
  paintListFrames(state, ListScreen::World100, false, Rows::OneByOne);
}
void BM_PaintNews50FlickedOneByOne(benchmark::State& state) {
  paintListFrames(state, ListScreen::News50, false, Rows::OneByOne);
}

#define LIST_SIZES(b)      \
  BENCHMARK(b)             \
      ->Args({480, 800})   \
      ->Args({960, 1600})  \
      ->Args({1440, 2400}) \
      ->UseManualTime()    \
      ->Unit(benchmark::kMillisecond)
LIST_SIZES(BM_WindowCopy);
LIST_SIZES(BM_PaintFriendList200Flicked);
LIST_SIZES(BM_PaintFriendList200Whole);
LIST_SIZES(BM_PaintWorldRanking100Flicked);
LIST_SIZES(BM_PaintFriendRanking100Flicked);
LIST_SIZES(BM_PaintNews50Flicked);
LIST_SIZES(BM_PaintFriendList200FlickedOneByOne);
LIST_SIZES(BM_PaintWorldRanking100FlickedOneByOne);
LIST_SIZES(BM_PaintNews50FlickedOneByOne);

}  // namespace

int main(int argc, char** argv) {
  return shellbench::runBenchmarks(argc, argv);
}
