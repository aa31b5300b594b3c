#pragma once

// What the artwork needs from a front end's drawing surface. Every call has a direct Canvas 2D
// counterpart (fillRect, roundRect, ellipse, arc, Path2D, clip, save/restore, translate/rotate/
// scale, linear and radial gradients, lineCap/lineJoin, fillText, strokeText, measureText,
// drawImage), so a browser front end replays the same art as the desktop's QPainter.
// Coordinates are in the painter's current units; drawing is antialiased. Art squeezed below
// its own trim (a control a few units across) may pass negative extents or radii and font sizes
// under one pixel: the desktop draws them normalised, a canvas, which rejects them, skips them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"

namespace ui {

// A colour kept at 16 bits a channel, so that a shaded colour is passed on as finely as the
// toolkits compute it; 8-bit values convert exactly both ways.
class Color {
 public:
  constexpr Color() = default;
  constexpr Color(int r, int g, int b, int a = 255)
      : r16_(ch16(r)), g16_(ch16(g)), b16_(ch16(b)), a16_(ch16(a)) {}
  static constexpr Color rgba64(int r16, int g16, int b16, int a16) {
    Color c;
    c.r16_ = std::uint16_t(r16), c.g16_ = std::uint16_t(g16), c.b16_ = std::uint16_t(b16);
    c.a16_ = std::uint16_t(a16);
    return c;
  }
  // From 0xAARRGGBB.
  static constexpr Color argb(std::uint32_t v) {
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int(v >> 24)};
  }
  // 8-bit channels, rounded.
  constexpr int r() const { return to8(r16_); }
  constexpr int g() const { return to8(g16_); }
  constexpr int b() const { return to8(b16_); }
  constexpr int a() const { return to8(a16_); }
  constexpr int r16() const { return r16_; }
  constexpr int g16() const { return g16_; }
  constexpr int b16() const { return b16_; }
  constexpr int a16() const { return a16_; }
  constexpr Color withAlpha(int alpha) const {
    Color c = *this;
    c.a16_ = ch16(alpha);
    return c;
  }
  // Brighter or darker by a percentage in HSV value, as desktop toolkits shade a colour (150 is
  // half again as bright); the alpha stays.
  Color lighter(int factor = 150) const;
  Color darker(int factor = 200) const;
  bool operator==(const Color&) const = default;

 private:
  static constexpr std::uint16_t ch16(int v) {
    return std::uint16_t((v < 0 ? 0 : v > 255 ? 255 : v) * 0x101);
  }
  static constexpr int to8(int v16) { return (v16 + 0x80 - ((v16 + 0x80) >> 8)) >> 8; }
  std::uint16_t r16_ = 0, g16_ = 0, b16_ = 0, a16_ = 0xFFFF;
};

inline constexpr Color kWhite{255, 255, 255, 255};
inline constexpr Color kTransparent{0, 0, 0, 0};

struct GradientStop {
  double at = 0;  // 0 to 1
  Color color;
  bool operator==(const GradientStop&) const = default;
};

// Linear from `from` to `to`, or radial around `centre` out to `radius` (focus at the centre).
// Beyond the ends the end colours continue.
struct Gradient {
  enum class Kind { Linear, Radial };
  Kind kind = Kind::Linear;
  Point from, to;
  Point centre;
  double radius = 0;
  std::vector<GradientStop> stops;  // ascending `at`

  static Gradient linear(Point from, Point to) { return {Kind::Linear, from, to, {}, 0, {}}; }
  static Gradient radial(Point centre, double radius) {
    return {Kind::Radial, {}, {}, centre, radius, {}};
  }
  Gradient& at(double t, Color c) {
    stops.push_back({t, c});
    return *this;
  }
};

// What fills a shape: nothing, a colour or a gradient.
struct Brush {
  enum class Kind { None, Solid, Gradient };
  Kind kind = Kind::None;
  Color color;
  ui::Gradient gradient;

  Brush() = default;
  Brush(Color c) : kind(Kind::Solid), color(c) {}  // NOLINT: a colour is a brush
  Brush(ui::Gradient g) : kind(Kind::Gradient), gradient(std::move(g)) {}  // NOLINT
  static Brush none() { return {}; }
};

enum class Cap { Flat, Square, Round };  // butt, square, round
enum class Join { Miter, Bevel, Round };

// What outlines a shape. The defaults are a one-unit line with square ends and bevelled corners.
struct Pen {
  bool on = true;
  Color color;
  double width = 1;
  Cap cap = Cap::Square;
  Join join = Join::Bevel;

  Pen() = default;
  Pen(Color c, double w = 1, Cap cp = Cap::Square, Join j = Join::Bevel)  // NOLINT
      : color(c), width(w), cap(cp), join(j) {}
  static Pen none() {
    Pen p;
    p.on = false;
    return p;
  }
};

// A shape of subpaths, kept as its elements so that every front end builds its own.
class Path {
 public:
  enum class Op { Move, Line, Quad, Cubic, Arc, Close, RoundedRect };
  struct Element {
    Op op;
    // Move/Line: p[0]. Quad: control p[0], end p[1]. Cubic: p[0], p[1], end p[2].
    // Arc: along the ellipse in `rect`, from `start` degrees for `span` degrees (counter-clockwise
    // from three o'clock, y down), joined to the current point by a line.
    // RoundedRect: a closed subpath of its own, corner radii rx, ry.
    Point p[3];
    Rect rect;
    double start = 0, span = 0, rx = 0, ry = 0;
  };

  void moveTo(Point p) { elements_.push_back({Op::Move, {p}, {}, 0, 0, 0, 0}); }
  void lineTo(Point p) { elements_.push_back({Op::Line, {p}, {}, 0, 0, 0, 0}); }
  void quadTo(Point c, Point end) { elements_.push_back({Op::Quad, {c, end}, {}, 0, 0, 0, 0}); }
  void cubicTo(Point c1, Point c2, Point end) {
    elements_.push_back({Op::Cubic, {c1, c2, end}, {}, 0, 0, 0, 0});
  }
  void arcTo(const Rect& r, double startDeg, double spanDeg) {
    elements_.push_back({Op::Arc, {}, r, startDeg, spanDeg, 0, 0});
  }
  void close() { elements_.push_back({Op::Close, {}, {}, 0, 0, 0, 0}); }
  void addRoundedRect(const Rect& r, double rx, double ry) {
    elements_.push_back({Op::RoundedRect, {}, r, 0, 0, rx, ry});
  }
  const std::vector<Element>& elements() const { return elements_; }

 private:
  std::vector<Element> elements_;
};

// Text size in pixels of the current units and weight (CSS: 400 normal, 700 bold, 900 black).
struct Font {
  double px = 22;
  int weight = 400;
};
inline constexpr int kWeightNormal = 400;
inline constexpr int kWeightBold = 700;
inline constexpr int kWeightBlack = 900;

struct FontMetrics {
  double ascent = 0, descent = 0;  // above and below the baseline, both positive
};

// How a text sits in its box: one horizontal and one vertical alignment, and how it breaks.
enum TextFlag : int {
  kAlignLeft = 1,
  kAlignRight = 2,
  kAlignHCenter = 4,
  kAlignTop = 8,
  kAlignBottom = 16,
  kAlignVCenter = 32,
  kAlignCenter = kAlignHCenter | kAlignVCenter,
  kTextWordWrap = 64,     // breaks between words to the box's width
  kTextSingleLine = 128,  // one line
  kTextElideRight = 256,  // one line; what the box cannot hold gives way to an ellipsis
};

// Text measurement alone: what a layout needs without a surface to draw on (a front end's text
// measure lays out exactly as its painter does).
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual double textWidth(std::string_view utf8, const Font& font) = 0;
  virtual FontMetrics fontMetrics(const Font& font) = 0;
  // The box drawText fills with `utf8` laid out in `box` by TextFlag `flags`.
  virtual Rect textBounds(const Rect& box, int flags, std::string_view utf8, const Font& font) = 0;
};

class Painter : public TextMetrics {
 public:
  // State: pen, brush, opacity, transform and clip are saved and restored together.
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void translate(double dx, double dy) = 0;
  virtual void rotate(double degrees) = 0;  // clockwise on screen
  virtual void scale(double sx, double sy) = 0;
  // x += sh * y, y += sv * x (a slanted run of text).
  virtual void shear(double sh, double sv) = 0;
  // What later drawing is blended by, 0 to 1; saved and restored with the state.
  virtual double opacity() const = 0;
  virtual void setOpacity(double opacity) = 0;
  // Narrows the clip to the shape, in current units (never widens it).
  virtual void clipRect(const Rect& r) = 0;
  virtual void clipPath(const Path& path) = 0;

  virtual void setPen(const Pen& pen) = 0;
  virtual void setBrush(const Brush& brush) = 0;

  // Fills with `brush` and no outline, whatever the pen and brush are.
  virtual void fillRect(const Rect& r, const Brush& brush) = 0;
  // The shapes below fill with the brush, then outline with the pen.
  virtual void drawRoundedRect(const Rect& r, double rx, double ry) = 0;
  virtual void drawEllipse(const Rect& bounds) = 0;
  virtual void drawPath(const Path& path) = 0;
  // Lines and arcs are outlined only.
  virtual void drawLine(Point a, Point b) = 0;
  virtual void drawPolyline(std::span<const Point> points) = 0;
  // Along the ellipse in `bounds`, angles as Path::arcTo.
  virtual void drawArc(const Rect& bounds, double startDeg, double spanDeg) = 0;

  // An image by asset key, scaled into `r`. A key the front end does not hold draws nothing.
  virtual void drawImage(const Rect& r, std::string_view assetKey) = 0;

  // Text metrics (TextMetrics) are what the art fits its words with.
  // Glyphs in `color` laid out in `box` by TextFlag `flags`; pen and brush stay as they were.
  virtual void drawText(const Rect& box, int flags, std::string_view utf8, const Font& font,
                        Color color) = 0;
  // The glyphs' outlines from the baseline's start `at`, filled with the brush and outlined with
  // the pen like a path (large display words with a rim).
  virtual void drawTextPath(Point at, std::string_view utf8, const Font& font) = 0;
};

}  // namespace ui
