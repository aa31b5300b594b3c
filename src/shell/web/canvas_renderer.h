#pragma once

// The core's stage renderer over a CanvasPainter, keeping drawn pixels in hidden canvases as the
// desktop keeps them in images: still art by its look and device size, still subtrees (the
// maze's board) by their digest, and the rows of a flick-scrolled list by their content. A frame
// during a slide or a flick then replays a few blits instead of every shape.
//
// Memory is bounded: looks past a byte budget go longest unseen first, still subtrees go when a
// frame no longer shows them, rows go when no list is shown and past three windows' worth beyond
// those shown. A change of scale (resize, a new device pixel ratio) drops everything.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "art/stage_renderer.h"
#include "shell/web/canvas_painter.h"

namespace web {

class CanvasRenderer final : public art::StageRenderer {
 public:
  // Without kept pixels everything is drawn shape by shape, each paint (for comparisons).
  explicit CanvasRenderer(bool keep = true) : keep_(keep) {}

  // Paints the stage at `scale` (the painter's origin at the stage's top left). With `where`
  // (device pixels from that origin) only what meets it; the painter is clipped to it.
  // One frame may paint several regions; endFrame closes it.
  void paint(CanvasPainter& p, const ui::Stage& stage, double scale, const art::RenderState& rs,
             const ui::Rect* where = nullptr);
  // After a frame's paints: frees what the frame did not show and what exceeds the budgets, for
  // a window of `windowW` x `windowH` device pixels.
  void endFrame(CanvasPainter& p, double windowW, double windowH);
  // Drops every kept picture (freed at the next endFrame).
  void clear();

  // What is kept, in bytes (4 a pixel) and layers, and what was drawn afresh so far.
  std::size_t keptBytes() const { return artBytes_ + stillBytes_ + rowBytes_; }
  std::size_t keptLayers() const { return looks_.size() + stills_.size() + rows_.size(); }
  std::size_t artRedraws() const { return artRedraws_; }
  std::size_t stillRedraws() const { return stillRedraws_; }
  std::size_t rowRedraws() const { return rowRedraws_; }
  // What the row layers may hold beyond the rows the last frame showed: three windows' worth.
  static std::size_t rowBudget(double windowW, double windowH) {
    return std::size_t(3 * 4 * std::max(0.0, windowW) * std::max(0.0, windowH));
  }
  static constexpr std::size_t kArtBudgetBytes = std::size_t(32) << 20;

 private:
  struct Layer {
    std::uint32_t id = 0;
    std::size_t bytes = 0;
    std::uint64_t frame = 0;  // the frame that last showed it
    int x = 0, y = 0;         // its corner from where it is placed
    std::uint64_t digest = 0;
    double sx = 0, sy = 0;
    double rx = 0, ry = 0;                 // stills: the subtree's stage place it was drawn for
    std::vector<std::uint32_t> liveTexts;  // rows: the texts drawn over it each frame
  };
  void drawStillArt(Frame& f, const ui::Control& c, const art::ArtSpec& spec,
                    const ui::Rect& dev) override;
  void drawStill(Frame& f, const ui::Control& c, const ui::Rect& r) override;
  void drawRow(Frame& f, const ui::Control& row, double ox, double oy) override;
  CanvasPainter& painter(Frame& f) { return static_cast<CanvasPainter&>(f.p); }
  std::uint32_t newLayer(CanvasPainter& p, int w, int h, Layer& l);
  void drop(Layer& l, std::size_t& bytes);

  bool keep_;
  std::uint32_t nextId_ = 1;
  std::uint64_t frame_ = 1;
  bool sawListThisFrame_ = false;
  double sx_ = 0;  // the scale the kept pictures were drawn at
  std::unordered_map<std::string, Layer> looks_;
  std::unordered_map<std::uint64_t, Layer> stills_;  // by the control's uid
  std::unordered_map<std::string, Layer> rows_;      // by content, scale, press and language
  std::size_t artBytes_ = 0, stillBytes_ = 0, rowBytes_ = 0;
  std::vector<std::uint32_t> dropped_;
  std::size_t artRedraws_ = 0, stillRedraws_ = 0, rowRedraws_ = 0;
};

}  // namespace web
