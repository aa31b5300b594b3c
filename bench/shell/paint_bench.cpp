// One painted frame of the level-3 game (1369 blocks, the piece, the status bar) into an
// offscreen image, as the window paints it each frame; and one frame of a 200-row friend list
// while it is flicked.
#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>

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

void paintFrames(benchmark::State& state, QSize size) {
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
  for (auto _ : state) {
    QPainter p(&target);
    p.fillRect(target.rect(), shell::kBarColor);
    p.translate(lb.offset);
    p.scale(lb.scale, lb.scale);
    renderer.paint(p, t.app->stageMC, rs);
    p.end();
    rs.timeMs += 16;
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["looks"] = double(renderer.cachedLooks());
}

void BM_PaintLevel3Board(benchmark::State& state) {
  paintFrames(state, {480, 800});
}
BENCHMARK(BM_PaintLevel3Board)->Unit(benchmark::kMillisecond);

// The same frame on a window twice the stage's size (a HiDPI phone or a maximised window).
void BM_PaintLevel3BoardDoubleSize(benchmark::State& state) {
  paintFrames(state, {960, 1600});
}
BENCHMARK(BM_PaintLevel3BoardDoubleSize)->Unit(benchmark::kMillisecond);

// The friend list with `rows` friends, drawn.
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

// Each frame: the list's easing step, then the paint. When the list comes to rest it is thrown
// the other way, so every measured frame is one of a moving list.
void BM_PaintFriendList200Flicked(benchmark::State& state) {
  testing_support::TestApp t;
  if (!toFriendList(t, 200)) {
    state.SkipWithError("not on a 200-row friend list");
    return;
  }
  const QSize size(480, 800);
  shell::Renderer renderer;
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  const shell::Letterbox lb = shell::Letterbox::fit(QSizeF(size));
  shell::RenderState rs;
  bool up = true;
  for (auto _ : state) {
    if (!t.app->flick.easing()) {
      // A drag of 400 units, released and thrown 40 more in the frame after.
      const double from = up ? 600 : 200;
      const double to = up ? 200 : 600;
      t.press({100, from});
      t.drag({100, to});
      t.release({100, to});
      t.hover({100, to + (up ? -40 : 40)});
      up = !up;
    }
    t.frames(1);
    QPainter p(&target);
    p.fillRect(target.rect(), shell::kBarColor);
    p.translate(lb.offset);
    p.scale(lb.scale, lb.scale);
    renderer.paint(p, t.app->stageMC, rs);
    p.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.counters["looks"] = double(renderer.cachedLooks());
  state.counters["listY"] = t.app->flick.contentY();
}
BENCHMARK(BM_PaintFriendList200Flicked)->Unit(benchmark::kMillisecond);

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
