#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <string>

#include "ui/control.h"

namespace shell {

// The font of every text on screen: Noto Sans CJK JP, so Japanese and Latin share one face.
QFont uiFont(double pixelSize, int weight = QFont::Normal);

// What a piece of artwork depends on. Everything but timeMs goes into the cache key.
struct ArtSpec {
  std::string art;  // art key; may be unknown, then the kind's fallback look is drawn
  ui::Kind kind = ui::Kind::Sprite;
  int state = 1;
  double w = 0, h = 0;  // stage units
  QString text;         // only for art that draws the control's own text (artUsesText)
  int variant = 0;      // the value at the end of the control's name, for art that shows it
  bool pressed = false;
  bool ja = true;
  std::int64_t timeMs = 0;  // animated art only
};

// Changes every frame: drawn live, never cached.
bool artAnimated(const std::string& art);
// Draws the control's text itself (the renderer then does not draw it again).
bool artUsesText(const std::string& art);
// Where art that draws its control's text sets it as a wrapped paragraph, in the art's own
// units; an empty box where the art fits its words to it instead (the level pill, the goal).
struct ArtText {
  QRectF box;
  QFont font;
  int flags = 0;
};
ArtText artTextLayout(const ArtSpec& a);
// Draws a value taken from the end of the control's name (the level buttons btn0..btn3).
bool artUsesVariant(const std::string& art);
// Whether the look depends on the language (only then is it part of the cache key).
bool artUsesLanguage(const std::string& art);
// Space around the rectangle the art may paint in (shadows, glows), in stage units.
double artMargin(const ArtSpec& a);
// Fully opaque over its rectangle: cached without alpha, which blits fastest.
bool artOpaque(const std::string& art);
// Whether the control's kind and key have any artwork (plain texts and containers have none).
bool hasArt(const std::string& art, ui::Kind kind);

// Paints the art into QRectF(0, 0, a.w, a.h) of the painter's current coordinates.
void drawArt(QPainter& p, const ArtSpec& a);

// Where a button's label sits: on its face, which moves down while pressed.
QRectF buttonFaceRect(double w, double h, bool pressed);

// Text colour for a button whose control keeps the default colour.
QColor buttonTextColor(const std::string& art, std::uint32_t controlColor);

}  // namespace shell
