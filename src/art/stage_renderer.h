#pragma once

// The stage drawn through ui::Painter: the control tree's walk, the art of each control, its
// plain text and its HTML text. Every front end draws every scene with this one walk; a front end
// may keep drawn pixels between paints by overriding the hooks (the desktop keeps images of art,
// still subtrees, list rows and HTML texts).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "art/art.h"
#include "art/html_layout.h"
#include "ui/painter.h"
#include "ui/stage.h"

namespace art {

struct RenderState {
  std::int64_t timeMs = 0;       // animates the loader
  std::uint64_t pressedUid = 0;  // the control under a held press, drawn pushed in
  bool ja = true;                // language of words the artwork itself draws (logo, level)
  // Text inputs under a native line edit: the edit draws their text and caret.
  std::function<bool(std::uint64_t uid)> hasNativeField;
};

// The cover's veil over what lies beneath it.
inline constexpr ui::Color kCoverVeil{14, 18, 32, 150};
// What a disabled control's drawing is blended by.
inline constexpr double kDimOpacity = 0.45;

// A plain text (a label, a button's caption, a field's text) as the renderer lays it out and
// draws it, in device pixels.
struct TextPlacement {
  ui::Rect box;  // what the control gives its text
  ui::Font font;
  ui::Color color;
  int flags = 0;      // ui::TextFlag; one-line texts carry kTextElideRight
  std::string text;   // one-line texts with their line breaks as spaces
  bool clip = false;  // kept within the control's own rectangle (one-line texts)
};
// `r` is the control's stage rectangle; stage to device is the scale (sx, sy) and the translation
// (dx, dy). `pressed`: a button's label moves down with its face. `m` decides whether a long
// paragraph reads from the top.
TextPlacement placeText(const ui::Control& c, const ui::Rect& r, double sx, double sy, double dx,
                        double dy, bool pressed, ui::TextMetrics& m);
// Whether the renderer draws the control's text by placeText (HTML texts and art that draws its
// own words do not).
bool drawsText(const ui::Control& c);

class StageRenderer {
 public:
  virtual ~StageRenderer() = default;

  // The whole stage in stage units scaled by `scale`, the painter's origin at the stage's top
  // left (letterbox offsets are the caller's).
  void paint(ui::Painter& p, const ui::Stage& stage, double scale, const RenderState& rs = {});

  // The last paint drew art that moves by itself (the loader): the next frame must be painted
  // even when the tree stays as it is.
  bool animating() const { return animating_; }
  // The layouts of HTML texts, measured with the painter of the paint that built them.
  HtmlLayoutCache& htmlLayouts() { return htmlLayouts_; }

 protected:
  // One paint: everything is drawn in device pixels, with the painter at the device's origin.
  struct Frame {
    ui::Painter& p;
    const RenderState& rs;
    double sx, sy, dx, dy;  // stage to device: scale and translation
    // Whether a whole-pixel device rectangle needs painting (what changed); null: all of it.
    const std::function<bool(const ui::Rect&)>* inRegion = nullptr;
    // Stage area still seen through the masks above (a list's window); everything to begin with.
    ui::Rect clip{-1e9, -1e9, 2e9, 2e9};
    // Drawing a list row's image: its shown controls are counted in drawing order, and the plain
    // texts are either only noted with their device boxes (`probe`) or drawn but for `live` ones.
    struct RowTexts {
      std::uint32_t index = 0;
      std::vector<std::pair<std::uint32_t, ui::Rect>>* probe = nullptr;
      const std::vector<std::uint32_t>* live = nullptr;
    };
    RowTexts* row = nullptr;

    ui::Rect device(const ui::Rect& r) const {
      return {r.x * sx + dx, r.y * sy + dy, r.w * sx, r.h * sy};
    }
    // Whole-pixel device rectangle; neighbouring blocks share their edges exactly.
    ui::Rect snapped(const ui::Rect& r) const;
    bool needs(const ui::Rect& device) const { return !inRegion || (*inRegion)(device); }
  };

  // The scene, the overlay and the top layer.
  void paintLayers(Frame& f, const ui::Stage& stage);
  void paintControl(Frame& f, const ui::Control& c, double ox, double oy);
  void paintChildren(Frame& f, const ui::Control& c, const ui::Rect& r);
  void drawText(Frame& f, const ui::Control& c, const ui::Rect& r, bool pressed);
  // The control's art as it looks still, in its snapped device rectangle `dev` (margins
  // included); `spec` says everything the look depends on.
  static void drawArtAt(ui::Painter& p, const ArtSpec& spec, const ui::Rect& dev);
  // An HTML text laid out in stage units and drawn scaled to the device, from `at` (device).
  void drawHtmlAt(ui::Painter& p, const ui::Control& c, double sx, double sy, double x, double y);

  // Hooks: what a front end may draw from pixels it kept. By default everything is drawn afresh.
  virtual void drawStillArt(Frame& f, const ui::Control& c, const ArtSpec& spec,
                            const ui::Rect& dev);
  virtual void drawHtml(Frame& f, const ui::Control& c, const ui::Rect& r);
  // Art that moves by itself (never kept), its stage rectangle `r`.
  virtual void drawAnimatedArt(Frame& f, const ArtSpec& spec, const ui::Rect& r);
  // A subtree whose drawing the control's `still` flag says changes rarely.
  virtual void drawStill(Frame& f, const ui::Control& c, const ui::Rect& r) {
    paintChildren(f, c, r);
  }
  // A row of a flick-scrolled list; `listShown` below tells that the paint met one.
  virtual void drawRow(Frame& f, const ui::Control& row, double ox, double oy) {
    paintControl(f, row, ox, oy);
  }

  // What a front end keeping a list row's pixels needs to know of the row: its controls' extent
  // in the row's own stage units with the room their art may paint in, whether one image may
  // stand for it, how many shown controls it draws and which button of it is held down (1 + its
  // place in drawing order, 0 for none).
  struct RowScan {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    bool imageable = true;
    std::uint32_t index = 0;
    std::uint32_t pressed = 0;
  };
  static void scanRow(const ui::Control& c, double ox, double oy, const RenderState& rs,
                      RowScan& s);
  // Scans a shown row whose origin lies at (x, y) on the stage, and tells whether any of it may
  // meet the region being painted and the list's window (its texts stay in their boxes, its art
  // within its margins).
  static bool rowInView(const Frame& f, const ui::Control& row, double x, double y, RowScan& s);
  // The plain texts a row's image left out (`live`, places in drawing order, sorted), drawn over
  // it from the row's whole-pixel device origin and in the same order, dimmed as their controls.
  void drawRowTexts(Frame& f, const ui::Control& row, const std::vector<std::uint32_t>& live,
                    double x, double y, double originX, double originY);
  // The whole device pixels a still subtree's shown descendants paint (their rectangles with art
  // margins, snapped as Frame::snapped); `opaque`: opaque art tiles that box exactly.
  static ui::Rect stillBox(const ui::Control& c, double ox, double oy, double sx, double sy,
                           double dx, double dy, bool* opaque = nullptr);

  bool animating_ = false;
  bool sawList_ = false;  // this paint met a shown list
  HtmlLayoutCache htmlLayouts_;
};

// What every drawing of a control's art starts from: its key, kind, state and stage size.
ArtSpec specOf(const ui::Control& c, const ui::Rect& r);

}  // namespace art
