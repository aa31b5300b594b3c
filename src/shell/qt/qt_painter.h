#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <string_view>

#include "art/art.h"
#include "ui/painter.h"

namespace shell {

// The font of every text on screen: Noto Sans CJK JP, so Japanese and Latin share one face.
QFont uiFont(double pixelSize, int weight = QFont::Normal);

inline QColor toQColor(ui::Color c) {
  return QColor::fromRgba64(
      QRgba64::fromRgba64(quint16(c.r16()), quint16(c.g16()), quint16(c.b16()), quint16(c.a16())));
}
inline QRectF toQRectF(const ui::Rect& r) {
  return {r.x, r.y, r.w, r.h};
}
inline QFont toQFont(const ui::Font& f) {
  return uiFont(f.px, f.weight);
}
// ui::TextFlag to Qt's alignment and text flags (eliding is done on the text, not by a flag).
int toQtTextFlags(int flags);
QPainterPath toQPainterPath(const ui::Path& path);

// Text measurement with the desktop's fonts, as QtPainter measures.
class QtTextMetrics final : public ui::TextMetrics {
 public:
  double textWidth(std::string_view utf8, const ui::Font& font) override;
  ui::FontMetrics fontMetrics(const ui::Font& font) override;
  ui::Rect textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                      const ui::Font& font) override;
};

// ui::Painter over a QPainter: the desktop front end of the shared art. It draws into whatever
// the QPainter is set up for (its transform, clip and device) and leaves its state as the calls
// left it, like the QPainter calls it stands for.
class QtPainter final : public ui::Painter {
 public:
  // Images by asset key for drawImage; without a source no key is held.
  using ImageSource = std::function<QImage(std::string_view key)>;
  explicit QtPainter(QPainter& p, ImageSource images = {});

  void save() override { p_.save(); }
  void restore() override { p_.restore(); }
  void translate(double dx, double dy) override { p_.translate(dx, dy); }
  void rotate(double degrees) override { p_.rotate(degrees); }
  void scale(double sx, double sy) override { p_.scale(sx, sy); }
  void shear(double sh, double sv) override { p_.shear(sh, sv); }
  double opacity() const override { return p_.opacity(); }
  void setOpacity(double opacity) override { p_.setOpacity(opacity); }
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
  double textWidth(std::string_view utf8, const ui::Font& font) override;
  ui::FontMetrics fontMetrics(const ui::Font& font) override;
  ui::Rect textBounds(const ui::Rect& box, int flags, std::string_view utf8,
                      const ui::Font& font) override;
  void drawText(const ui::Rect& box, int flags, std::string_view utf8, const ui::Font& font,
                ui::Color color) override;
  void drawTextPath(ui::Point at, std::string_view utf8, const ui::Font& font) override;

  // The QPainter it draws with (for a front end's own blits between the art).
  QPainter& qpainter() { return p_; }

 private:
  QPainter& p_;
  ImageSource images_;
};

// The art into the QPainter's current coordinates, antialiased.
void drawArt(QPainter& p, const art::ArtSpec& a);

}  // namespace shell
