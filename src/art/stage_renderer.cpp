/*
 * Paints a stage by walking its three layers of controls depth first, drawing each control's art,
 * then its text, then its children. Rectangles are relative to the parent, so the walk adds up
 * origins in stage units, and a Frame's scale and offset turn the sums into device pixels. The
 * Frame also carries the clip of the masks above, used to skip what cannot show. Within a list
 * row, visible controls are numbered in walking order, and that number is how a text recorded in
 * one pass is found again by drawRowTexts.
 */
#include "art/stage_renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace art {

namespace {

// Each amount is added to its own edge, so negative left and top with positive right and bottom
// grow the rectangle. {10, 10, 100, 40} adjusted by 8, 0, -8, 0 becomes {18, 10, 84, 40}.
ui::Rect adjusted(const ui::Rect& r, double l, double t, double rr, double b) {
  return {r.x + l, r.y + t, r.w - l + rr, r.h - t + b};
}

// Rectangles that only share an edge do not intersect, and an empty one intersects nothing.
bool intersects(const ui::Rect& a, const ui::Rect& b) {
  return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && a.x < b.x + b.w && b.x < a.x + a.w &&
         a.y < b.y + b.h && b.y < a.y + a.h;
}

ui::Rect intersected(const ui::Rect& a, const ui::Rect& b) {
  const double l = std::max(a.x, b.x), t = std::max(a.y, b.y);
  const double r = std::min(a.x + a.w, b.x + b.w), bb = std::min(a.y + a.h, b.y + b.h);
  if (r <= l || bb <= t) return {};
  return {l, t, r - l, bb - t};
}

int hAlign(ui::Align a) {
  switch (a) {
    case ui::Align::Left:
      return ui::kAlignLeft;
    case ui::Align::Right:
      return ui::kAlignRight;
    default:
      return ui::kAlignHCenter;
  }
}

// A paragraph of this many bytes or with a line break may not fit its box.
bool mayBeLong(const std::string& text) {
  // A cheap first test on bytes: valid UTF-8 never has more UTF-16 units than bytes, so a text
  // refused here cannot pass the longer-than-16 test in placeText.
  return text.size() > 16 || text.find('\n') != std::string::npos;
}

// Characters as the desktop toolkit counts them (UTF-16 code units).
std::size_t utf16Length(const std::string& s) {
  std::size_t n = 0;
  for (const char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    // Continuation bytes add nothing; each lead byte counts once. A one-byte, a two-byte and a
    // four-byte character make 7 bytes but 1 + 1 + 2 = 4 units.
    if ((u & 0xC0) != 0x80) ++n;
    if (u >= 0xF0) ++n;  // a surrogate pair
  }
  return n;
}

}  // namespace

ArtSpec specOf(const ui::Control& c, const ui::Rect& r) {
  ArtSpec a;
  a.art = c.art;
  a.kind = c.kind;
  a.state = c.state;
  a.w = r.w;
  a.h = r.h;
  return a;
}

// Rounds the edges, not the size, so neighbours that share an edge still share it in pixels. At
// scale 1.5, x 1 to 2 becomes 2 to 3 and x 2 to 3 becomes 3 to 5: the widths differ, but there is
// no gap or overlap. A thin rectangle can come out with no width.
ui::Rect StageRenderer::Frame::snapped(const ui::Rect& r) const {
  const double l = std::lround(r.x * sx + dx);
  const double t = std::lround(r.y * sy + dy);
  const double rr = std::lround((r.x + r.w) * sx + dx);
  const double b = std::lround((r.y + r.h) * sy + dy);
  return {l, t, rr - l, b - t};
}

void StageRenderer::paint(ui::Painter& p, const ui::Stage& stage, double scale,
                          const RenderState& rs) {
  Frame f{p, rs, scale, scale, 0, 0};
  paintLayers(f, stage);
}

// Both flags are cleared here and raised during the walk, so they describe the latest pass only.
// Later layers cover earlier ones.
void StageRenderer::paintLayers(Frame& f, const ui::Stage& stage) {
  animating_ = false;
  sawList_ = false;
  for (const ui::Control* layer : {&stage.scene(), &stage.overlay(), &stage.top()})
    paintControl(f, *layer, 0, 0);
}

void StageRenderer::paintControl(Frame& f, const ui::Control& c, double ox, double oy) {
  if (!c.visible) return;
  // Counted after the visibility test and before the children, so hidden controls take no number.
  // The order has to agree with drawRowTexts, which finds its texts by this number.
  const std::uint32_t rowIndex = f.row ? ++f.row->index : 0;
  const ui::Rect r{ox + c.rect.x, oy + c.rect.y, c.rect.w, c.rect.h};
  const bool pressed =
      c.kind == ui::Kind::Button && f.rs.pressedUid != 0 && c.uid() == f.rs.pressedUid;
  const bool dim = !c.enabled;
  // Multiplies the opacity already set, so a disabled control inside a disabled parent is dimmed
  // twice. The save is undone at the end of the method; a return added in between would leave the
  // painter unbalanced.
  if (dim) {
    f.p.save();
    f.p.setOpacity(f.p.opacity() * kDimOpacity);
  }
  // Outside the region being painted or the masks above it (the rows of a long list), with room
  // for shadows, only the children may matter. A long text may spill below its box, so it is
  // always drawn.
  const bool art = hasArt(c.art, c.kind);
  // Raised before the visibility test below, so moving art outside the painted region counts too.
  if (art && artAnimated(c.art)) animating_ = true;
  constexpr double kRoom = 40;
  const ui::Rect room = adjusted(r, -kRoom, -kRoom, kRoom, kRoom);
  // An HTML text's box is its measured height.
  const bool spills = c.kind != ui::Kind::HtmlText && c.kind != ui::Kind::TextInput && !c.fitsBox &&
                      mayBeLong(c.text);
  const bool inside = spills || (f.needs(f.snapped(room)) && intersects(f.clip, room));
  if (!inside) {
  } else if (art) {
    if (c.art == "cover" || (c.kind == ui::Kind::Cover && c.art.empty())) {
      f.p.fillRect(f.snapped(r), kCoverVeil);
    } else if (artAnimated(c.art)) {
      ArtSpec a = specOf(c, r);
      a.ja = f.rs.ja;
      a.timeMs = f.rs.timeMs;
      drawAnimatedArt(f, a, r);
    } else {
      ArtSpec a = specOf(c, r);
      a.pressed = pressed;
      // Art that ignores the language gets a constant, so its spec stays the same when the
      // language changes.
      a.ja = artUsesLanguage(c.art) ? f.rs.ja : true;
      if (artUsesText(c.art)) a.text = c.text;
      // Only the last character is read: a name ending in "12" gives variant 2. The cast matters
      // because isdigit is undefined for negative char values.
      if (artUsesVariant(c.art) && !c.name.empty() &&
          std::isdigit(static_cast<unsigned char>(c.name.back())))
        a.variant = c.name.back() - '0';
      // Taken once the fields above are set, because the margin is computed from the whole spec.
      // drawArtAt computes it again from the same spec to find the art inside the enlarged
      // rectangle.
      const double m = artMargin(a);
      const ui::Rect dev = f.snapped(adjusted(r, -m, -m, m, m));
      if (dev.w > 0 && dev.h > 0) drawStillArt(f, c, a, dev);
    }
  }
  const bool native =
      c.kind == ui::Kind::TextInput && f.rs.hasNativeField && f.rs.hasNativeField(c.uid());
  if (inside && !c.text.empty() && !artUsesText(c.art) && !native) {
    // Outside a row, texts are drawn at once, and HTML texts are drawn at once even in a row. A
    // probe pass only records the other texts' numbers and pixel boxes; a pass without a probe
    // draws those not listed in live, which must be sorted for the binary search.
    if (!f.row || c.kind == ui::Kind::HtmlText) {
      drawText(f, c, r, pressed);
    } else if (f.row->probe) {
      const ui::Rect d = f.device(r);
      // The whole pixels the box touches.
      const double l = std::floor(d.x), t = std::floor(d.y);
      // Measured from the floored corner: a box from 10.4 to 15.6 covers pixels 10 to 16, a width
      // of 6.
      f.row->probe->emplace_back(
          rowIndex, ui::Rect{l, t, std::ceil(d.x + d.w) - l, std::ceil(d.y + d.h) - t});
    } else if (!std::binary_search(f.row->live->begin(), f.row->live->end(), rowIndex)) {
      drawText(f, c, r, pressed);
    }
  }
  if (c.still && !c.children().empty())
    drawStill(f, c, r);
  else
    paintChildren(f, c, r);
  if (dim) f.p.restore();
}

void StageRenderer::paintChildren(Frame& f, const ui::Control& c, const ui::Rect& r) {
  if (c.kind == ui::Kind::Scrolled) {
    sawList_ = true;
    for (const auto& child : c.children()) drawRow(f, *child, r.x, r.y);
    return;
  }
  const bool clip = c.kind == ui::Kind::Mask;
  // The painter's restore does not bring back f.clip, so it is kept here by hand. The painter's
  // clip cuts pixels, while f.clip, in stage units, is what the visibility tests read; nested
  // masks can only shrink it.
  const ui::Rect outerClip = f.clip;
  if (clip) {
    f.p.save();
    f.p.clipRect(f.snapped(r));
    f.clip = intersected(f.clip, r);
  }
  for (const auto& child : c.children()) paintControl(f, *child, r.x, r.y);
  if (clip) {
    f.p.restore();
    f.clip = outerClip;
  }
}

void StageRenderer::drawArtAt(ui::Painter& p, const ArtSpec& a, const ui::Rect& dev) {
  const double m = artMargin(a);
  p.save();
  p.clipRect(dev);
  p.translate(dev.x, dev.y);
  // Stretches the art with its margin to fill the snapped rectangle exactly. Art 100 wide with a
  // margin of 10 spans 120, so a rectangle 181 pixels wide gives a scale of 181 / 120 instead of
  // 1.5. The next shift puts the art's own origin inside the margin.
  p.scale(dev.w / (a.w + 2 * m), dev.h / (a.h + 2 * m));
  p.translate(m, m);
  drawArt(p, a);
  p.restore();
}

// Unlike drawArtAt, this neither snaps to pixels nor clips, so the art keeps its exact position
// and scale.
void StageRenderer::drawAnimatedArt(Frame& f, const ArtSpec& a, const ui::Rect& r) {
  f.p.save();
  f.p.translate(r.x * f.sx + f.dx, r.y * f.sy + f.dy);
  f.p.scale(f.sx, f.sy);
  drawArt(f.p, a);
  f.p.restore();
}

void StageRenderer::drawStillArt(Frame& f, const ui::Control&, const ArtSpec& spec,
                                 const ui::Rect& dev) {
  drawArtAt(f.p, spec, dev);
}

// Works out a text's box, font, colour and flags without drawing. The box is inset in stage units
// first and converted to device units at the end, so the metrics must measure in device units too.
// The font size is floored, 15 at scale 1.5 giving 22, and the tiny addition keeps a product just
// under a whole number from losing a pixel.
TextPlacement placeText(const ui::Control& c, const ui::Rect& r, double sx, double sy, double dx,
                        double dy, bool pressed, ui::TextMetrics& m) {
  ui::Rect box = r;
  TextPlacement t;
  t.color = ui::Color::argb(c.color);
  int weight = ui::kWeightNormal;
  int align = hAlign(c.align);
  if (c.kind == ui::Kind::Button) {
    // The face is relative to the control and depends on the pressed state, so the label moves
    // with it.
    const ui::Rect face = buttonFaceRect(r.w, r.h, pressed);
    box = adjusted({face.x + r.x, face.y + r.y, face.w, face.h}, 8, 0, -8, 0);
    t.color = buttonTextColor(c.art, c.color);
    weight = ui::kWeightBold;
  } else if (c.art == "tabMark") {
    // Stands in for a hidden tab: its label sits where the tab's would.
    const ui::Rect face = buttonFaceRect(r.w, r.h, false);
    box = adjusted({face.x + r.x, face.y + r.y, face.w, face.h}, 8, 0, -8, 0);
    weight = ui::kWeightBold;
  } else if (c.kind == ui::Kind::TextInput) {
    box = adjusted(r, 12, 0, -12, 0);
    align = ui::kAlignLeft;
  } else if (c.art == "heading") {
    weight = ui::kWeightBold;
    // Raising the bottom edge by 8 lifts a vertically centred heading by 4 units.
    box = adjusted(r, 0, 0, 0, -8);
  } else if (c.color == 0xFF333333) {
    // Reached only when no branch above matched, so buttons, fields and headings with this colour
    // are not changed here.
    t.color = kInk;
  }
  t.box = {box.x * sx + dx, box.y * sy + dy, box.w * sx, box.h * sy};
  t.text = c.text;
  // Whole pixels, rounded down: a text is never laid out larger than the stage's own size of it,
  // so what fits its box in a 480 x 800 window fits it at every scale.
  t.font = {std::floor(c.fontSize * sx + 1e-6), weight};
  if (c.fitsBox || c.kind == ui::Kind::TextInput) {
    // One line, as a field shows it: what the box cannot hold gives way to an ellipsis.
    std::replace(t.text.begin(), t.text.end(), '\n', ' ');
    t.flags = align | ui::kAlignVCenter | ui::kTextElideRight;
    t.clip = true;
  } else {
    const int flags = align | ui::kTextWordWrap;
    // Short single-line texts are centred without being measured. A longer one measuring 60 in a
    // box 40 high would stick out 10 at both ends if centred; aligned to the top, it runs 20 past
    // the bottom instead.
    int v = ui::kAlignVCenter;
    // A paragraph longer than its box reads from the top rather than spilling both ways.
    if ((utf16Length(t.text) > 16 || t.text.find('\n') != std::string::npos) &&
        m.textBounds(t.box, flags, t.text, t.font).h > t.box.h)
      v = ui::kAlignTop;
    t.flags = flags | v;
  }
  return t;
}

bool drawsText(const ui::Control& c) {
  return !c.text.empty() && c.kind != ui::Kind::HtmlText && !artUsesText(c.art);
}

void StageRenderer::drawText(Frame& f, const ui::Control& c, const ui::Rect& r, bool pressed) {
  if (c.kind == ui::Kind::HtmlText) return drawHtml(f, c, r);
  const TextPlacement t = placeText(c, r, f.sx, f.sy, f.dx, f.dy, pressed, f.p);
  // A one-line text keeps to its rectangle even where its marks stack above the line.
  if (t.clip) {
    f.p.save();
    f.p.clipRect(f.device(r));
  }
  f.p.drawText(t.box, t.flags, t.text, t.font, t.color);
  if (t.clip) f.p.restore();
}

// The cache is asked with stage sizes and no scale, so resizing the window reuses the layout. The
// reference points into the cache and must be used before another get can evict the entry.
void StageRenderer::drawHtmlAt(ui::Painter& p, const ui::Control& c, double sx, double sy, double x,
                               double y) {
  // Laid out in stage units exactly as measured, then drawn scaled to the device: the lines
  // break where the measurement broke them at every window size.
  const HtmlLayout& layout = htmlLayouts_.get(c.text, c.rect.w, c.fontSize, c.lineSpacing, p);
  p.save();
  p.translate(x, y);
  p.scale(sx, sy);
  // Set after the scale, so the clip is in stage units and cuts at the control's own box.
  p.clipRect({0, 0, c.rect.w, c.rect.h});
  layout.draw(p, ui::Color::argb(c.color));
  p.restore();
}

void StageRenderer::drawHtml(Frame& f, const ui::Control& c, const ui::Rect& r) {
  const ui::Rect dev = f.snapped(r);
  drawHtmlAt(f.p, c, f.sx, f.sy, dev.x, dev.y);
}

// Grows one box around a row's visible controls, art margins included, and notes whether the row
// can be kept as an image.
void StageRenderer::scanRow(const ui::Control& c, double ox, double oy, const RenderState& rs,
                            RowScan& s) {
  if (!c.visible) return;
  ++s.index;
  const ui::Rect r{ox + c.rect.x, oy + c.rect.y, c.rect.w, c.rect.h};
  const double m = hasArt(c.art, c.kind) ? artMargin(specOf(c, r)) : 0;
  const double l = r.x - m, t = r.y - m, rr = r.x + r.w + m, b = r.y + r.h + m;
  // The first rectangle is taken as it is; merging it with the starting values could stretch the
  // box to where no control lies.
  if (!s.any) {
    s.x0 = l, s.y0 = t, s.x1 = rr, s.y1 = b;
    s.any = true;
  } else {
    s.x0 = std::min(s.x0, l), s.y0 = std::min(s.y0, t);
    s.x1 = std::max(s.x1, rr), s.y1 = std::max(s.y1, b);
  }
  // Art that moves by itself changes every frame; a text input's text may be a native field's;
  // the texts drawn over the image know no mask or list within the row.
  if (artAnimated(c.art) || c.kind == ui::Kind::TextInput || c.kind == ui::Kind::Mask ||
      c.kind == ui::Kind::Scrolled)
    s.imageable = false;
  if (c.kind == ui::Kind::Button && rs.pressedUid != 0 && c.uid() == rs.pressedUid)
    s.pressed = s.index;
  for (const auto& k : c.children()) scanRow(*k, r.x, r.y, rs, s);
}

bool StageRenderer::rowInView(const Frame& f, const ui::Control& row, double x, double y,
                              RowScan& s) {
  // The negative origin cancels the row's own position, so the scanned box is relative to the
  // row's corner and x and y can be added afterwards. The scan results are filled in even when the
  // answer is false.
  scanRow(row, -row.rect.x, -row.rect.y, f.rs, s);
  if (!s.any) return false;
  constexpr double kRoom = 40;
  const ui::Rect room{x + s.x0 - kRoom, y + s.y0 - kRoom, s.x1 - s.x0 + 2 * kRoom,
                      s.y1 - s.y0 + 2 * kRoom};
  return f.needs(f.snapped(room)) && intersects(f.clip, room);
}

// Draws only the texts numbered in live, which must be in ascending order because one cursor runs
// through it.
void StageRenderer::drawRowTexts(Frame& f, const ui::Control& row,
                                 const std::vector<std::uint32_t>& live, double x, double y,
                                 double originX, double originY) {
  Frame g = f;
  // Shifts the frame so that stage x lands on originX: with x 10, scale 1.5 and originX 16 the
  // offset is 1, and 10 * 1.5 + 1 = 16.
  g.dx = originX - x * f.sx;
  g.dy = originY - y * f.sy;
  std::uint32_t index = 0;
  std::size_t next = 0;
  const auto walk = [&](const auto& self, const ui::Control& c, double ox, double oy,
                        double opacity) -> void {
    if (!c.visible || next == live.size()) return;
    ++index;
    const ui::Rect r{ox + c.rect.x, oy + c.rect.y, c.rect.w, c.rect.h};
    if (!c.enabled) opacity *= kDimOpacity;
    if (live[next] == index) {
      ++next;
      const bool pressed =
          c.kind == ui::Kind::Button && f.rs.pressedUid != 0 && c.uid() == f.rs.pressedUid;
      f.p.save();
      // Sets the opacity gathered from the row down, replacing the painter's current value instead
      // of multiplying it.
      f.p.setOpacity(opacity);
      drawText(g, c, r, pressed);
      f.p.restore();
    }
    // A still subtree is drawn into its own image, its texts with it.
    if (c.still && !c.children().empty()) return;
    for (const auto& k : c.children()) self(self, *k, r.x, r.y, opacity);
  };
  walk(walk, row, x - row.rect.x, y - row.rect.y, 1.0);
}

namespace {

struct StillScan {
  double sx, sy, dx, dy;
  ui::Rect box;
  bool opaque = true;
  double area = 0;
};

// Covers the children of c, not c itself. One child with text, children, a margin or no art is
// enough to clear the opaque flag.
void scanStill(const ui::Control& c, double ox, double oy, StillScan& s) {
  for (const auto& kid : c.children()) {
    const ui::Control& k = *kid;
    if (!k.visible) continue;
    const ui::Rect r{ox + k.rect.x, oy + k.rect.y, k.rect.w, k.rect.h};
    double m = 0;
    if (hasArt(k.art, k.kind)) {
      m = artMargin(specOf(k, r));
      if (!artOpaque(k.art) || m > 0) s.opaque = false;
    } else {
      s.opaque = false;
    }
    if (!k.text.empty() || !k.children().empty() || !k.enabled || k.kind == ui::Kind::Mask ||
        k.kind == ui::Kind::Cover || artAnimated(k.art))
      s.opaque = false;
    // The same snapping as Frame::snapped.
    const double l = std::lround((r.x - m) * s.sx + s.dx);
    const double t = std::lround((r.y - m) * s.sy + s.dy);
    const double rr = std::lround((r.x + r.w + m) * s.sx + s.dx);
    const double b = std::lround((r.y + r.h + m) * s.sy + s.dy);
    // A child that rounds to no pixels adds neither to the box nor to the area.
    if (rr > l && b > t) {
      if (s.box.w <= 0 || s.box.h <= 0) {
        s.box = {l, t, rr - l, b - t};
      } else {
        const double x1 = std::max(s.box.x + s.box.w, rr), y1 = std::max(s.box.y + s.box.h, b);
        s.box.x = std::min(s.box.x, l);
        s.box.y = std::min(s.box.y, t);
        s.box.w = x1 - s.box.x;
        s.box.h = y1 - s.box.y;
      }
      s.area += (rr - l) * (b - t);
    }
    scanStill(k, r.x, r.y, s);
  }
}

}  // namespace

ui::Rect StageRenderer::stillBox(const ui::Control& c, double ox, double oy, double sx, double sy,
                                 double dx, double dy, bool* opaque) {
  StillScan s{sx, sy, dx, dy, {}, true, 0};
  scanStill(c, ox, oy, s);
  // Two opaque children of 50 x 20 side by side sum to 2000, the area of their 100 x 20 box; a gap
  // of 10 makes the box 2200 and the test fails. The exact comparison works because all edges are
  // whole pixels. With no visible child the box is empty and the flag is true, so callers need to
  // look at the box as well.
  if (opaque) *opaque = s.opaque && s.area == s.box.w * s.box.h;
  return s.box;
}

}  // namespace art
