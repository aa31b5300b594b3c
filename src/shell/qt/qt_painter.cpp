/*
 * Carries out the shared art's drawing calls on a QPainter and answers its text measurements.
 * Small converters turn points, brushes, pens, paths, fonts and text flags into their Qt
 * counterparts, and the painter methods pass the results on. Clip, pen and brush live in the
 * QPainter itself, so a call affects the later ones until that state is set again or restored.
 * Measuring and drawing build their fonts through the same conversion, which keeps measured text
 * in step with drawn text.
 */
#include "shell/qt/qt_painter.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace shell {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QPointF qp(ui::Point p) {
  return {p.x, p.y};
}

Qt::PenCapStyle toQt(ui::Cap c) {
  switch (c) {
    case ui::Cap::Flat:
      return Qt::FlatCap;
    case ui::Cap::Round:
      return Qt::RoundCap;
    default:
      return Qt::SquareCap;
  }
}

Qt::PenJoinStyle toQt(ui::Join j) {
  switch (j) {
    case ui::Join::Miter:
      return Qt::MiterJoin;
    case ui::Join::Round:
      return Qt::RoundJoin;
    default:
      return Qt::BevelJoin;
  }
}

QBrush toQBrush(const ui::Brush& b) {
  switch (b.kind) {
    case ui::Brush::Kind::None:
      return Qt::NoBrush;
    case ui::Brush::Kind::Solid:
      return toQColor(b.color);
    case ui::Brush::Kind::Gradient:
      break;
  }
  // Only gradients get here; the switch has returned for the other kinds.
  const ui::Gradient& g = b.gradient;
  if (g.kind == ui::Gradient::Kind::Radial) {
    QRadialGradient q(qp(g.centre), g.radius);
    for (const ui::GradientStop& s : g.stops) q.setColorAt(s.at, toQColor(s.color));
    return q;
  }
  QLinearGradient q(qp(g.from), qp(g.to));
  for (const ui::GradientStop& s : g.stops) q.setColorAt(s.at, toQColor(s.color));
  return q;
}

// QPainter::drawArc takes whole sixteenths of a degree, so 90 becomes 1440. Rounding keeps small
// angles closest: 0.1 gives 1.6 and so 2, where a plain cast would give 1.
int sixteenths(double degrees) {
  return int(std::lround(degrees * 16));
}

}  // namespace

QFont uiFont(double pixelSize, int weight) {
  QFont f(QStringLiteral("Noto Sans CJK JP"));
  f.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                 QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
  // Qt wants a whole pixel size above zero: 12.5 becomes 13, and 0.4, which rounds to 0, is raised
  // to 1.
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  f.setWeight(QFont::Weight(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// Each bit is mapped by itself, so nothing relies on the two sets of flags sharing values. No
// flags give 0, which Qt lays out from the top left.
int toQtTextFlags(int flags) {
  int q = 0;
  if (flags & ui::kAlignLeft) q |= Qt::AlignLeft;
  if (flags & ui::kAlignRight) q |= Qt::AlignRight;
  if (flags & ui::kAlignHCenter) q |= Qt::AlignHCenter;
  if (flags & ui::kAlignTop) q |= Qt::AlignTop;
  if (flags & ui::kAlignBottom) q |= Qt::AlignBottom;
  if (flags & ui::kAlignVCenter) q |= Qt::AlignVCenter;
  if (flags & ui::kTextWordWrap) q |= Qt::TextWordWrap;
  // Elided text is a single line too, matching drawText, which turns its line breaks into spaces.
  if (flags & (ui::kTextSingleLine | ui::kTextElideRight)) q |= Qt::TextSingleLine;
  return q;
}

QPainterPath toQPainterPath(const ui::Path& path) {
  QPainterPath q;
  for (const ui::Path::Element& e : path.elements()) {
    switch (e.op) {
      case ui::Path::Op::Move:
        q.moveTo(qp(e.p[0]));
        break;
      case ui::Path::Op::Line:
        q.lineTo(qp(e.p[0]));
        break;
      case ui::Path::Op::Quad:
        q.quadTo(qp(e.p[0]), qp(e.p[1]));
        break;
      case ui::Path::Op::Cubic:
        q.cubicTo(qp(e.p[0]), qp(e.p[1]), qp(e.p[2]));
        break;
      case ui::Path::Op::Arc:
        // Path arcs take degrees as they are, not the sixteenths of drawArc, and a line joins the
        // current point to the arc's start.
        q.arcTo(toQRectF(e.rect), e.start, e.span);
        break;
      case ui::Path::Op::Close:
        q.closeSubpath();
        break;
      case ui::Path::Op::RoundedRect:
        q.addRoundedRect(toQRectF(e.rect), e.rx, e.ry);
        break;
    }
  }
  return q;
}

QtPainter::QtPainter(QPainter& p, ImageSource images) : p_(p), images_(std::move(images)) {}

// Intersecting means a clip can only shrink the drawable area; getting a larger one back takes a
// restore() to a state saved before.
void QtPainter::clipRect(const ui::Rect& r) {
  p_.setClipRect(toQRectF(r), Qt::IntersectClip);
}

void QtPainter::clipPath(const ui::Path& path) {
  p_.setClipPath(toQPainterPath(path), Qt::IntersectClip);
}

void QtPainter::setPen(const ui::Pen& pen) {
  // A pen that is off needs NoPen, since Qt still draws a one-pixel line for a pen of width 0.
  if (!pen.on) {
    p_.setPen(Qt::NoPen);
    return;
  }
  p_.setPen(QPen(toQColor(pen.color), pen.width, Qt::SolidLine, toQt(pen.cap), toQt(pen.join)));
}

void QtPainter::setBrush(const ui::Brush& brush) {
  p_.setBrush(toQBrush(brush));
}

// A brush of kind None matches neither branch and paints nothing. The painter's current pen and
// brush are neither used nor changed.
void QtPainter::fillRect(const ui::Rect& r, const ui::Brush& brush) {
  // A plain colour takes the colour overload: the one the raster engine fills fastest.
  if (brush.kind == ui::Brush::Kind::Solid)
    p_.fillRect(toQRectF(r), toQColor(brush.color));
  else if (brush.kind == ui::Brush::Kind::Gradient)
    p_.fillRect(toQRectF(r), toQBrush(brush));
}

void QtPainter::drawRoundedRect(const ui::Rect& r, double rx, double ry) {
  p_.drawRoundedRect(toQRectF(r), rx, ry);
}

void QtPainter::drawEllipse(const ui::Rect& bounds) {
  p_.drawEllipse(toQRectF(bounds));
}

void QtPainter::drawPath(const ui::Path& path) {
  p_.drawPath(toQPainterPath(path));
}

void QtPainter::drawLine(ui::Point a, ui::Point b) {
  p_.drawLine(qp(a), qp(b));
}

void QtPainter::drawPolyline(std::span<const ui::Point> points) {
  std::vector<QPointF> q;
  q.reserve(points.size());
  for (const ui::Point& pt : points) q.push_back(qp(pt));
  p_.drawPolyline(q.data(), int(q.size()));
}

void QtPainter::drawArc(const ui::Rect& bounds, double startDeg, double spanDeg) {
  p_.drawArc(toQRectF(bounds), sixteenths(startDeg), sixteenths(spanDeg));
}

void QtPainter::drawImage(const ui::Rect& r, std::string_view assetKey) {
  // Calling an empty std::function would throw, so without a source the image is skipped, as is a
  // key that yields a null image.
  if (!images_) return;
  const QImage image = images_(assetKey);
  if (!image.isNull()) p_.drawImage(toQRectF(r), image);
}

double QtTextMetrics::textWidth(std::string_view utf8, const ui::Font& font) {
  return QFontMetricsF(toQFont(font)).horizontalAdvance(qs(utf8));
}

ui::FontMetrics QtTextMetrics::fontMetrics(const ui::Font& font) {
  const QFontMetricsF fm(toQFont(font));
  return {fm.ascent(), fm.descent()};
}

// Measures the whole text even with the elide flag, as only drawText shortens it; the result can
// be wider than the box.
ui::Rect QtTextMetrics::textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                                   const ui::Font& font) {
  const QRectF r =
      QFontMetricsF(toQFont(font)).boundingRect(toQRectF(box), toQtTextFlags(flags), qs(utf8));
  return {r.x(), r.y(), r.width(), r.height()};
}

double QtPainter::textWidth(std::string_view utf8, const ui::Font& font) {
  return QtTextMetrics().textWidth(utf8, font);
}

ui::FontMetrics QtPainter::fontMetrics(const ui::Font& font) {
  return QtTextMetrics().fontMetrics(font);
}

ui::Rect QtPainter::textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                               const ui::Font& font) {
  return QtTextMetrics().textBounds(box, flags, utf8, font);
}

// QPainter colours text with its pen, so the caller's pen is put back afterwards for the shapes
// that follow. The font stays set, but the text methods here each build their own from the
// argument.
void QtPainter::drawText(const ui::Rect& box, int flags, std::string_view utf8,
                         const ui::Font& font, ui::Color color) {
  const QFont f = toQFont(font);
  QString text = qs(utf8);
  if (flags & ui::kTextElideRight) {
    // Line breaks go first, so that the width is measured on the one line that gets drawn.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = QFontMetricsF(f).elidedText(text, Qt::ElideRight, box.w);
  }
  const QPen pen = p_.pen();
  p_.setFont(f);
  p_.setPen(toQColor(color));
  p_.drawText(toQRectF(box), toQtTextFlags(flags), text);
  p_.setPen(pen);
}

// The point is the left end of the baseline, not a box corner. The glyphs are filled with the
// current brush and outlined with the current pen, unlike drawText, which takes a colour.
void QtPainter::drawTextPath(ui::Point at, std::string_view utf8, const ui::Font& font) {
  QPainterPath path;
  path.addText(qp(at), toQFont(font), qs(utf8));
  p_.drawPath(path);
}

// Antialiasing stays on in the caller's QPainter afterwards. No image source is given, so
// drawImage paints nothing here.
void drawArt(QPainter& p, const art::ArtSpec& a) {
  p.setRenderHint(QPainter::Antialiasing);
  QtPainter qp(p);
  art::drawArt(qp, a);
}

}  // namespace shell
