// The comparison bundle's program: every offline screen of tests/support/shot_scenes drawn by
// the core's stage renderer through CanvasPainter onto the page's canvas at 480 x 800, one
// screen a step, each kept by the page as a PNG (window.mazeShots) for the runner to take.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>

#include "art/stage_renderer.h"
#include "shell/web/canvas_painter.h"
#include "shell/web/page_program.h"
#include "support/shot_scenes.h"
#include "support/test_app.h"

// clang-format off
EM_JS(void, maze_shot_keep, (const char* namePtr, const char* canvasId), {
  window.mazeShots = window.mazeShots || {};
  window.mazeShots[UTF8ToString(namePtr)] = document.getElementById(UTF8ToString(canvasId)).toDataURL("image/png");
});
// clang-format on

namespace {

using State = web::PageProgram::State;

constexpr int kWidth = 480, kHeight = 800;
constexpr ui::Color kBarColor{0x10, 0x13, 0x1C};

class Shots final : public web::PageProgram {
 public:
  State step(int) override {
    const auto& scenes = testing_support::shotScenes();
    if (at_ >= scenes.size()) return State::Passed;
    const testing_support::ShotScene& s = scenes[at_];
    testing_support::TestApp t(s.lang);
    s.open(t);
    art::RenderState rs;
    rs.ja = t.ja();
    rs.timeMs = t.scheduler.now();
    {
      web::CanvasPainter p("stage", metrics_);
      p.begin(kWidth, kHeight, kBarColor);
      art::StageRenderer renderer;
      renderer.paint(p, t.stage(), double(kWidth) / ui::Stage::kWidth, rs);
      maxNumbers_ = std::max(maxNumbers_, p.pending());
      p.flush();
    }
    maze_shot_keep(s.name.c_str(), "stage");
    ++at_;
    return at_ == scenes.size() ? State::Passed : State::Running;
  }

  std::string report() const override {
    // One replay call a screen; the largest frame's buffer and the browser's text measurements.
    return std::to_string(at_) + " of " + std::to_string(testing_support::shotScenes().size()) +
           " screens drawn, one replay each, at most " + std::to_string(maxNumbers_) +
           " numbers a frame; " + std::to_string(metrics_.measured()) + " widths measured";
  }

 private:
  web::CanvasMetrics metrics_;
  std::size_t at_ = 0;
  std::size_t maxNumbers_ = 0;
};

}  // namespace

namespace web {

std::unique_ptr<PageProgram> makePageProgram() {
  return std::make_unique<Shots>();
}

}  // namespace web
