#include "shell/qt/renderer.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

#include "shell/qt/qt_painter.h"
#include "ui/frame_tick.h"
#include "ui/letterbox.h"

namespace shell {

using art::artAnimated;
using art::artMargin;
using art::artOpaque;
using art::ArtSpec;
using art::artUsesLanguage;
using art::artUsesText;
using art::artUsesVariant;
using art::hasArt;

namespace {

// Cached looks are few (a board uses three); only a long run of window resizes adds more.
constexpr std::size_t kMaxCachedLooks = 4096;
// Drawn HTML texts kept beyond those on screen: a list's rows come back into view without being
// laid out again.
constexpr std::size_t kHtmlBudgetBytes = std::size_t(48) << 20;

QString qs(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

template <class T>
void appendRaw(std::string& key, const T& v) {
  key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

Letterbox Letterbox::fit(QSizeF target) {
  const ui::Letterbox core = ui::Letterbox::fit(target.width(), target.height());
  Letterbox lb;
  lb.scale = core.scale;
  lb.offset = QPointF(core.offsetX, core.offsetY);
  return lb;
}

void paintBars(QPainter& p, QSize window, const Letterbox& lb) {
  const QRect stage = lb.toWindow(QRectF(0, 0, ui::Stage::kWidth, ui::Stage::kHeight)).toRect();
  const QRegion bars = QRegion(QRect(QPoint(0, 0), window)) - stage;
  for (const QRect& r : bars) p.fillRect(r, kBarColor);
}

QRegion damageRegion(const ui::Damage& d, const Letterbox& lb, QSize window) {
  if (d.full) return QRegion(QRect(QPoint(0, 0), window));
  QRegion region;
  for (const ui::Rect& r : d.rects) {
    // A pixel more on each side for edges that round outwards.
    region += lb.toWindow(QRectF(r.x, r.y, r.w, r.h)).toAlignedRect().adjusted(-1, -1, 1, 1);
  }
  return region & QRect(QPoint(0, 0), window);
}

namespace {

QRect toQRect(const ui::Rect& r) {
  return {int(r.x), int(r.y), int(r.w), int(r.h)};
}

ui::Rect toRect(const QRectF& r) {
  return {r.x(), r.y(), r.width(), r.height()};
}

// The QPainter beneath a frame's painter: every frame of this renderer draws with a QtPainter.
QPainter& qpainterOf(ui::Painter& p) {
  return static_cast<QtPainter&>(p).qpainter();
}

}  // namespace

void Renderer::paint(QPainter& p, const ui::Stage& stage, const RenderState& rs,
                     const QRegion& region) {
  const QTransform t = p.worldTransform();
  // Everything is drawn in device pixels: cached looks are blitted unscaled.
  p.save();
  p.resetTransform();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!region.isEmpty()) p.setClipRegion(region, Qt::IntersectClip);
  const std::function<bool(const ui::Rect&)> inRegion = [&region](const ui::Rect& r) {
    return region.intersects(toQRect(r));
  };
  QtPainter qp(p);
  Frame f{qp, rs, t.m11(), t.m22(), t.dx(), t.dy(), region.isEmpty() ? nullptr : &inRegion};
  paintLayers(f, stage);
  p.restore();
  if (cache_.size() > kMaxCachedLooks) cache_.clear();
  // No list on screen: its rows go with it. Otherwise rows of another scale can never show again.
  if (!sawList_) {
    dropRows();
  } else {
    std::erase_if(rows_, [this, &f](const auto& e) {
      if (e.first.sx == f.sx && e.first.sy == f.sy) return false;
      rowBytes_ -= std::size_t(e.second.image.sizeInBytes());
      return true;
    });
    const QPaintDevice* dev = p.device();
    trimRows(rowBudget(dev ? QSize(dev->width(), dev->height()) : QSize()));
  }
  // Images of still controls that this paint did not show: gone, or hidden for now.
  std::erase_if(stills_, [this](const auto& e) { return e.second.paint != paints_; });
  ++paints_;
}

void Renderer::drawStill(Frame& f, const ui::Control& c, const ui::Rect& r) {
  // The image holds the subtree at whole-pixel offsets: it stays valid while the scale and the
  // translation's fraction stay, and is blitted at the whole-pixel part.
  const double fx = f.dx - std::floor(f.dx);
  const double fy = f.dy - std::floor(f.dy);
  const QPoint whole(int(std::floor(f.dx)), int(std::floor(f.dy)));
  const std::uint64_t digest = ui::drawDigest(c);
  StillImage& s = stills_[c.uid()];
  s.paint = paints_;
  if (s.image.isNull() || s.digest != digest || s.sx != f.sx || s.sy != f.sy || s.fx != fx ||
      s.fy != fy) {
    bool opaque = false;
    const QRect box = toQRect(stillBox(c, r.x, r.y, f.sx, f.sy, fx, fy, &opaque));
    s = StillImage{digest, f.sx, f.sy, fx, fy, box.topLeft(), {}, paints_};
    if (box.isEmpty()) return;
    s.image =
        QImage(box.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    s.image.fill(opaque ? Qt::black : Qt::transparent);
    QPainter ip(&s.image);
    ip.translate(-box.topLeft());
    QtPainter qp(ip);
    Frame sub{qp, f.rs, f.sx, f.sy, fx, fy, nullptr};
    paintChildren(sub, c, r);
    ++stillRedraws_;
  }
  if (!s.image.isNull()) qpainterOf(f.p).drawImage(s.at + whole, s.image);
}

void Renderer::drawAnimatedArt(Frame& f, const ArtSpec& a, const ui::Rect& r) {
  // Shapes antialiased, as the art is wherever it is drawn; plain texts keep their placement.
  QPainter& q = qpainterOf(f.p);
  q.save();
  q.setRenderHint(QPainter::Antialiasing);
  art::StageRenderer::drawAnimatedArt(f, a, r);
  q.restore();
}

void Renderer::drawStillArt(Frame& f, const ui::Control& c, const ArtSpec& a, const ui::Rect& d) {
  const double m = artMargin(a);
  const QRect dev = toQRect(d);
  const bool pressed = a.pressed;
  std::string key;
  key.reserve(c.art.size() + 48 + (artUsesText(c.art) ? c.text.size() : 0));
  key.append(c.art);
  key.push_back('\0');
  appendRaw(key, int(c.kind));
  appendRaw(key, c.state);
  appendRaw(key, a.variant);
  appendRaw(key, dev.width());
  appendRaw(key, dev.height());
  appendRaw(key, float(a.w));
  appendRaw(key, float(a.h));
  key.push_back(char(pressed));
  key.push_back(char(a.ja));
  if (artUsesText(c.art)) key.append(c.text);

  auto it = cache_.find(key);
  if (it == cache_.end()) {
    const bool opaque = artOpaque(c.art);
    QImage img(dev.size(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    img.fill(opaque ? Qt::black : Qt::transparent);
    {
      QPainter ip(&img);
      ip.scale(dev.width() / (a.w + 2 * m), dev.height() / (a.h + 2 * m));
      ip.translate(m, m);
      drawArt(ip, a);
    }
    it = cache_.emplace(std::move(key), std::move(img)).first;
  }
  qpainterOf(f.p).drawImage(dev.topLeft(), it->second);
}

TextLayout layoutText(const ui::Control& c, const QRectF& r, double sx, double sy, double dx,
                      double dy, bool pressed) {
  QtTextMetrics metrics;
  const art::TextPlacement p = art::placeText(c, toRect(r), sx, sy, dx, dy, pressed, metrics);
  TextLayout t;
  t.box = toQRectF(p.box);
  t.font = toQFont(p.font);
  t.color = toQColor(p.color);
  t.flags = toQtTextFlags(p.flags);
  t.text = qs(p.text);
  if (p.flags & ui::kTextElideRight)
    t.text = QFontMetricsF(t.font).elidedText(t.text, Qt::ElideRight, t.box.width());
  return t;
}

TextLayout layoutText(const ui::Control& c, double scale) {
  const ui::Rect r = c.stageRect();
  return layoutText(c, QRectF(r.x, r.y, r.w, r.h), scale, scale, 0, 0, false);
}

void Renderer::drawHtml(Frame& f, const ui::Control& c, const ui::Rect& r) {
  const QRect dev = toQRect(f.snapped(r));
  // The image's size follows from the box and the scale alone, not from where the box falls
  // between pixels, so a moving list reuses it.
  const QSize size(int(std::ceil(c.rect.w * f.sx)), int(std::ceil(c.rect.h * f.sy)));
  if (size.isEmpty()) return;
  std::string key;
  key.reserve(c.text.size() + 48);
  appendRaw(key, f.sx);
  appendRaw(key, f.sy);
  appendRaw(key, c.rect.w);
  appendRaw(key, c.rect.h);
  appendRaw(key, c.fontSize);
  appendRaw(key, c.lineSpacing);
  appendRaw(key, c.color);
  key.append(c.text);
  auto it = htmlImages_.find(key);
  if (it == htmlImages_.end()) {
    // Laid out in stage units exactly as measured, then drawn scaled to the device: the lines
    // break where the measurement broke them at every window size.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
      QPainter ip(&img);
      ip.setRenderHint(QPainter::Antialiasing);
      ip.setRenderHint(QPainter::TextAntialiasing);
      QtPainter qp(ip);
      // The stage-to-device scale itself, drawn from the box's whole-pixel corner.
      drawHtmlAt(qp, c, f.sx, f.sy, 0, 0);
    }
    ++htmlRedraws_;
    htmlBytes_ += std::size_t(img.sizeInBytes());
    it = htmlImages_.emplace(std::move(key), HtmlImage{std::move(img), paints_}).first;
    // Past the budget, the texts no recent paint showed go (a long list keeps what is on view).
    if (htmlBytes_ > kHtmlBudgetBytes) {
      std::erase_if(htmlImages_, [this](const auto& e) {
        if (e.second.paint + 1 >= paints_) return false;
        htmlBytes_ -= std::size_t(e.second.image.sizeInBytes());
        return true;
      });
    }
  }
  it->second.paint = paints_;
  qpainterOf(f.p).drawImage(dev.topLeft(), it->second.image);
}

namespace {

// Whether every pixel of `box` within the image is opaque.
bool opaqueOver(const QImage& img, const QRect& box) {
  const QRect in = box & img.rect();
  for (int y = in.top(); y <= in.bottom(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    for (int x = in.left(); x <= in.right(); ++x)
      if (qAlpha(line[x]) != 255) return false;
  }
  return true;
}

}  // namespace

void Renderer::drawRow(Frame& f, const ui::Control& row, double ox, double oy) {
  if (!rowImages_) return paintControl(f, row, ox, oy);
  if (!row.visible) return;
  const double x = ox + row.rect.x, y = oy + row.rect.y;
  RowScan scan;
  if (!rowInView(f, row, x, y, scan)) return;
  // Drawn into its image in device pixels around the row's origin, a pixel to spare on each side.
  const QRect box(QPoint(int(std::floor(scan.x0 * f.sx)) - 1, int(std::floor(scan.y0 * f.sy)) - 1),
                  QPoint(int(std::ceil(scan.x1 * f.sx)) + 1, int(std::ceil(scan.y1 * f.sy)) + 1));
  const QPaintDevice* dev = qpainterOf(f.p).device();
  const double windowPx = dev ? double(dev->width()) * dev->height() : 0;
  // A dimmed list would dim the image as one, not each control; a row larger than the window
  // (a whole panel) is not worth its memory.
  if (!scan.imageable || f.p.opacity() < 1 || double(box.width()) * box.height() > windowPx) {
    paintControl(f, row, ox, oy);
    return;
  }
  const RowKey key{ui::contentDigest(row), f.sx, f.sy, scan.pressed, f.rs.ja};
  auto it = rows_.find(key);
  if (it == rows_.end()) {
    RowImage ri{
        box.topLeft(), QImage(box.size(), QImage::Format_ARGB32_Premultiplied), paints_, {}};
    // Text over a translucent pixel blends otherwise than over an opaque one: a text that does
    // not lie wholly on opaque art of its row is drawn over the screen each paint instead.
    std::vector<std::pair<std::uint32_t, ui::Rect>> texts;
    for (int pass = 0; pass < 2; ++pass) {
      ri.image.fill(Qt::transparent);
      Frame::RowTexts rt;
      if (pass == 0)
        rt.probe = &texts;
      else
        rt.live = &ri.liveTexts;
      QPainter ip(&ri.image);
      QtPainter qp(ip);
      Frame sub{qp, f.rs, f.sx, f.sy, -double(box.left()), -double(box.top()), nullptr};
      sub.row = &rt;
      paintControl(sub, row, -row.rect.x, -row.rect.y);
      ip.end();
      if (pass == 0) {
        for (const auto& [index, at] : texts)
          if (!opaqueOver(ri.image, toQRect(at))) ri.liveTexts.push_back(index);
        std::sort(ri.liveTexts.begin(), ri.liveTexts.end());
        if (texts.empty()) break;
      }
    }
    ++rowRedraws_;
    rowBytes_ += std::size_t(ri.image.sizeInBytes());
    it = rows_.emplace(key, std::move(ri)).first;
  }
  it->second.paint = paints_;
  // The row's origin at a whole pixel: the image is the same wherever the list stands.
  const QPoint origin(int(std::lround(x * f.sx + f.dx)), int(std::lround(y * f.sy + f.dy)));
  qpainterOf(f.p).drawImage(origin + it->second.at, it->second.image);
  if (!it->second.liveTexts.empty())
    drawRowTexts(f, row, it->second.liveTexts, x, y, origin.x(), origin.y());
}

void Renderer::trimRows(std::size_t budget) {
  if (rowBytes_ <= budget) return;
  // The rows this paint did not show, longest unseen first, until the rest fit.
  std::vector<std::pair<std::uint64_t, RowKey>> old;
  for (const auto& [key, ri] : rows_)
    if (ri.paint != paints_) old.emplace_back(ri.paint, key);
  std::sort(old.begin(), old.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [paint, key] : old) {
    if (rowBytes_ <= budget) break;
    auto it = rows_.find(key);
    rowBytes_ -= std::size_t(it->second.image.sizeInBytes());
    rows_.erase(it);
  }
}

QImage Renderer::render(const ui::Stage& stage, QSize size, const RenderState& rs) {
  QImage img(size, QImage::Format_ARGB32_Premultiplied);
  img.fill(kBarColor);
  QPainter p(&img);
  const Letterbox lb = Letterbox::fit(QSizeF(size));
  p.setClipRect(lb.toWindow(QRectF(0, 0, ui::Stage::kWidth, ui::Stage::kHeight)));
  p.translate(lb.offset);
  p.scale(lb.scale, lb.scale);
  paint(p, stage, rs);
  return img;
}

namespace {
Renderer& sharedRenderer() {
  static Renderer r;
  return r;
}
}  // namespace

void paintStage(QPainter& p, const ui::Stage& stage, const RenderState& rs) {
  sharedRenderer().paint(p, stage, rs);
}

QImage renderStage(const ui::Stage& stage, QSize size, const RenderState& rs) {
  return sharedRenderer().render(stage, size, rs);
}

}  // namespace shell
