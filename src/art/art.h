#pragma once

// The procedural artwork of every screen, keyed by the controls' art keys and drawn through
// ui::Painter only, so that every front end shows the same look.

#include <cstdint>
#include <string>

#include "ui/control.h"
#include "ui/painter.h"

namespace art {

// What a piece of artwork depends on. Everything but timeMs goes into a front end's cache key.
struct ArtSpec {
  std::string art;  // art key; may be unknown, then the kind's fallback look is drawn
  ui::Kind kind = ui::Kind::Sprite;
  int state = 1;
  double w = 0, h = 0;  // stage units
  std::string text;     // UTF-8; only for art that draws the control's own text (artUsesText)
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
  ui::Rect box;
  ui::Font font;
  int flags = 0;  // ui::TextFlag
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

// Paints the art into Rect{0, 0, a.w, a.h} of the painter's current units.
void drawArt(ui::Painter& p, const ArtSpec& a);

// Where a button's label sits: on its face, which moves down while pressed.
ui::Rect buttonFaceRect(double w, double h, bool pressed);

// Text colour for a button whose control keeps the default colour.
ui::Color buttonTextColor(const std::string& art, std::uint32_t controlColor);

// The ink of plain texts that keep the default colour.
inline constexpr ui::Color kInk{0x2B, 0x32, 0x45, 255};

}  // namespace art
