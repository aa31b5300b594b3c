#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "art/stage_renderer.h"
#include "ui/frame_tick.h"
#include "ui/stage.h"

namespace shell {

using RenderState = art::RenderState;

// ui::Letterbox in Qt's types: the stage scaled to fit a target of any size, keeping its
// aspect; the rest is bars.
struct Letterbox {
  double scale = 1;
  QPointF offset;

  static Letterbox fit(QSizeF target);
  QPointF toStage(QPointF window) const { return (window - offset) / scale; }
  QPointF toWindow(QPointF stage) const { return stage * scale + offset; }
  QRectF toWindow(const QRectF& stage) const {
    return {toWindow(stage.topLeft()), stage.size() * scale};
  }
};

inline const QColor kBarColor{0x10, 0x13, 0x1C};

// Fills the window outside the letterboxed stage (the stage paints all of its own pixels).
void paintBars(QPainter& p, QSize window, const Letterbox& lb);

// The window pixels to paint again for what changed on the stage; the whole `window` for a full
// repaint, nothing for none.
QRegion damageRegion(const ui::Damage& d, const Letterbox& lb, QSize window);

// A plain text (a label, a button's caption, a field's text) as the renderer lays it out and
// draws it (art::placeText), in device pixels and Qt's terms.
struct TextLayout {
  QRectF box;  // what the control gives its text
  QFont font;
  QColor color;
  int flags = 0;
  QString text;  // as drawn: one-line texts elided to their box
};
// `r` is the control's stage rectangle; stage to device is the scale (sx, sy) and the translation
// (dx, dy). `pressed`: a button's label moves down with its face.
TextLayout layoutText(const ui::Control& c, const QRectF& r, double sx, double sy, double dx,
                      double dy, bool pressed);
// The control where it stands on the stage, `scale` device pixels to a stage unit.
TextLayout layoutText(const ui::Control& c, double scale);
using art::drawsText;

// Paints the control tree through the core's walk (art::StageRenderer) and a QtPainter. Artwork is
// cached per look and device size, so a board of
// thousands of blocks costs one blit per block. The rows of a flick-scrolled list (the children
// of a Scrolled control) are each drawn once into an image at the device scale, kept while they
// look the same, and blitted at whole-pixel places as the list moves.
class Renderer final : public art::StageRenderer {
 public:
  Renderer() = default;
  // Without row images every row is drawn control by control, each paint (for comparisons).
  explicit Renderer(bool rowImages) : rowImages_(rowImages) {}

  // `p` maps stage units to the device by a scale and a translation. A `region` (device pixels)
  // paints only there: what changed since the last frame.
  void paint(QPainter& p, const ui::Stage& stage, const RenderState& rs,
             const QRegion& region = {});
  // The stage letterboxed into an image of `size`.
  QImage render(const ui::Stage& stage, QSize size, const RenderState& rs);
  std::size_t cachedLooks() const { return cache_.size(); }
  void clearCache() {
    cache_.clear();
    stills_.clear();
    htmlImages_.clear();
    htmlBytes_ = 0;
    htmlLayouts_.clear();
    dropRows();
  }
  // Still subtrees drawn afresh so far (each is then reused until it changes).
  std::size_t stillRedraws() const { return stillRedraws_; }
  // HTML texts laid out and drawn afresh so far (each is then reused while it looks the same).
  std::size_t htmlRedraws() const { return htmlRedraws_; }
  // List rows drawn afresh into their images so far, and the bytes those images hold now.
  std::size_t rowRedraws() const { return rowRedraws_; }
  std::size_t rowBytes() const { return rowBytes_; }
  // What the row images may hold beyond the rows the last paint showed: three windows' worth.
  static std::size_t rowBudget(QSize window) {
    return std::size_t(3) * 4 * std::size_t(window.width()) * std::size_t(window.height());
  }

 private:
  // A still subtree as last drawn: its image at a device offset, valid for one digest and scale.
  struct StillImage {
    std::uint64_t digest = 0;
    double sx = 0, sy = 0, fx = 0, fy = 0;  // scale and the translation's fractional part
    QPoint at;
    QImage image;
    std::uint64_t paint = 0;  // the paint that last showed it
  };
  void drawStillArt(Frame& f, const ui::Control& c, const art::ArtSpec& spec,
                    const ui::Rect& dev) override;
  void drawHtml(Frame& f, const ui::Control& c, const ui::Rect& r) override;
  void drawAnimatedArt(Frame& f, const art::ArtSpec& spec, const ui::Rect& r) override;
  void drawStill(Frame& f, const ui::Control& c, const ui::Rect& r) override;
  void drawRow(Frame& f, const ui::Control& row, double ox, double oy) override;
  void dropRows() {
    rows_.clear();
    rowBytes_ = 0;
  }
  void trimRows(std::size_t budget);
  // A row as last drawn, by everything that decides its pixels.
  struct RowKey {
    std::uint64_t content = 0;  // ui::contentDigest of the row
    double sx = 0, sy = 0;
    std::uint32_t pressed = 0;  // 1 + the pressed control's place in the row, 0 for none
    bool ja = true;
    bool operator==(const RowKey&) const = default;
  };
  struct RowKeyHash {
    std::size_t operator()(const RowKey& k) const {
      return std::size_t(k.content ^ (std::uint64_t(k.pressed) << 1) ^ std::uint64_t(k.ja));
    }
  };
  // Its image and where the image's corner lies from the row's whole-pixel origin.
  struct RowImage {
    QPoint at;
    QImage image;
    std::uint64_t paint = 0;  // the paint that last showed it
    // The plain texts drawn over the image each paint, by their place in the row's drawing order.
    std::vector<std::uint32_t> liveTexts;
  };
  std::unordered_map<RowKey, RowImage, RowKeyHash> rows_;
  std::size_t rowBytes_ = 0;
  std::size_t rowRedraws_ = 0;
  bool rowImages_ = true;
  // An HTML text as last drawn, by its look; the paint that last showed it.
  struct HtmlImage {
    QImage image;
    std::uint64_t paint = 0;
  };
  std::unordered_map<std::string, HtmlImage> htmlImages_;
  std::size_t htmlBytes_ = 0;
  std::size_t htmlRedraws_ = 0;
  std::unordered_map<std::string, QImage> cache_;
  std::unordered_map<std::uint64_t, StillImage> stills_;  // by the control's uid
  std::uint64_t paints_ = 0;
  std::size_t stillRedraws_ = 0;
};

// Offscreen entry points for tests and benchmarks (a process-wide renderer).
void paintStage(QPainter& p, const ui::Stage& stage, const RenderState& rs);
QImage renderStage(const ui::Stage& stage, QSize size, const RenderState& rs = {});

}  // namespace shell
