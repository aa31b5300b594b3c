#pragma once

// ui::Painter over a canvas's 2D context. The calls are written into a compact command buffer
// (numbers, and the texts in a byte pool) that one JS function replays once per frame (flush),
// so a frame costs one wasm-to-JS call, not one per shape. Text widths and font metrics need an
// answer at once: they come from a synchronous measureText, each kept once measured.
//
// Fonts: the desktop's family list, "Noto Sans CJK JP", "Noto Sans JP", "Noto Sans", "DejaVu
// Sans", then the browser's sans-serif (whatever it renders Japanese with where none of those is
// installed); sizes whole pixels, as the desktop rounds them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "art/html_layout.h"
#include "platform/text_measure.h"
#include "ui/painter.h"

namespace web {

// The CSS font a ui::Font draws with.
std::string cssFont(const ui::Font& font);

// Text measurement by the browser's canvas, each width kept once measured.
class CanvasMetrics final : public ui::TextMetrics {
 public:
  double textWidth(std::string_view utf8, const ui::Font& font) override;
  ui::FontMetrics fontMetrics(const ui::Font& font) override;
  ui::Rect textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                      const ui::Font& font) override;
  // Widths measured by the browser so far (hits excluded).
  std::size_t measured() const { return measured_; }

 private:
  std::unordered_map<std::string, double> widths_;
  std::unordered_map<std::string, ui::FontMetrics> fonts_;
  std::size_t measured_ = 0;
};

// A plain text laid out as ui::Painter::drawText lays it: lines and where each begins (its
// baseline), in the box's units.
struct TextLines {
  struct Line {
    std::string text;
    double x = 0, baseline = 0, w = 0;
  };
  std::vector<Line> lines;
  ui::Rect bounds;
};
TextLines layOutText(ui::TextMetrics& m, const ui::Rect& box, int flags, std::string_view utf8,
                     const ui::Font& font);

class CanvasPainter final : public ui::Painter {
 public:
  // Draws into the canvas element of that id; measures with `metrics`, which outlives it.
  CanvasPainter(std::string canvasId, CanvasMetrics& metrics);
  ~CanvasPainter() override;
  CanvasPainter(const CanvasPainter&) = delete;
  CanvasPainter& operator=(const CanvasPainter&) = delete;

  // Sets the canvas to `w` x `h` pixels filled with `background`, transform and clip reset.
  void begin(int w, int h, ui::Color background);
  // Replays what was drawn since the last flush onto the canvas.
  void flush();
  // Numbers in the buffer awaiting a flush (the frame's size).
  std::size_t pending() const { return ops_.size(); }

  // Kept pixels: a layer is a hidden canvas of its own, `w` x `h` pixels, transparent. What is
  // drawn between beginLayer and endLayer goes into it from its top left, with a fresh state
  // (identity transform, no clip, opacity 1, the default pen); afterwards the state is as before.
  // Layers nest. drawLayer blits one unscaled with its corner at (x, y) under the current
  // transform, clip and opacity; dropLayer frees it. Ids are the caller's.
  void beginLayer(std::uint32_t id, int w, int h);
  void endLayer();
  void drawLayer(std::uint32_t id, double x, double y);
  void dropLayer(std::uint32_t id);

  void save() override;
  void restore() override;
  void translate(double dx, double dy) override;
  void rotate(double degrees) override;
  void scale(double sx, double sy) override;
  void shear(double sh, double sv) override;
  double opacity() const override { return state_.opacity; }
  void setOpacity(double opacity) override;
  void clipRect(const ui::Rect& r) override;
  void clipPath(const ui::Path& path) override;
  void setPen(const ui::Pen& pen) override;
  void setBrush(const ui::Brush& brush) override;
  void fillRect(const ui::Rect& r, const ui::Brush& brush) override;
  void drawRoundedRect(const ui::Rect& r, double rx, double ry) override;
  void drawEllipse(const ui::Rect& bounds) override;
  void drawPath(const ui::Path& path) override;
  void drawLine(ui::Point a, ui::Point b) override;
  void drawPolyline(std::span<const ui::Point> points) override;
  void drawArc(const ui::Rect& bounds, double startDeg, double spanDeg) override;
  void drawImage(const ui::Rect& r, std::string_view assetKey) override;
  double textWidth(std::string_view utf8, const ui::Font& font) override {
    return metrics_.textWidth(utf8, font);
  }
  ui::FontMetrics fontMetrics(const ui::Font& font) override { return metrics_.fontMetrics(font); }
  ui::Rect textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                      const ui::Font& font) override {
    return metrics_.textBounds(box, flags, utf8, font);
  }
  void drawText(const ui::Rect& box, int flags, std::string_view utf8, const ui::Font& font,
                ui::Color color) override;
  void drawTextPath(ui::Point at, std::string_view utf8, const ui::Font& font) override;

 private:
  struct State {
    bool pen = true, brush = false;
    double opacity = 1;
  };
  void op(double code) { ops_.push_back(code); }
  void num(double v) { ops_.push_back(v); }
  void rect(const ui::Rect& r);
  void color(ui::Color c);
  void text(std::string_view s);  // offset and length in the pool
  void brush(const ui::Brush& b);
  void path(const ui::Path& p);
  void paintShape();  // fills and strokes the current path as the state says

  std::string canvasId_;
  CanvasMetrics& metrics_;
  std::vector<double> ops_;
  std::string pool_;
  State state_;
  std::vector<State> saved_;
  // The painter's state around each open layer.
  std::vector<std::pair<State, std::vector<State>>> layers_;
};

// platform::TextMeasure over the core's HTML layout and the canvas measurement: the layout the
// web renderer draws.
class CanvasTextMeasure final : public platform::TextMeasure {
 public:
  explicit CanvasTextMeasure(CanvasMetrics& metrics) : metrics_(metrics) {}
  double htmlHeight(const std::string& html, double width, double fontSize,
                    double lineSpacing = 0) const override;
  std::string anchorAt(const std::string& html, double width, double fontSize, double lineSpacing,
                       double x, double y) const override;

 private:
  CanvasMetrics& metrics_;
  mutable art::HtmlLayoutCache cache_;
};

}  // namespace web
