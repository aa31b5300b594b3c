// The comparison bundle's program: every offline screen of tests/support/shot_scenes drawn by
// the game's canvas renderer through CanvasPainter onto the page's canvas at 480 x 800, one
// screen a step, each kept by the page as a PNG (window.mazeShots) for the runner to take.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <string>

#include "shell/web/canvas_painter.h"
#include "shell/web/canvas_renderer.h"
#include "shell/web/page_program.h"
#include "support/shot_scenes.h"
#include "support/test_app.h"

// clang-format off
EM_JS(void, maze_shot_keep, (const char* namePtr, const char* canvasId), {
  window.mazeShots = window.mazeShots || {};
  window.mazeShots[UTF8ToString(namePtr)] = document.getElementById(UTF8ToString(canvasId)).toDataURL("image/png");
});
// Hidden canvases the page holds for kept pictures.
EM_JS(int, maze_shot_layers, (), { return Module.mazeLayers ? Module.mazeLayers.size : 0; });
// clang-format on

namespace {

using State = web::PageProgram::State;

constexpr int kWidth = 480, kHeight = 800;
constexpr ui::Color kBarColor{0x10, 0x13, 0x1C};

class Shots final : public web::PageProgram {
 public:
  State step(int) override {
    const auto& scenes = testing_support::shotScenes();
    if (!failure_.empty()) return State::Failed;
    if (at_ >= scenes.size()) return State::Passed;
    const testing_support::ShotScene& s = scenes[at_];
    testing_support::TestApp t(s.lang);
    s.open(t);
    art::RenderState rs;
    rs.ja = t.ja();
    rs.timeMs = t.scheduler.now();
    {
      // Drawn twice by the game's renderer: the kept picture is the second frame's, made of
      // the pixels the first one kept, as a player sees every frame after a screen's first.
      web::CanvasPainter p("stage", metrics_);
      web::CanvasRenderer renderer;
      for (int frame = 0; frame < 2; ++frame) {
        p.begin(kWidth, kHeight, kBarColor);
        renderer.paint(p, t.stage(), double(kWidth) / ui::Stage::kWidth, rs);
        renderer.endFrame(p, kWidth, kHeight);
        if (frame == 0) maxNumbers_ = std::max(maxNumbers_, p.pending());
        p.flush();
      }
      keptLayers_ += renderer.keptLayers();
      // The page holds exactly the pictures the renderer keeps: after a frame, after a change
      // of scale (which drops every picture of the old one), and after a clear.
      const auto holds = [&](const char* when) {
        const std::size_t held = std::size_t(maze_shot_layers());
        if (held != renderer.keptLayers() && failure_.empty())
          failure_ = s.name + " " + when + ": the page holds " + std::to_string(held) +
                     " hidden canvases, the renderer keeps " +
                     std::to_string(renderer.keptLayers());
      };
      holds("after two frames");
      maze_shot_keep(s.name.c_str(), "stage");
      p.begin(kWidth / 2, kHeight / 2, kBarColor);
      renderer.paint(p, t.stage(), double(kWidth) / 2 / ui::Stage::kWidth, rs);
      renderer.endFrame(p, kWidth / 2, kHeight / 2);
      p.flush();
      holds("at half the scale");
      renderer.clear();
      renderer.endFrame(p, kWidth, kHeight);
      p.flush();
      holds("after a clear");
      if (renderer.keptLayers() != 0 && failure_.empty())
        failure_ = s.name + ": pictures kept after a clear";
    }
    if (!failure_.empty()) return State::Failed;
    ++at_;
    return at_ == scenes.size() ? State::Passed : State::Running;
  }

  std::string report() const override {
    if (!failure_.empty()) return failure_;
    // One replay call a screen; the largest frame's buffer and the browser's text measurements.
    return std::to_string(at_) + " of " + std::to_string(testing_support::shotScenes().size()) +
           " screens drawn, two replays each (the second from kept pictures), at most " +
           std::to_string(maxNumbers_) + " numbers a frame; " +
           std::to_string(metrics_.measured()) + " widths measured; " +
           std::to_string(keptLayers_) + " pictures kept";
  }

 private:
  web::CanvasMetrics metrics_;
  std::size_t at_ = 0;
  std::size_t maxNumbers_ = 0;
  std::size_t keptLayers_ = 0;
  std::string failure_;
};

}  // namespace

namespace web {

std::unique_ptr<PageProgram> makePageProgram() {
  return std::make_unique<Shots>();
}

}  // namespace web
