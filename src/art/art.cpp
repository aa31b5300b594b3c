/*
 * Paints the controls' artwork as vector shapes, in coordinates that start at the control's top
 * left corner. drawArt is the way in: it chooses a routine by the control's kind, then by the
 * exact art key or a key prefix, and falls back to a card or a tile. The routines keep nothing
 * between calls; what varies, such as state, variant, pressed or text, comes in through the
 * ArtSpec. The functions after the unnamed namespace also report which of those fields affect a
 * picture, whether it is opaque and how far it reaches outside its control, so they have to change
 * together with the routines.
 */
#include "art/art.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "rules/levels.h"

namespace art {

namespace {

using ui::Brush;
using ui::Cap;
using ui::Color;
using ui::Gradient;
using ui::Join;
using ui::Painter;
using ui::Path;
using ui::Pen;
using Pt = ui::Point;
using Rc = ui::Rect;

// ---- geometry, in the same arithmetic as the desktop toolkit's rectangles and points ----

Pt operator+(Pt a, Pt b) {
  return {a.x + b.x, a.y + b.y};
}
Pt operator-(Pt a, Pt b) {
  return {a.x - b.x, a.y - b.y};
}
Pt operator*(Pt a, double k) {
  return {a.x * k, a.y * k};
}
Pt operator/(Pt a, double k) {
  return {a.x / k, a.y / k};
}

double right(const Rc& r) {
  return r.x + r.w;
}
double bottom(const Rc& r) {
  return r.y + r.h;
}
Pt topLeft(const Rc& r) {
  return {r.x, r.y};
}
Pt topRight(const Rc& r) {
  return {r.x + r.w, r.y};
}
Pt bottomLeft(const Rc& r) {
  return {r.x, r.y + r.h};
}
Pt bottomRight(const Rc& r) {
  return {r.x + r.w, r.y + r.h};
}
Pt center(const Rc& r) {
  return {r.x + r.w / 2, r.y + r.h / 2};
}
// Moves each edge by its own amount: positive l and t push the left and top edges inwards,
// negative rr and b pull the right and bottom ones in. A 100 by 80 rectangle at the origin
// adjusted by (12, 12, -12, -12) becomes {12, 12, 76, 56}.
Rc adjusted(const Rc& r, double l, double t, double rr, double b) {
  return {r.x + l, r.y + t, r.w + rr - l, r.h + b - t};
}
Rc translated(const Rc& r, Pt d) {
  return {r.x + d.x, r.y + d.y, r.w, r.h};
}

// Takes a centre and two radii and converts them to the bounding box the painter expects. The
// current pen and brush apply.
void ellipse(Painter& p, Pt c, double rx, double ry) {
  p.drawEllipse(Rc{c.x - rx, c.y - ry, 2 * rx, 2 * ry});
}

// One palette for every screen.
constexpr Color kIndigo{0x5B, 0x6C, 0xFF};
constexpr Color kTeal{0x22, 0xC1, 0xC3};
constexpr Color kCoral{0xFF, 0x8A, 0x4C};
constexpr Color kRose{0xFF, 0x4F, 0x6D};
constexpr Color kGold{0xFF, 0xC5, 0x3D};
constexpr Color kMuted{0xD5, 0xDB, 0xE5};
constexpr Color kWhite = ui::kWhite;

constexpr double kLip = 4;  // depth of a button's edge below its face

// The gradient is laid along the rectangle's own left edge, so a shape that moves, like a pressed
// button face, must pass its moved rectangle to keep the same shading.
Gradient vertical(const Rc& r, Color top, Color bottomColor) {
  return Gradient::linear(topLeft(r), bottomLeft(r)).at(0, top).at(1, bottomColor);
}

// A blur-like shadow from stacked translucent rounded rectangles; cached with the art, so its
// cost does not matter per frame.
void softShadow(Painter& p, const Rc& r, double radius, double spread, int alpha,
                Pt offset = {0, 3}) {
  p.save();
  p.setPen(Pen::none());
  const int steps = 6;
  // Goes from the widest layer to the narrowest. With a spread of 12 the layers grow by 12, 10, 8,
  // 6, 4 and 2 pixels; the middle lies under all six and the rim under one, which gives the soft
  // fall-off.
  for (int i = steps; i >= 1; --i) {
    const double e = spread * i / steps;
    // Integer division shares the alpha among the layers: 45 gives 7 for each, and a value below 6
    // would draw nothing.
    p.setBrush(Color{20, 30, 60, alpha / steps});
    p.drawRoundedRect(translated(adjusted(r, -e, -e, e, e), offset), radius + e, radius + e);
  }
  p.restore();
}

// Faint maze lines across a background, from a fixed seed so every frame shows the same.
void mazePattern(Painter& p, const Rc& r, double cell, Color c) {
  p.save();
  p.setPen(Pen(c, cell * 0.18, Cap::Round));
  // State of a xorshift generator. It must not be zero, which the shifts would map to zero again,
  // and it needs 32 bits so that the left shifts drop their overflow. Starting here on each call
  // makes the pattern depend only on the rectangle and the cell size.
  std::uint32_t s = 0x9E3779B9u;
  auto rnd = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  // Each cell gets one line, along its top or its left edge. A cell that starts inside the
  // rectangle is drawn in full: with cells of 40 on a width of 100 the last one runs to 120.
  for (double y = r.y; y < bottom(r); y += cell) {
    for (double x = r.x; x < right(r); x += cell) {
      if (rnd() % 2)
        p.drawLine({x, y}, {x + cell, y});
      else
        p.drawLine({x, y}, {x, y + cell});
    }
  }
  p.restore();
}

// A patternCell of 0 leaves the maze lines out; it would also stop the pattern loops from
// advancing, so the test before mazePattern is needed.
void background(Painter& p, const ArtSpec& a, Color top, Color bottomColor, Color pattern,
                double patternCell) {
  const Rc r{0, 0, a.w, a.h};
  p.fillRect(r, vertical(r, top, bottomColor));
  // Two large soft discs give depth without competing with the controls.
  p.setPen(Pen::none());
  p.setBrush(Color{255, 255, 255, 70});
  // Both radii come from the width, so the discs stay round whatever the height of the screen.
  ellipse(p, {a.w * 0.9, a.h * 0.12}, a.w * 0.45, a.w * 0.45);
  p.setBrush(kIndigo.withAlpha(14));
  ellipse(p, {a.w * 0.05, a.h * 0.95}, a.w * 0.55, a.w * 0.55);
  if (patternCell > 0) mazePattern(p, r, patternCell, pattern);
}

// Largest font up to `maxPx` in which `text` fits the width.
ui::Font fitFont(Painter& p, const std::string& text, double maxPx, double width, int weight) {
  ui::Font f{maxPx, weight};
  const double tw = p.textWidth(text, f);
  // Measures once at maxPx and scales in proportion: 200 pixels of text at size 40 in a width of
  // 150 give size 30. The fraction is cut off so that rounding does not widen the text again.
  // Sizes stop at 6, below which the text may overrun the width. Testing tw also keeps empty text
  // from dividing by zero when the width is negative.
  if (tw > width && tw > 0) f.px = std::max(6, int(maxPx * width / tw));
  return f;
}

void outlinedText(Painter& p, const Rc& r, const std::string& text, const ui::Font& f,
                  const Brush& fill, Color outline, double outlineW) {
  const ui::FontMetrics fm = p.fontMetrics(f);
  const double tw = p.textWidth(text, f);
  // Places the baseline so that ascent and descent together are centred. With an ascent of 40 and
  // a descent of 10 it lies 15 below the centre, and the text reaches 25 above and 25 below.
  const Pt base{center(r).x - tw / 2, center(r).y + (fm.ascent - fm.descent) / 2};
  p.save();
  // The stroke goes first and the fill covers its inner half. In the other order the outline would
  // eat into the letters; this way about half of outlineW shows around them.
  p.setPen(Pen(outline, outlineW, Cap::Round, Join::Round));
  p.setBrush(Brush::none());
  p.drawTextPath(base, text, f);
  p.setPen(Pen::none());
  p.setBrush(fill);
  p.drawTextPath(base, text, f);
  p.restore();
}

// Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The first is at
// -90 degrees, which points up because y grows downwards.
Path starPath(Pt c, double outer, double inner) {
  Path path;
  for (int i = 0; i < 10; ++i) {
    const double ang = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double rad = i % 2 ? inner : outer;
    const Pt pt{c.x + rad * std::cos(ang), c.y + rad * std::sin(ang)};
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.close();
  return path;
}

// Leaves its pen and brush set on the painter; a caller that needs its own afterwards saves and
// restores around the call or sets them again.
void star(Painter& p, Pt c, double outer, bool lit) {
  const Path s = starPath(c, outer, outer * 0.45);
  p.setPen(Pen(lit ? Color{0xE0, 0x8E, 0x00} : Color{0xB8, 0xC1, 0xD0}, outer * 0.1, Cap::Round,
               Join::Round));
  if (lit) {
    p.setBrush(Gradient::radial(c - Pt{outer * 0.2, outer * 0.3}, outer * 1.2)
                   .at(0, Color{0xFF, 0xF1, 0xA8})
                   .at(1, kGold));
  } else {
    p.setBrush(kMuted);
  }
  p.drawPath(s);
}

// ---- buttons, cards and overlays ----

constexpr std::array<Color, 4> kLevelColours = {Color{0x2F, 0xB8, 0x6E}, Color{0x3D, 0x8B, 0xFF},
                                                Color{0xFF, 0x8F, 0x1C}, Color{0xE0, 0x3E, 0x6B}};

void padlock(Painter& p, Pt c, double s, Color col) {
  p.save();
  p.setPen(Pen(col, s * 0.14, Cap::Round));
  p.setBrush(Brush::none());
  // The arc is the upper half of its box, whose middle is at c.y - 0.27 s. The two legs start at
  // exactly that height and end just inside the body, which is drawn over them.
  p.drawArc(Rc{c.x - s * 0.3, c.y - s * 0.62, s * 0.6, s * 0.7}, 0, 180);
  p.drawLine({c.x - s * 0.3, c.y - s * 0.27}, {c.x - s * 0.3, c.y - s * 0.1});
  p.drawLine({c.x + s * 0.3, c.y - s * 0.27}, {c.x + s * 0.3, c.y - s * 0.1});
  p.setPen(Pen::none());
  p.setBrush(col);
  p.drawRoundedRect(Rc{c.x - s * 0.42, c.y - s * 0.12, s * 0.84, s * 0.62}, s * 0.1, s * 0.1);
  p.setBrush(kWhite);
  ellipse(p, {c.x, c.y + s * 0.16}, s * 0.08, s * 0.08);
  p.restore();
}

// Draws two strokes that meet at the tip. The sign d mirrors the horizontal offsets, so both
// directions share one set of numbers.
void chevron(Painter& p, Pt c, double s, bool toRight, Color col) {
  p.save();
  p.setPen(Pen(col, s * 0.22, Cap::Round, Join::Round));
  const double d = toRight ? 1 : -1;
  p.drawLine({c.x - d * s * 0.25, c.y - s * 0.45}, {c.x + d * s * 0.25, c.y});
  p.drawLine({c.x + d * s * 0.25, c.y}, {c.x - d * s * 0.25, c.y + s * 0.45});
  p.restore();
}

// One routine for all button keys. The flags pick colours and an icon; a key that matches none of
// them gets the plain white body without an icon.
void button(Painter& p, const ArtSpec& a) {
  const bool primary = a.art == "button.primary";
  const bool secondary = a.art == "button.secondary";
  const bool tabLock = a.art == "button.tabLock";
  const bool locked = a.art == "button.locked" || tabLock;
  const bool level = a.art == "button.level";
  const Rc face = buttonFaceRect(a.w, a.h, a.pressed);
  const double radius = std::min(a.h * 0.32, 22.0);
  // The lip ends at the control's bottom edge and the face is painted over it. At rest 4 pixels of
  // it show below the face, and 1 pixel while pressed.
  const Rc lip{0, kLip, a.w, a.h - kLip};
  if (!a.pressed) softShadow(p, lip, radius, 5, primary ? 70 : 45, {0, 3});
  p.setPen(Pen::none());
  Color lipColor = primary ? Color{0xD6, 0x3A, 0x57} : Color{0xC3, 0xCD, 0xDE};
  Gradient body = primary ? vertical(face, Color{0xFF, 0x9E, 0x5E}, kRose)
                          : vertical(face, kWhite, Color{0xEE, 0xF2, 0xF8});
  if (secondary) {
    lipColor = kIndigo.withAlpha(60);
    body = vertical(face, Color{255, 255, 255, 225}, Color{240, 243, 255, 215});
  }
  // Comes after the body has been chosen, so it replaces the colours set above. The level test
  // that follows changes the lip alone.
  if (locked) {
    lipColor = Color{0xB9, 0xC1, 0xCE};
    body = vertical(face, Color{0xEC, 0xEF, 0xF4}, Color{0xDD, 0xE2, 0xEA});
  }
  if (level) lipColor = kLevelColours[std::clamp(a.variant, 0, 3)].darker(115);
  // Darkens the two end stops of whichever body was chosen, so each style gets its pressed look
  // without colours of its own.
  if (a.pressed) {
    body.stops.front().color = body.stops.front().color.darker(108);
    body.stops.back().color = body.stops.back().color.darker(108);
  }
  p.setBrush(lipColor);
  p.drawRoundedRect(lip, radius, radius);
  p.setBrush(body);
  p.setPen(primary ? Pen::none()
                   : Pen(secondary ? kIndigo.withAlpha(110) : Color{0xD9, 0xE0, 0xEC}, 1.5));
  // The inset of 0.75 is half of the 1.5 pixel pen, which keeps the border's outer half inside the
  // face.
  p.drawRoundedRect(adjusted(face, 0.75, 0.75, -0.75, -0.75), radius, radius);
  // Gloss on the upper half of the face.
  p.setPen(Pen::none());
  p.setBrush(Color{255, 255, 255, primary ? 46 : 90});
  p.drawRoundedRect(Rc{face.x + 5, face.y + 3, face.w - 10, face.h * 0.42}, radius * 0.8,
                    radius * 0.8);
  const double icon = std::min(face.h * 0.5, 40.0);
  // Centre of an icon at the left end. A face 60 high gives an icon size of 30 and a centre 15 +
  // 15 = 30 pixels from the left edge.
  const Pt left{face.x + icon * 0.5 + face.h * 0.25, center(face).y};
  if (level) {
    // A coloured medal with one to four stars: the level at a glance.
    const int n = std::clamp(a.variant, 0, 3) + 1;
    const Color col = kLevelColours[std::clamp(a.variant, 0, 3)];
    const double r = face.h * 0.3;
    const Pt c{face.x + r + face.h * 0.2, center(face).y};
    p.setBrush(vertical(Rc{c.x - r, c.y - r, 2 * r, 2 * r}, col.lighter(120), col));
    ellipse(p, c, r, r);
    p.setBrush(kWhite);
    // A single star sits in the middle at half the medal's radius; several stars shrink to 0.3 so
    // that they fit on a ring at 0.45 of the radius.
    const double sr = r * (n == 1 ? 0.5 : 0.3);
    for (int i = 0; i < n; ++i) {
      // Two stars start at 180 degrees and stand side by side. Three or four start at the top; for
      // three the angles are -90, 30 and 150 degrees.
      const double start = n == 2 ? std::numbers::pi : -std::numbers::pi / 2;
      const double ang = n == 1 ? 0 : start + 2 * std::numbers::pi * i / n;
      const double off = n == 1 ? 0 : r * 0.45;
      p.drawPath(starPath(c + Pt{off * std::cos(ang), off * std::sin(ang)}, sr, sr * 0.45));
    }
  } else if (tabLock) {
    // The tab key sets locked as well, so it has to be tested before the general case. Its padlock
    // stands in the middle and not at the left.
    padlock(p, center(face) + Pt{0, icon * 0.1}, icon * 0.8, Color{0x8A, 0x94, 0xA6});
  } else if (locked) {
    padlock(p, left, icon * 0.8, Color{0x8A, 0x94, 0xA6});
  } else if (a.art == "button.prev") {
    chevron(p, {face.x + 18, center(face).y}, icon * 0.5, false, kIndigo);
  } else if (a.art == "button.next") {
    chevron(p, {right(face) - 18, center(face).y}, icon * 0.5, true, kIndigo);
  }
}

Path roundedRectPath(const Rc& r, double radius) {
  Path clip;
  clip.addRoundedRect(r, radius, radius);
  return clip;
}

void card(Painter& p, const Rc& r, double radius, bool band) {
  softShadow(p, r, radius, 12, 90, {0, 6});
  p.setPen(Pen::none());
  p.setBrush(kWhite);
  p.drawRoundedRect(r, radius, radius);
  if (band) {
    p.save();
    // The strip at the top is a plain rectangle; the clip cuts it to the card's round corners. The
    // surrounding save and restore take the clip away again.
    p.clipPath(roundedRectPath(r, radius));
    p.fillRect(Rc{r.x, r.y, r.w, 8},
               Gradient::linear(topLeft(r), topRight(r)).at(0, kIndigo).at(1, kTeal));
    p.restore();
  }
}

void dialog(Painter& p, const ArtSpec& a) {
  card(p, Rc{0, 0, a.w, a.h}, 26, true);
}

void pauseCard(Painter& p, const ArtSpec& a) {
  card(p, Rc{0, 0, a.w, a.h}, 26, true);
  // A pause mark straddling the top edge, out of the way of the buttons inside.
  const Pt c{a.w / 2, 0};
  // The mark's centre is on the control's top edge, so with half of the 4 pixel pen it reaches 30
  // pixels outside. The margin of 36 that artMargin gives for "menuMC" has room for that.
  const double r = 28;
  softShadow(p, Rc{c.x - r, c.y - r, 2 * r, 2 * r}, r, 4, 60);
  p.setPen(Pen(kWhite, 4));
  p.setBrush(Gradient::linear(c - Pt{r, r}, c + Pt{r, r}).at(0, kIndigo).at(1, kTeal));
  ellipse(p, c, r, r);
  p.setPen(Pen::none());
  p.setBrush(kWhite);
  p.drawRoundedRect(Rc{c.x - 10, c.y - 11, 7, 22}, 2, 2);
  p.drawRoundedRect(Rc{c.x + 3, c.y - 11, 7, 22}, 2, 2);
}

// As a full-screen cover: dims the board and holds a card for the help texts and buttons.
void helpWindow(Painter& p, const ArtSpec& a) {
  Rc r{0, 0, a.w, a.h};
  if (a.kind == ui::Kind::Cover) {
    p.fillRect(r, Color{14, 18, 32, 150});
    // On a cover of 480 by 800 the card becomes {24, 110, 432, 590}. For the other kinds the card
    // fills the control and nothing is dimmed.
    r = Rc{a.w * 0.05, a.h * 0.1375, a.w * 0.9, a.h * 0.7375};
  }
  card(p, r, 26, true);
}

void statusBar(Painter& p, const ArtSpec& a) {
  const Rc r{0, 0, a.w, a.h};
  p.fillRect(r, vertical(r, Color{0x33, 0x42, 0x78}, Color{0x1F, 0x2A, 0x4F}));
  p.fillRect(Rc{0, 0, a.w, a.h * 0.45}, Color{255, 255, 255, 14});
  p.fillRect(Rc{0, a.h - 3, a.w, 3},
             Gradient::linear({0, 0}, {a.w, 0}).at(0, kIndigo).at(1, kTeal));
}

void badge(Painter& p, const ArtSpec& a) {
  // The badge is the largest circle that fits, centred in the control, so a control that is not
  // square does not stretch it.
  const double d = std::min(a.w, a.h);
  const Rc r{(a.w - d) / 2, (a.h - d) / 2, d, d};
  softShadow(p, r, d / 2, 3, 70, {0, 2});
  p.setPen(Pen(kWhite, 3));
  p.setBrush(Gradient::radial(center(r) - Pt{d * 0.15, d * 0.2}, d * 0.7)
                 .at(0, Color{0xFF, 0x6B, 0x60})
                 .at(1, Color{0xE5, 0x25, 0x2A}));
  p.drawEllipse(adjusted(r, 1.5, 1.5, -1.5, -1.5));
}

// A friend-list row: a card with an accent by the row's state (1 asked, 2 friends, 3 asked by
// the other player).
void friendRow(Painter& p, const ArtSpec& a) {
  const Rc r{0, 0, a.w, a.h};
  card(p, r, 18, false);
  // States other than 1 and 3 share the teal accent, including values outside the three listed.
  const Color accent = a.state == 1 ? kGold : a.state == 3 ? kCoral : kTeal;
  p.save();
  p.clipPath(roundedRectPath(r, 18));
  p.fillRect(Rc{0, 0, 7, a.h}, accent);
  p.restore();
}

// One news item's background. The rows stack without gaps into one sheet, so only the top of
// the first and the bottom of the last would show round corners: the edges stay straight, and a
// thin accent runs down the left side.
void newsRow(Painter& p, const ArtSpec& a) {
  p.fillRect(Rc{0, 0, a.w, a.h}, Color{255, 255, 255, 238});
  p.fillRect(Rc{0, 0, 5, a.h}, kIndigo.withAlpha(190));
  p.fillRect(Rc{a.w - 1, 0, 1, a.h}, kMuted.withAlpha(160));
}

// The line under a news item's text: brightest at the left, fading out to the right.
void newsSeparator(Painter& p, const ArtSpec& a) {
  // The last stop is teal with no opacity and not some other clear colour, so the line keeps its
  // hue while it fades.
  p.fillRect(Rc{0, 0, a.w, a.h}, Gradient::linear({0, 0}, {a.w, 0})
                                     .at(0, kIndigo.withAlpha(110))
                                     .at(0.5, kTeal.withAlpha(90))
                                     .at(1, kTeal.withAlpha(0)));
}

// A small pill behind a short label (a pending request).
void tag(Painter& p, const ArtSpec& a) {
  // The rectangle is drawn in by half the pen width on each side, and a corner radius of half its
  // height makes the ends full semicircles.
  const Rc r{0.75, 0.75, a.w - 1.5, a.h - 1.5};
  p.setPen(Pen(kGold.withAlpha(200), 1.5));
  p.setBrush(Color{0xFF, 0xF4, 0xD6});
  p.drawRoundedRect(r, r.h / 2, r.h / 2);
}

// The chosen one of a set of choices: a filled pill (with a tick where there is room), where its
// button would stand.
void choiceMark(Painter& p, const ArtSpec& a) {
  // Has the height of a resting button face and the same corner rule as button(), so a choice does
  // not change its outline when it turns from button to mark.
  const Rc r{0, 0, a.w, a.h - kLip};
  const double radius = std::min(r.h * 0.32, 22.0);
  p.setPen(Pen::none());
  p.setBrush(Gradient::linear(topLeft(r), topRight(r)).at(0, kTeal).at(1, kIndigo));
  p.drawRoundedRect(r, radius, radius);
  if (a.w < 160) return;  // a narrow mark keeps its room for the label
  // Size unit of the tick, at most 10. A mark 54 high has r.h = 50 and u = 10, so the tick starts
  // 16 pixels from the left, dips 7 and ends 20 further right and 8 above its start.
  const double u = std::min(r.h * 0.2, 10.0);
  const Pt o{r.x + u * 1.6, center(r).y};
  p.setPen(Pen(kWhite, std::max(2.0, u * 0.45), Cap::Round, Join::Round));
  p.setBrush(Brush::none());
  const Pt tick[] = {o + Pt{0, 0}, o + Pt{u * 0.7, u * 0.7}, o + Pt{u * 2, -u * 0.8}};
  p.drawPolyline(tick);
}

// The track behind a row of tabs: the chosen tab's mark and the other tabs sit in it.
void tabBar(Painter& p, const ArtSpec& a) {
  const Rc r{0.75, 0.75, a.w - 1.5, a.h - 1.5};
  const double radius = std::min(r.h * 0.36, 24.0);
  p.setPen(Pen(kIndigo.withAlpha(45), 1.5));
  p.setBrush(Color{0xE4, 0xE9, 0xF6, 200});
  p.drawRoundedRect(r, radius, radius);
}

// A ranking row: a light band, every other one tinted so that the eye follows a line across.
void rankRow(Painter& p, const ArtSpec& a) {
  const Rc r{12, 2, a.w - 24, a.h - 4};
  p.setPen(Pen(Color{0xDD, 0xE3, 0xEE}, 1));
  // State 2 picks the tinted band; other values give the white one.
  p.setBrush(a.state == 2 ? Color{0xEC, 0xF0, 0xFF, 235} : Color{255, 255, 255, 240});
  p.drawRoundedRect(r, 12, 12);
}

// Gold, silver and bronze behind the first three places.
void rankMedal(Painter& p, const ArtSpec& a) {
  static constexpr std::array<std::pair<Color, Color>, 3> kMedals = {{
      {Color{0xFF, 0xE0, 0x7A}, Color{0xF0, 0xA8, 0x1C}},
      {Color{0xF2, 0xF4, 0xF8}, Color{0xAE, 0xB7, 0xC6}},
      {Color{0xF6, 0xC9, 0x9E}, Color{0xC9, 0x7A, 0x3E}},
  }};
  // The clamp keeps the index inside the table: a state of 0 shows gold and 7 shows bronze.
  // Whether a place deserves a medal is therefore the caller's decision.
  const auto& [light, dark] = kMedals[std::clamp(a.state, 1, 3) - 1];
  const double d = std::min(a.w, a.h);
  const Pt c{a.w / 2, a.h / 2};
  const double r = d / 2 - 1;
  p.setPen(Pen(dark.darker(115), 1.5));
  p.setBrush(Gradient::radial(c - Pt{r * 0.3, r * 0.35}, r * 1.4).at(0, light).at(1, dark));
  ellipse(p, c, r, r);
}

void lamp(Painter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  const Pt c{a.w / 2, a.h / 2};
  const double r = d / 2 - 1;
  p.setPen(Pen::none());
  if (a.state >= 2) {
    // The halo's radius is d / 2 + 4, so it passes the control's edge by 4 pixels, within the
    // margin of 6 from artMargin. The colour holds up to 0.6 of the radius and then fades to
    // nothing.
    p.setBrush(Gradient::radial(c, r + 5)
                   .at(0.6, Color{0xFF, 0xC5, 0x3D, 120})
                   .at(1, Color{0xFF, 0xC5, 0x3D, 0}));
    ellipse(p, c, r + 5, r + 5);
    p.setBrush(Gradient::radial(c - Pt{r * 0.3, r * 0.35}, r * 1.3)
                   .at(0, Color{0xFF, 0xFB, 0xD6})
                   .at(0.45, kGold)
                   .at(1, Color{0xFF, 0x8F, 0x1C}));
    p.setPen(Pen(Color{0xE0, 0x7A, 0x00}, 1.5));
    ellipse(p, c, r, r);
  } else {
    p.setBrush(Gradient::radial(c - Pt{r * 0.3, r * 0.35}, r * 1.3)
                   .at(0, Color{0x5A, 0x63, 0x7A})
                   .at(1, Color{0x2C, 0x32, 0x42}));
    p.setPen(Pen(Color{0x1E, 0x23, 0x30}, 1.5));
    ellipse(p, c, r, r);
  }
  // Highlight.
  p.setPen(Pen::none());
  p.setBrush(Color{255, 255, 255, a.state >= 2 ? 150 : 50});
  ellipse(p, {c.x - r * 0.3, c.y - r * 0.35}, r * 0.28, r * 0.2);
}

void loader(Painter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  const Pt c{a.w / 2, a.h / 2};
  p.setPen(Pen::none());
  p.setBrush(Color{255, 255, 255, 235});
  p.drawRoundedRect(Rc{c.x - d / 2, c.y - d / 2, d, d}, d * 0.22, d * 0.22);
  constexpr int kSpokes = 12;
  // The leading spoke moves on every 80 ms, so twelve steps take 960 ms. At 400 ms it is spoke 5.
  const int lead = int(a.timeMs / 80) % kSpokes;  // about one turn a second
  for (int i = 0; i < kSpokes; ++i) {
    // Counts the steps since the lead stood on this spoke. Adding kSpokes keeps the left side of %
    // from going negative. With the lead at 5, spoke 5 has age 0 and full alpha, spoke 4 has age 1
    // and alpha 237, and spoke 6 has age 11 and alpha 57.
    const int age = (lead - i + kSpokes) % kSpokes;
    // Saved for each spoke, because translate and rotate would otherwise add up from one spoke to
    // the next.
    p.save();
    p.translate(c.x, c.y);
    p.rotate(i * 360.0 / kSpokes);
    p.setBrush(kIndigo.withAlpha(255 - age * 18));
    p.drawRoundedRect(Rc{-d * 0.035, -d * 0.36, d * 0.07, d * 0.16}, d * 0.035, d * 0.035);
    p.restore();
  }
}

void field(Painter& p, const ArtSpec& a) {
  const Rc r{0, 0, a.w, a.h};
  p.setPen(Pen(kIndigo.withAlpha(120), 1.5));
  p.setBrush(kWhite);
  p.drawRoundedRect(adjusted(r, 0.75, 0.75, -0.75, -0.75), 10, 10);
}

void tile(Painter& p, const ArtSpec& a) {
  const Rc r{0, 0, a.w, a.h};
  // The corner radius follows the shorter side up to 16, so small tiles do not turn into pills.
  const double radius = std::min(16.0, std::min(a.w, a.h) * 0.25);
  p.setPen(Pen(Color{0xD9, 0xE0, 0xEC}, 1.2));
  p.setBrush(Color{255, 255, 255, 215});
  p.drawRoundedRect(adjusted(r, 0.6, 0.6, -0.6, -0.6), radius, radius);
}

// ---- logo ----

void mazeMark(Painter& p, const Rc& r) {
  softShadow(p, r, r.w * 0.24, 8, 80, {0, 5});
  p.setPen(Pen::none());
  p.setBrush(Gradient::linear(topLeft(r), bottomRight(r)).at(0, kIndigo).at(1, kTeal));
  p.drawRoundedRect(r, r.w * 0.24, r.w * 0.24);
  // A small hand-drawn maze on a 5 x 5 lattice with an entrance and an exit.
  const double u = r.w / 7;
  const Pt o = topLeft(r) + Pt{u, u};
  p.setPen(Pen(kWhite, u * 0.42, Cap::Round, Join::Round));
  // Takes lattice coordinates from 0 to 5; o and u leave one unit of margin around the lattice
  // inside the 7 unit mark.
  auto seg = [&](double x1, double y1, double x2, double y2) {
    p.drawLine(o + Pt{x1 * u, y1 * u}, o + Pt{x2 * u, y2 * u});
  };
  // The left wall starts at 1, which leaves the entrance open at the top left. The right wall
  // below ends at 4 and leaves the exit at the bottom right, beside the gold piece at (4.5, 4.5).
  seg(0, 1, 0, 5);
  seg(0, 5, 5, 5);
  seg(5, 4, 5, 0);
  seg(5, 0, 0, 0);
  seg(1, 1, 4, 1);
  seg(1, 1, 1, 4);
  seg(2, 2, 2, 5);
  seg(3, 2, 3, 4);
  seg(3, 2, 4, 2);
  seg(4, 3, 4, 5);
  // The piece on its way to the exit.
  p.setPen(Pen::none());
  p.setBrush(kGold);
  ellipse(p, o + Pt{4.5 * u, 4.5 * u}, u * 0.36, u * 0.36);
}

void logo(Painter& p, const ArtSpec& a) {
  const double mark = std::min(a.h * 0.8, a.w * 0.4);
  const Rc markRect{a.w * 0.02, (a.h - mark) / 2, mark, mark};
  mazeMark(p, markRect);
  // The words take what the mark leaves. A logo of 400 by 150 has a mark of 120 ending at 128; the
  // words start at 148 and are 248 wide, so they end 4 pixels before the right edge.
  const Rc words{right(markRect) + a.w * 0.05, 0, a.w - right(markRect) - a.w * 0.06, a.h};
  // The two scripts trade places with the language: the player's own is the large wordmark and the
  // other the small line under it.
  const std::string big = a.ja ? "迷路" : "MAZE";
  const std::string small = a.ja ? "M A Z E" : "迷 路";
  // Size and width are both limits here: fitFont starts from 0.42 of the height and shrinks the
  // word only if it is wider than its column.
  const ui::Font bf = fitFont(p, big, a.h * 0.42, words.w, ui::kWeightBlack);
  const Gradient fill = Gradient::linear(topLeft(words), bottomLeft(words))
                            .at(0, Color{0x33, 0x3D, 0x8F})
                            .at(1, kInk);
  const Rc bigRect{words.x, words.y + a.h * 0.14, words.w, a.h * 0.5};
  outlinedText(p, bigRect, big, bf, fill, kWhite, a.h * 0.05);
  const ui::Font sf = fitFont(p, small, a.h * 0.13, words.w, ui::kWeightBold);
  p.drawText(Rc{words.x, bottom(bigRect), words.w, a.h * 0.2}, ui::kAlignCenter, small, sf,
             kIndigo);
  // Accent line under the wordmark.
  p.setPen(Pen::none());
  p.setBrush(Gradient::linear(topLeft(words), topRight(words)).at(0, kCoral).at(1, kRose));
  const double lw = words.w * 0.35;
  p.drawRoundedRect(Rc{center(words).x - lw / 2, bottom(bigRect) + a.h * 0.22, lw, 5}, 2.5, 2.5);
}

// ---- board ----

int levelOf(const std::string& art) {
  // Reads the level from the key's last character, so "playerMC2" gives 2. An empty key, a missing
  // digit or a digit above 3 gives 0, which makes the result a valid index for the four-entry
  // tables.
  const char last = art.empty() ? '0' : art.back();
  return last >= '0' && last <= '3' ? last - '0' : 0;
}

// The dark edges are painted last and so take the two corners they share with the light ones, at
// the top right and the bottom left.
void bevel(Painter& p, const Rc& r, Color light, Color dark, double t) {
  p.fillRect(Rc{r.x, r.y, r.w, t}, light);
  p.fillRect(Rc{r.x, r.y, t, r.h}, light);
  p.fillRect(Rc{r.x, bottom(r) - t, r.w, t}, dark);
  p.fillRect(Rc{right(r) - t, r.y, t, r.h}, dark);
}

void wall(Painter& p, const ArtSpec& a) {
  const Rc r{0, 0, a.w, a.h};
  const double s = std::min(a.w, a.h);
  // Thickness of joints and edges, a tenth of the shorter side but at least one pixel, so that
  // they do not vanish on small blocks.
  const double t = std::max(1.0, s / 10);
  // After the clamp the default branch stands for state 5 alone. States below 1 are drawn as brick
  // and those above 5 as ice.
  switch (std::clamp(a.state, 1, 5)) {
    case 1: {  // brick
      p.fillRect(r, Color{0xC8, 0x55, 0x3D});
      const Color mortar{0xE8, 0xC9, 0xB0};
      if (s < 16) {  // small blocks: a plain brick face, or the board turns to noise
        bevel(p, r, Color{0xDA, 0x6E, 0x55}, Color{0xA8, 0x42, 0x2E}, t);
        break;
      }
      p.fillRect(Rc{0, a.h / 2 - t / 2, a.w, t}, mortar);
      p.fillRect(Rc{a.w * 0.5 - t / 2, 0, t, a.h / 2}, mortar);
      // Mortar runs along the bottom edge only. When blocks are stacked, the line of the block
      // above serves as the top joint, so the joints do not double.
      p.fillRect(Rc{0, a.h - t, a.w, t}, mortar);
      p.fillRect(Rc{a.w * 0.15, t, a.w * 0.25, t * 0.8}, Color{255, 255, 255, 50});
      p.fillRect(Rc{a.w * 0.62, a.h / 2 + t, a.w * 0.25, t * 0.8}, Color{255, 255, 255, 50});
      break;
    }
    case 2: {  // hedge
      p.fillRect(r, Color{0x3E, 0x9B, 0x4F});
      p.setPen(Pen::none());
      // Positions are fractions of the block and are multiplied by its width and height, while the
      // leaf radius follows the shorter side and keeps the clumps round.
      constexpr std::array<Pt, 5> dark = {Pt{0.25, 0.3}, Pt{0.7, 0.2}, Pt{0.5, 0.6}, Pt{0.2, 0.8},
                                          Pt{0.8, 0.75}};
      p.setBrush(Color{0x2C, 0x78, 0x3B});
      for (const Pt& d : dark) ellipse(p, {d.x * a.w, d.y * a.h}, s * 0.16, s * 0.16);
      p.setBrush(Color{0x74, 0xCC, 0x73});
      ellipse(p, {0.4 * a.w, 0.25 * a.h}, s * 0.11, s * 0.11);
      ellipse(p, {0.75 * a.w, 0.5 * a.h}, s * 0.09, s * 0.09);
      ellipse(p, {0.3 * a.w, 0.6 * a.h}, s * 0.08, s * 0.08);
      break;
    }
    case 3: {  // slate stone
      p.fillRect(r, Color{0x5C, 0x6B, 0x84});
      bevel(p, r, Color{0x8A, 0x99, 0xB2}, Color{0x3C, 0x47, 0x5A}, t);
      p.fillRect(Rc{a.w * 0.3, a.h * 0.35, a.w * 0.22, t}, Color{0x4A, 0x57, 0x6C});
      break;
    }
    case 4: {  // candy
      p.fillRect(r, vertical(r, Color{0xC7, 0x6B, 0xF0}, Color{0x7B, 0x3F, 0xE4}));
      p.setPen(Pen::none());
      p.setBrush(Color{255, 255, 255, 80});
      p.drawEllipse(Rc{a.w * 0.15, a.h * 0.08, a.w * 0.5, a.h * 0.3});
      p.fillRect(Rc{0, a.h - t, a.w, t}, Color{0x5A, 0x2B, 0xB0});
      break;
    }
    default: {  // ice
      p.fillRect(r, vertical(r, Color{0x9A, 0xE1, 0xFA}, Color{0x3F, 0xA9, 0xE8}));
      p.setPen(Pen(Color{255, 255, 255, 150}, std::max(1.0, s / 9)));
      p.drawLine({a.w * 0.2, a.h * 0.75}, {a.w * 0.7, a.h * 0.2});
      p.setPen(Pen(Color{255, 255, 255, 90}, std::max(1.0, s / 14)));
      p.drawLine({a.w * 0.45, a.h * 0.9}, {a.w * 0.9, a.h * 0.45});
      p.fillRect(Rc{0, a.h - t, a.w, t}, Color{0x2A, 0x86, 0xC4});
      break;
    }
  }
}

void floorBlock(Painter& p, const ArtSpec& a) {
  static constexpr std::array<Color, 4> tint = {Color{0xFF, 0xF8, 0xEC}, Color{0xEF, 0xFA, 0xF3},
                                                Color{0xF3, 0xF0, 0xFF}, Color{0xEE, 0xF6, 0xFF}};
  p.fillRect(Rc{0, 0, a.w, a.h}, tint[levelOf(a.art)]);
  const double t = std::max(1.0, std::min(a.w, a.h) / 16);
  // Shading only the bottom and the right edge gives neighbouring floor blocks one faint line
  // between them and not two.
  p.fillRect(Rc{0, a.h - t, a.w, t}, Color{0, 0, 0, 12});
  p.fillRect(Rc{a.w - t, 0, t, a.h}, Color{0, 0, 0, 12});
  if (a.state == 2) {  // the exit: the same star as the how-to page's goal
    p.save();
    star(p, {a.w / 2, a.h / 2}, std::min(a.w, a.h) * 0.46, true);
    p.restore();
  }
}

void piece(Painter& p, const ArtSpec& a) {
  const rules::Level& level = rules::kLevels[static_cast<std::size_t>(levelOf(a.art))];
  // Piece colours come from the rules table as packed ARGB values, so they are changed there and
  // not in this routine.
  const Color light = Color::argb(level.pieceLight), dark = Color::argb(level.pieceDark);
  const double s = std::min(a.w, a.h);
  const Pt c{a.w / 2, a.h / 2};
  const double r = s * 0.44;
  p.save();
  // From here on the origin is the piece's centre, so the shapes below use offsets from it and
  // turn about it.
  p.translate(c.x, c.y);
  // States 1 to 4 mean up, right, down and left: state 2 gives (2 - 1) * 90 = 90 degrees. Values
  // outside that range are held at the nearest end.
  p.rotate((std::clamp(a.state, 1, 4) - 1) * 90.0);  // drawn facing up, turned to its facing
  p.setPen(Pen::none());
  p.setBrush(Color{0, 0, 0, 50});
  ellipse(p, {s * 0.04, s * 0.06}, r, r);
  p.setBrush(Gradient::radial({-r * 0.35, -r * 0.35}, r * 1.6)
                 .at(0, light.lighter(115))
                 .at(0.6, light)
                 .at(1, dark));
  // The outline gets a floor of 0.8, since a sixteenth of a small block would be too thin to see.
  p.setPen(Pen(dark.darker(130), std::max(0.8, s / 16)));
  ellipse(p, {0, 0}, r, r);
  // The arrow head shows where the piece faces.
  Path arrow;
  arrow.moveTo({0, -r * 0.78});
  arrow.lineTo({r * 0.55, -r * 0.05});
  arrow.lineTo({r * 0.2, -r * 0.05});
  arrow.lineTo({r * 0.2, r * 0.5});
  arrow.lineTo({-r * 0.2, r * 0.5});
  arrow.lineTo({-r * 0.2, -r * 0.05});
  arrow.lineTo({-r * 0.55, -r * 0.05});
  arrow.close();
  p.setPen(Pen::none());
  p.setBrush(kWhite);
  p.drawPath(arrow);
  p.restore();
}

void goalMsg(Painter& p, const ArtSpec& a) {
  const Rc r{0, 0, a.w, a.h};
  const std::string text = a.text.empty() ? "GOAL!" : a.text;
  // The word is fitted into 86% of the width while the banner spans 92%, which leaves some room at
  // the sides for the outline.
  const ui::Font f = fitFont(p, text, a.h * 0.62, a.w * 0.86, ui::kWeightBlack);
  const Gradient g =
      Gradient::linear({0, a.h * 0.2}, {0, a.h * 0.8}).at(0, Color{0xFF, 0xD8, 0x4D}).at(1, kRose);
  // A soft banner behind keeps the word readable over any wall colour.
  p.setPen(Pen::none());
  const Rc banner = adjusted(r, a.w * 0.04, a.h * 0.12, -a.w * 0.04, -a.h * 0.12);
  softShadow(p, banner, a.h * 0.25, 8, 80, {0, 4});
  p.setPen(Pen::none());
  p.setBrush(Color{255, 255, 255, 240});
  p.drawRoundedRect(banner, a.h * 0.25, a.h * 0.25);
  // Uses the full rectangle, whose centre is also the banner's, because the banner is drawn in by
  // equal amounts on opposite sides.
  outlinedText(p, r, text, f, g, Color{0x6A, 0x1B, 0x3A}, std::max(2.0, a.h * 0.05));
  const double sr = a.h * 0.1;
  star(p, {a.w * 0.08, a.h * 0.22}, sr, true);
  star(p, {a.w * 0.93, a.h * 0.78}, sr, true);
}

void countNumber(Painter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h) * 0.92;
  const Pt c{a.w / 2, a.h / 2};
  const Rc circle{c.x - d / 2, c.y - d / 2, d, d};
  softShadow(p, circle, d / 2, 8, 70, {0, 5});
  p.setPen(Pen::none());
  p.setBrush(kWhite);
  p.drawEllipse(circle);
  // Counts down as the state goes up: states 1, 2 and 3 show 3, 2 and 1, and later states stay at
  // 1.
  const int n = std::max(1, 4 - a.state);
  static constexpr std::array<Color, 3> ring = {kRose, kCoral, kTeal};  // 1, 2, 3
  const Color rc = ring[std::clamp(n - 1, 0, 2)];
  p.setPen(Pen(rc.withAlpha(60), d * 0.07));
  p.setBrush(Brush::none());
  const Rc inner = adjusted(circle, d * 0.08, d * 0.08, -d * 0.08, -d * 0.08);
  p.drawEllipse(inner);
  p.setPen(Pen(rc, d * 0.07, Cap::Round));
  // Starts at the top and runs clockwise, since the sweep is negative, with 120 degrees for each
  // number left: 3 closes the ring, 2 covers 240 degrees and 1 covers 120.
  p.drawArc(inner, 90, -n * 120);
  outlinedText(p, circle, std::to_string(n), ui::Font{d * 0.52, ui::kWeightBlack}, rc, kWhite, 1);
}

// Changes only the bytes from a to z. The bytes of a multi-byte UTF-8 character lie outside that
// range, so Japanese text passes through whole.
std::string asciiUpper(std::string s) {
  for (char& ch : s) {
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  }
  return s;
}

void levelPill(Painter& p, const ArtSpec& a) {
  // Turns the states 1 to 4 into an index from 0 to 3 for both the colour and the level table.
  const int i = std::clamp(a.state, 1, 4) - 1;
  const Rc r{1, 1, a.w - 2, a.h - 2};
  const double radius = r.h / 2;
  p.setPen(Pen::none());
  p.setBrush(vertical(r, kLevelColours[i].lighter(118), kLevelColours[i]));
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(Color{255, 255, 255, 50});
  p.drawRoundedRect(Rc{r.x + 4, r.y + 2, r.w - 8, r.h * 0.42}, radius * 0.7, radius * 0.7);
  const rules::Level& level = rules::kLevels[static_cast<std::size_t>(i)];
  // The names are Japanese or ASCII: only the latter have capitals.
  const std::string name = !a.text.empty() ? a.text : asciiUpper(a.ja ? level.ja : level.en);
  // Level dots (one to four) only where the pill is wide enough to keep the name large.
  const double dot = std::min(r.h * 0.12, 5.0);
  // A pill of 202 by 42 has r = 200 by 40. As 200 is more than 168 the dots appear, with a radius
  // of 4.8; they take about 50 pixels and leave the name about 130.
  const bool dots = r.w > r.h * 4.2;
  const double dotsW = dots ? 4 * dot * 2.6 : 0;
  const double textW = r.w - dotsW - radius * 1.0;
  p.drawText(Rc{r.x + radius * 0.5, r.y, textW, r.h}, ui::kAlignCenter, name,
             fitFont(p, name, r.h * 0.46, textW, ui::kWeightBold), kWhite);
  p.setPen(Pen::none());
  for (int k = 0; dots && k < 4; ++k) {
    // Dots up to and including the level's index are solid: index 2 shows three solid dots and a
    // faint one.
    p.setBrush(k <= i ? kWhite : Color{255, 255, 255, 80});
    ellipse(p, {right(r) - radius * 0.5 - dotsW + dot * 1.3 + k * dot * 2.6, center(r).y}, dot,
            dot);
  }
}

void marks(Painter& p, const ArtSpec& a) {
  const double slot = std::min(a.w / 3, a.h);
  const double outer = slot * 0.44;
  // Centre of the first of three square slots, with the group centred in the control. For 300 by
  // 80 the slots are 80 wide and the centres lie at 70, 150 and 230.
  const double x0 = (a.w - slot * 3) / 2 + slot / 2;
  for (int i = 0; i < 3; ++i) {
    // The middle star stands a little higher and larger, like a podium.
    const double lift = i == 1 ? slot * 0.06 : 0;
    // The state is the number of lit stars, filled from the left: 0 lights none, and values above
    // 3 look like 3.
    star(p, {x0 + i * slot, a.h / 2 - lift}, outer * (i == 1 ? 1.08 : 0.95), i < a.state);
  }
}

// An achievement of the game service's view: a gold medal once unlocked, with a check for
// reaching the goal (state 1) or a star for the best mark (state 2); a grey disc with a padlock
// while locked (0). One badge per achievement, so that none reads as a rating.
void achievementBadge(Painter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  const Pt c{a.w / 2, a.h / 2};
  const double r = d / 2 - 1;
  if (a.state <= 0) {
    p.setPen(Pen(Color{0xC4, 0xCB, 0xD8}, 1.5));
    p.setBrush(Color{0xEE, 0xF1, 0xF6});
    ellipse(p, c, r, r);
    padlock(p, c + Pt{0, r * 0.08}, r * 0.9, Color{0x9A, 0xA3, 0xB4});
    return;
  }
  p.setPen(Pen(Color{0xC9, 0x86, 0x10}, 1.5));
  p.setBrush(Gradient::radial(c - Pt{r * 0.3, r * 0.35}, r * 1.4)
                 .at(0, Color{0xFF, 0xE0, 0x7A})
                 .at(1, Color{0xF0, 0xA8, 0x1C}));
  ellipse(p, c, r, r);
  p.setPen(Pen(kWhite, r * 0.2, Cap::Round, Join::Round));
  if (a.state == 1) {
    // Without this the badge's gold brush would still be set and would fill the area the open tick
    // encloses.
    p.setBrush(Brush::none());
    Path tick;
    tick.moveTo(c + Pt{-r * 0.42, r * 0.02});
    tick.lineTo(c + Pt{-r * 0.1, r * 0.34});
    tick.lineTo(c + Pt{r * 0.46, -r * 0.3});
    p.drawPath(tick);
    return;
  }
  p.setPen(Pen::none());
  p.setBrush(kWhite);
  // A five-pointed star reaches less far below its centre than above it; the small shift down
  // makes it look centred on the disc.
  p.drawPath(starPath(c + Pt{0, r * 0.04}, r * 0.6, r * 0.27));
}

// ---- how-to illustrations: small scenes of the game drawn in the upper part of the page ----

void miniMaze(Painter& p, const Rc& r, const std::vector<const char*>& rows, Color wallC) {
  // Each row is a C string: "#" is a wall, and any other character is floor. The row count sets
  // the cell size and both offsets, so the maze should have as many columns as rows, and at least
  // one row because n is a divisor.
  const int n = int(rows.size());
  const double cell = std::min(r.w, r.h) / n;
  const Pt o{center(r).x - cell * n / 2, center(r).y - cell * n / 2};
  for (int y = 0; y < n; ++y) {
    for (int x = 0; rows[y][x]; ++x) {
      p.fillRect(Rc{o.x + x * cell, o.y + y * cell, cell, cell},
                 rows[y][x] == '#' ? wallC : Color{0xFF, 0xF8, 0xEC});
    }
  }
}

// Repeats miniMaze's origin and cell size, so a marker lands on the intended cell. Both must
// change together, and n must be the number of rows passed there.
Pt cellCentre(const Rc& r, int n, int x, int y) {
  const double cell = std::min(r.w, r.h) / n;
  const Pt o{center(r).x - cell * n / 2, center(r).y - cell * n / 2};
  return o + Pt{(x + 0.5) * cell, (y + 0.5) * cell};
}

void dot(Painter& p, Pt c, double r, Color col) {
  p.setPen(Pen(col.darker(140), 1.2));
  p.setBrush(col);
  ellipse(p, c, r, r);
}

void arrowLine(Painter& p, Pt a, Pt b, Color col, double w) {
  p.setPen(Pen(col, w, Cap::Round, Join::Round));
  p.drawLine(a, b);
  const Pt d = b - a;
  const double len = std::hypot(d.x, d.y);
  // Two equal points have no direction; leaving here avoids dividing by zero and draws the line
  // without a head.
  if (len <= 0) return;
  // u points along the arrow and n across it. With w = 5 each barb runs from the tip to a point 15
  // back and 11 to the side.
  const Pt u = d / len, n{-u.y, u.x};
  p.drawLine(b, b - u * w * 3 + n * w * 2.2);
  p.drawLine(b, b - u * w * 3 - n * w * 2.2);
}

void howtoPicture(Painter& p, const Rc& r, int page) {
  const Color wallC{0x5C, 0x6B, 0x84};
  switch (page) {
    case 3: {  // the aim: from the entrance to the exit
      // An irregular maze with turns and dead ends: at a thumbnail's size its walls and paths
      // must read as a maze and never as a figure or a symbol.
      const std::vector<const char*> maze = {"#########", ".   #   #", "### # # #",
                                             "# #   # #", "# ##### #", "#     # #",
                                             "# # ### #", "# #      ", "#########"};
      const int n = int(maze.size());
      miniMaze(p, r, maze, wallC);
      // Column 0 of row 1 is the gap in the left wall, and the star's cell, column 8 of row 7, is
      // the gap in the right one. A change to the maze text has to keep both open.
      dot(p, cellCentre(r, n, 0, 1), r.h * 0.35 / n, kCoral);
      star(p, cellCentre(r, n, n - 1, n - 2), r.h * 0.44 / n, true);
      break;
    }
    case 1: {  // swipe to move
      const Rc track{r.x + r.w * 0.1, center(r).y - r.h * 0.12, r.w * 0.8, r.h * 0.24};
      p.setPen(Pen::none());
      p.setBrush(Color{0xFF, 0xF8, 0xEC});
      p.drawRoundedRect(track, 8, 8);
      ArtSpec ps;
      ps.art = "playerMC0";
      ps.state = 2;  // facing right, the way of the swipe
      ps.w = ps.h = track.h * 0.8;
      p.save();
      // piece() draws from its own origin, so the painter is moved first. A tenth of the track's
      // height above and below centres the piece, which is 0.8 as high.
      p.translate(track.x + track.h * 0.1, track.y + track.h * 0.1);
      piece(p, ps);
      p.restore();
      const Pt from{track.x + track.w * 0.3, center(track).y};
      arrowLine(p, from, {right(track) - track.w * 0.1, center(track).y}, kIndigo, 5);
      // Where the finger touches down: a ring, as touch feedback shows it.
      p.setPen(Pen(kIndigo.withAlpha(90), 3));
      p.setBrush(kIndigo.withAlpha(40));
      ellipse(p, from, track.h * 0.42, track.h * 0.42);
      break;
    }
    case 2: {  // the piece slides until a wall or a side opening
      // Row 2 has an opening under column 4. The arrow therefore stops there, although the
      // corridor goes on to column 5.
      miniMaze(p, r, {"#######", "#     #", "#### ##", "#     #", "#######", "#######", "#######"},
               wallC);
      dot(p, cellCentre(r, 7, 1, 1), r.h / 20, kCoral);
      arrowLine(p, cellCentre(r, 7, 1, 1) + Pt{r.h / 14, 0}, cellCentre(r, 7, 4, 1), kIndigo, 3);
      star(p, cellCentre(r, 7, 4, 1), r.h / 26, true);
      break;
    }
    case 4: {  // the stopwatch
      const Pt c = center(r) + Pt{0, r.h * 0.04};
      const double rad = r.h * 0.34;
      p.setPen(Pen(kInk, 5));
      p.setBrush(kWhite);
      ellipse(p, c, rad, rad);
      p.setPen(Pen(kRose, 5, Cap::Round));
      p.drawLine(c, c + Pt{rad * 0.45, -rad * 0.55});
      p.setPen(Pen(kInk, 3, Cap::Round));
      // Twelve marks, 30 degrees apart, each running from 0.78 to 0.9 of the dial's radius.
      for (int i = 0; i < 12; ++i) {
        const double ang = i * std::numbers::pi / 6;
        p.drawLine(c + Pt{std::cos(ang), std::sin(ang)} * rad * 0.78,
                   c + Pt{std::cos(ang), std::sin(ang)} * rad * 0.9);
      }
      p.setPen(Pen::none());
      p.setBrush(kInk);
      p.drawRoundedRect(Rc{c.x - 9, c.y - rad - 16, 18, 12}, 4, 4);
      ellipse(p, c, 6, 6);
      break;
    }
    case 5: {  // the marks
      // The pictures on this page and the next two reuse the real routines with a spec of their
      // own, so a changed star or lamp changes here as well. Only the fields the routine reads are
      // filled in.
      ArtSpec ms;
      ms.state = 3;
      ms.w = r.w * 0.8;
      ms.h = r.h * 0.45;
      p.save();
      p.translate(center(r).x - ms.w / 2, center(r).y - ms.h / 2);
      marks(p, ms);
      p.restore();
      break;
    }
    case 6: {  // the daily lamps
      const double d = std::min(r.w / 11, r.h * 0.3);
      for (int i = 0; i < 5; ++i) {
        ArtSpec ls;
        // The first three of the five lamps are lit, which shows a count still in progress.
        ls.state = i < 3 ? 2 : 1;
        ls.w = ls.h = d;
        p.save();
        p.translate(center(r).x - 2.5 * d * 1.3 + i * d * 1.3, center(r).y - d / 2);
        lamp(p, ls);
        p.restore();
      }
      break;
    }
    default: {  // ten lamps open the last level
      // The lamps are 1.15 d apart, so ten of them need less than 11.5 d, and a twelfth of the
      // width as the upper limit keeps the row inside the picture. At a width of 240 d is at most
      // 20.
      const double d = std::min(r.w / 12, r.h * 0.2);
      for (int i = 0; i < 10; ++i) {
        ArtSpec ls;
        ls.state = 2;
        ls.w = ls.h = d;
        p.save();
        p.translate(center(r).x - 5 * d * 1.15 + i * d * 1.15, r.y + r.h * 0.22);
        lamp(p, ls);
        p.restore();
      }
      const Pt lc = center(r) + Pt{0, r.h * 0.2};
      const double s = r.h * 0.34;
      p.setPen(Pen::none());
      p.setBrush(kLevelColours[3]);
      ellipse(p, lc, s * 0.75, s * 0.75);
      // The padlock, opened.
      p.save();
      p.setPen(Pen(kWhite, s * 0.12, Cap::Round));
      p.setBrush(Brush::none());
      // The shackle is set to the right and ends at 0.45 s, beyond the body's edge at 0.26 s, so
      // the lock reads as open.
      p.drawArc(Rc{lc.x - s * 0.05, lc.y - s * 0.62, s * 0.5, s * 0.6}, 0, 180);
      p.setPen(Pen::none());
      p.setBrush(kWhite);
      p.drawRoundedRect(Rc{lc.x - s * 0.36, lc.y - s * 0.2, s * 0.62, s * 0.5}, s * 0.08, s * 0.08);
      p.restore();
      break;
    }
  }
}

// Shared by howtoPage and artTextLayout, so the text box starts below the picture whatever the
// page's size.
Rc howtoPictureRect(const ArtSpec& a) {
  return {a.w * 0.08, a.h * 0.06, a.w * 0.84, a.h * 0.52};
}

void howtoPage(Painter& p, const ArtSpec& a) {
  card(p, Rc{0, 0, a.w, a.h}, 24, true);
  const Rc pic = howtoPictureRect(a);
  p.setPen(Pen::none());
  p.setBrush(Color{0xF1, 0xF4, 0xFA});
  p.drawRoundedRect(pic, 18, 18);
  howtoPicture(p, adjusted(pic, 12, 12, -12, -12), std::clamp(a.state, 1, 7));
  // An empty text leaves the page with its picture alone.
  if (!a.text.empty()) {
    const ArtText t = artTextLayout(a);
    p.drawText(t.box, t.flags, a.text, t.font, kInk);
  }
}

}  // namespace

ArtText artTextLayout(const ArtSpec& a) {
  if (a.art != "howtoPage") return {};
  // On a page of 400 by 500 the picture ends at 290, so the text box starts at 304, is 186 high
  // and stops 10 pixels above the bottom. The font is a 22nd of the height, held between 14 and
  // 22; here 22.7 becomes 22.
  const Rc pic = howtoPictureRect(a);
  return {Rc{a.w * 0.08, bottom(pic) + 14, a.w * 0.84, a.h - bottom(pic) - 24},
          ui::Font{std::clamp(a.h / 22, 14.0, 22.0), ui::kWeightNormal},
          ui::kAlignHCenter | ui::kAlignTop | ui::kTextWordWrap};
}

// Names the art whose routine reads timeMs. Another animated routine has to be added here as well.
bool artAnimated(const std::string& art) {
  return art == "loader";
}

// The keys whose routines read a.text. The list has to follow the code: a routine that starts to
// use the text belongs here too.
bool artUsesText(const std::string& art) {
  return art == "levelMC" || art == "howtoPage" || art == "goalMsg";
}

bool artUsesVariant(const std::string& art) {
  return art == "button.level";
}

bool artUsesLanguage(const std::string& art) {
  return art == "logo" || art == "levelMC";
}

// Holds for art that first fills its whole rectangle with solid colours. The rfind calls at
// position 0 are prefix tests, so level digits and unlisted backgrounds match too.
bool artOpaque(const std::string& art) {
  return art.rfind("bg.", 0) == 0 || art.rfind("wallMC", 0) == 0 || art.rfind("spaceMC", 0) == 0 ||
         art == "statusBar";
}

// Pixels the art may paint outside its control, mostly for shadows. A card's shadow spreads 12 and
// is set 6 lower, so 18 fit into 20; a button's 5 and 3 make exactly 8. The named keys come before
// the tests by kind because the first match decides.
double artMargin(const ArtSpec& a) {
  const std::string& k = a.art;
  if (k == "helpWindow") return a.kind == ui::Kind::Cover ? 0 : 20;
  if (k == "dialog" || k == "howtoPage" || k == "card" || k == "friendRow") return 20;
  if (k == "rankRow") return 2;
  if (k == "menuMC") return 36;
  if (k == "logo") return 14;
  if (k == "countMC" || k == "goalMsg") return 14;
  if (a.kind == ui::Kind::Button || k.rfind("button", 0) == 0) return 8;
  if (k == "badge" || k == "lamp") return 6;
  if (a.kind == ui::Kind::Container && !k.empty()) return 20;
  return 0;
}

bool hasArt(const std::string& art, ui::Kind kind) {
  // drawArt picks these three by kind, so they have art even with an empty key.
  if (kind == ui::Kind::Button || kind == ui::Kind::TextInput || kind == ui::Kind::Cover)
    return true;
  if (art.empty() || art == "playCount") return false;
  // Text controls only decorate with their own keys; unknown ones show plain text.
  if (kind == ui::Kind::Text || kind == ui::Kind::HtmlText) return art == "heading";
  return true;
}

// Pressing moves the face down by 3 and keeps its height: on a button 64 high it covers 0 to 60 at
// rest and 3 to 63 when pressed. button() uses the same rectangle, so a label placed by it follows
// the face.
ui::Rect buttonFaceRect(double w, double h, bool pressed) {
  return pressed ? ui::Rect{0, kLip - 1, w, h - kLip} : ui::Rect{0, 0, w, h - kLip};
}

// Treats 0xFF333333 as a control without a colour of its own and picks one that suits the button.
// Any other value is used as given, on primary and locked buttons too.
ui::Color buttonTextColor(const std::string& art, std::uint32_t controlColor) {
  if (art == "button.primary" && controlColor == 0xFF333333) return kWhite;
  if (art == "button.locked" && controlColor == 0xFF333333) return Color{0x8A, 0x94, 0xA6};
  if (controlColor == 0xFF333333) return kInk;
  return Color::argb(controlColor);
}

// The order of the tests carries meaning. Buttons and text inputs are settled by kind before any
// key is looked at, and "helpWindow" comes before the cover test because it can be a cover itself
// and dims the screen in its own way.
void drawArt(Painter& p, const ArtSpec& a) {
  const std::string& k = a.art;
  if (a.kind == ui::Kind::Button) return button(p, a);
  if (a.kind == ui::Kind::TextInput) return field(p, a);
  if (k == "helpWindow") return helpWindow(p, a);
  if (a.kind == ui::Kind::Cover || k == "cover") {
    p.fillRect(Rc{0, 0, a.w, a.h}, Color{14, 18, 32, 150});
    return;
  }
  if (k == "bg.logo")
    return background(p, a, kWhite, Color{0xE4, 0xEC, 0xFF}, Color{0, 0, 0, 0}, 0);
  if (k == "bg.title")
    return background(p, a, Color{0xE6, 0xF0, 0xFF}, Color{0xFF, 0xF1, 0xE4}, kIndigo.withAlpha(10),
                      40);
  if (k == "bg.game")
    return background(p, a, Color{0xEE, 0xF2, 0xF8}, Color{0xD7, 0xE0, 0xEE}, kIndigo.withAlpha(8),
                      32);
  if (k == "bg.select")
    return background(p, a, Color{0xEC, 0xF3, 0xFF}, Color{0xFF, 0xEC, 0xE3}, kCoral.withAlpha(12),
                      40);
  if (k == "bg.ranking")
    return background(p, a, Color{0xEE, 0xF0, 0xFF}, Color{0xFF, 0xF3, 0xE2}, kGold.withAlpha(18),
                      40);
  if (k == "bg.result")
    return background(p, a, Color{0xFF, 0xF4, 0xE6}, Color{0xE8, 0xEE, 0xFF}, kGold.withAlpha(22),
                      40);
  // Catches the backgrounds not named above, so it has to stay after them.
  if (k.rfind("bg.", 0) == 0)
    return background(p, a, Color{0xF4, 0xF7, 0xFC}, Color{0xE0, 0xE8, 0xF5}, kIndigo.withAlpha(6),
                      40);
  if (k == "heading") {
    p.setPen(Pen::none());
    p.setBrush(Gradient::linear({a.w / 2 - 40, 0}, {a.w / 2 + 40, 0}).at(0, kIndigo).at(1, kTeal));
    p.drawRoundedRect(Rc{a.w / 2 - 36, a.h - 6, 72, 6}, 3, 3);
    return;
  }
  if (k == "logo") return logo(p, a);
  if (k == "statusBar") return statusBar(p, a);
  if (k == "card") return card(p, Rc{0, 0, a.w, a.h}, 24, false);
  if (k == "dialog") return dialog(p, a);
  if (k == "menuMC") return pauseCard(p, a);
  if (k == "badge") return badge(p, a);
  if (k == "friendRow") return friendRow(p, a);
  if (k == "tag") return tag(p, a);
  if (k == "newsRow") return newsRow(p, a);
  if (k == "newsSeparator") return newsSeparator(p, a);
  if (k == "choiceMark" || k == "tabMark") return choiceMark(p, a);
  if (k == "tabBar") return tabBar(p, a);
  if (k == "rankRow") return rankRow(p, a);
  if (k == "rankMedal") return rankMedal(p, a);
  if (k == "lamp") return lamp(p, a);
  if (k == "loader") return loader(p, a);
  // Prefix tests, because these keys can end in a level digit that the routine may read through
  // levelOf.
  if (k.rfind("wallMC", 0) == 0) return wall(p, a);
  if (k.rfind("spaceMC", 0) == 0) return floorBlock(p, a);
  if (k.rfind("playerMC", 0) == 0) return piece(p, a);
  if (k == "goalMsg") return goalMsg(p, a);
  if (k == "countMC") return countNumber(p, a);
  if (k == "levelMC") return levelPill(p, a);
  if (k == "markMC") return marks(p, a);
  if (k == "achievementMC") return achievementBadge(p, a);
  if (k == "howtoPage") return howtoPage(p, a);
  // Screens written later keep the house style: containers become cards, the rest tiles.
  if (a.kind == ui::Kind::Container) return card(p, Rc{0, 0, a.w, a.h}, 22, true);
  // Last resort for an unknown key of another kind, so a control with a mistyped key shows up as a
  // plain tile.
  tile(p, a);
}

}  // namespace art
