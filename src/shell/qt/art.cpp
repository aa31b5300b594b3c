/*
 * Paints the controls and backgrounds of the screens from vector shapes. drawArt picks a painter,
 * first by the control's kind and then by its art key, and the painter draws in local coordinates
 * from (0, 0) to the given width and height, taking its look from the other fields of the ArtSpec.
 * Shadows and glows may pass that rectangle, and artMargin gives the room they need. The small
 * query functions near the end tell which fields a key's picture depends on and whether it is
 * opaque or moves, so they have to change together with the painters.
 */
#include "shell/qt/art.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "rules/levels.h"

namespace shell {

namespace {

// One palette for every screen.
const QColor kInk(0x2B, 0x32, 0x45);
const QColor kIndigo(0x5B, 0x6C, 0xFF);
const QColor kTeal(0x22, 0xC1, 0xC3);
const QColor kCoral(0xFF, 0x8A, 0x4C);
const QColor kRose(0xFF, 0x4F, 0x6D);
const QColor kGold(0xFF, 0xC5, 0x3D);
const QColor kMuted(0xD5, 0xDB, 0xE5);

constexpr double kLip = 4;  // depth of a button's edge below its face

// Works on its own copy of the colour, so the shared palette constants can be passed in and stay
// as they are.
QColor withAlpha(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

QLinearGradient vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// A blur-like shadow from stacked translucent rounded rectangles; cached with the art, so its
// cost does not matter per frame.
void softShadow(QPainter& p, const QRectF& r, double radius, double spread, int alpha,
                QPointF offset = {0, 3}) {
  p.save();
  p.setPen(Qt::NoPen);
  // Six layers are painted from the widest to the narrowest. They all overlap under the shape and
  // fewer do further out, which makes the edge fade. The shadow reaches `spread` plus the offset
  // beyond the rectangle: 12 + 6 = 18 below a card, which is what the margin of 20 in artMargin
  // has to hold.
  const int steps = 6;
  for (int i = steps; i >= 1; --i) {
    const double e = spread * i / steps;
    // The division is on integers, so an alpha of 70 gives 11 per layer and 45 gives 7. An alpha
    // below 6 would give 0 and draw no shadow.
    p.setBrush(QColor(20, 30, 60, alpha / steps));
    p.drawRoundedRect(r.adjusted(-e, -e, e, e).translated(offset), radius + e, radius + e);
  }
  p.restore();
}

// Faint maze lines across a background, from a fixed seed so every frame shows the same.
void mazePattern(QPainter& p, const QRectF& r, double cell, const QColor& c) {
  p.save();
  QPen pen(c, cell * 0.18, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  // The state of a xorshift generator must not be 0, or it would stay 0 and each cell would get
  // the same line. The unsigned 32-bit type makes the shifts drop their high bits in a defined
  // way.
  std::uint32_t s = 0x9E3779B9u;
  auto rnd = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  // One number is drawn per cell, row by row: odd gives a line along the cell's top, even one
  // along its left side. The pattern therefore depends on how many cells fit a row, so another
  // width or cell size gives another maze. Lines of the last column and row may run past the
  // rectangle by part of a cell.
  for (double y = r.top(); y < r.bottom(); y += cell) {
    for (double x = r.left(); x < r.right(); x += cell) {
      if (rnd() % 2)
        p.drawLine(QPointF(x, y), QPointF(x + cell, y));
      else
        p.drawLine(QPointF(x, y), QPointF(x, y + cell));
    }
  }
  p.restore();
}

void background(QPainter& p, const ArtSpec& a, QColor top, QColor bottom, QColor pattern,
                double patternCell) {
  const QRectF r(0, 0, a.w, a.h);
  p.fillRect(r, vertical(r, top, bottom));
  // Two large soft discs give depth without competing with the controls.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 70));
  p.drawEllipse(QPointF(a.w * 0.9, a.h * 0.12), a.w * 0.45, a.w * 0.45);
  p.setBrush(withAlpha(kIndigo, 14));
  p.drawEllipse(QPointF(a.w * 0.05, a.h * 0.95), a.w * 0.55, a.w * 0.55);
  // A cell size of 0 stands for no pattern. The test is also needed because mazePattern steps by
  // the cell size and would never finish with 0.
  if (patternCell > 0) mazePattern(p, r, patternCell, pattern);
}

// Largest font up to `maxPx` in which `text` fits the width.
QFont fitFont(const QString& text, double maxPx, double width, int weight) {
  QFont f = uiFont(maxPx, weight);
  // Measures once at the largest size and scales in proportion: text 160 wide at 40 px, for a
  // width of 100, gets 40 * 100 / 160 = 25 px. The cast rounds down so that the result stays
  // within the width. Below 6 px the size is held, and very long text may then be wider than
  // asked. Empty text measures 0 and keeps the largest size.
  const double tw = QFontMetricsF(f).horizontalAdvance(text);
  if (tw > width && tw > 0) f.setPixelSize(std::max(6, int(maxPx * width / tw)));
  return f;
}

void outlinedText(QPainter& p, const QRectF& r, const QString& text, const QFont& f,
                  const QBrush& fill, const QColor& outline, double outlineW) {
  QPainterPath path;
  const QFontMetricsF fm(f);
  const double tw = fm.horizontalAdvance(text);
  // addText wants the left end of the baseline, not a corner. With an ascent of 30, a descent of
  // 10 and the centre at y = 50, the baseline lands at 60 and the text covers 30 to 70, evenly
  // around the centre.
  const QPointF base(r.center().x() - tw / 2, r.center().y() + (fm.ascent() - fm.descent()) / 2);
  path.addText(base, f, text);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The outline goes first and the fill on top, so the fill hides the inner half of the stroke.
  // About half of outlineW stays visible, and the letters keep their full weight.
  p.setPen(QPen(outline, outlineW, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  p.restore();
}

// Walks ten points 36 degrees apart, starting straight up at -90 degrees because y grows
// downwards. Even points lie on the outer radius and odd ones on the inner, so point 0 is the top
// tip and point 1, at -54 degrees, the first notch.
QPainterPath starPath(QPointF c, double outer, double inner) {
  QPainterPath path;
  for (int i = 0; i < 10; ++i) {
    const double ang = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double rad = i % 2 ? inner : outer;
    const QPointF pt(c.x() + rad * std::cos(ang), c.y() + rad * std::sin(ang));
    if (i == 0)
      path.moveTo(pt);
    else
      path.lineTo(pt);
  }
  path.closeSubpath();
  return path;
}

// Leaves its own pen and brush on the painter, so a caller that draws on afterwards must set both
// again. The gradient's centre sits up and left of the star's, which puts the light on that side.
void star(QPainter& p, QPointF c, double outer, bool lit) {
  QPainterPath s = starPath(c, outer, outer * 0.45);
  p.setPen(QPen(lit ? QColor(0xE0, 0x8E, 0x00) : QColor(0xB8, 0xC1, 0xD0), outer * 0.1,
                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (lit) {
    QRadialGradient g(c - QPointF(outer * 0.2, outer * 0.3), outer * 1.2);
    g.setColorAt(0, QColor(0xFF, 0xF1, 0xA8));
    g.setColorAt(1, kGold);
    p.setBrush(g);
  } else {
    p.setBrush(kMuted);
  }
  p.drawPath(s);
}

// ---- buttons, cards and overlays ----

const std::array<QColor, 4> kLevelColours = {QColor(0x2F, 0xB8, 0x6E), QColor(0x3D, 0x8B, 0xFF),
                                             QColor(0xFF, 0x8F, 0x1C), QColor(0xE0, 0x3E, 0x6B)};

// Sizes are fractions of `s` around `c`. Arc angles are in sixteenths of a degree, so 180 * 16 is
// the upper half circle. Its ends lie at -0.62 + 0.7 / 2 = -0.27 of `s`, where the two straight
// legs begin; they end just inside the body, which is drawn later and covers the joint.
void padlock(QPainter& p, QPointF c, double s, const QColor& col) {
  p.save();
  p.setPen(QPen(col, s * 0.14, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(QRectF(c.x() - s * 0.3, c.y() - s * 0.62, s * 0.6, s * 0.7), 0, 180 * 16);
  p.drawLine(QPointF(c.x() - s * 0.3, c.y() - s * 0.27), QPointF(c.x() - s * 0.3, c.y() - s * 0.1));
  p.drawLine(QPointF(c.x() + s * 0.3, c.y() - s * 0.27), QPointF(c.x() + s * 0.3, c.y() - s * 0.1));
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  p.drawRoundedRect(QRectF(c.x() - s * 0.42, c.y() - s * 0.12, s * 0.84, s * 0.62), s * 0.1,
                    s * 0.1);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(c.x(), c.y() + s * 0.16), s * 0.08, s * 0.08);
  p.restore();
}

// `d` mirrors the x offsets while the y offsets stay, so the same two strokes meet in a tip on the
// right for 1 and on the left for -1.
void chevron(QPainter& p, QPointF c, double s, bool right, const QColor& col) {
  p.save();
  p.setPen(QPen(col, s * 0.22, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const double d = right ? 1 : -1;
  p.drawLine(QPointF(c.x() - d * s * 0.25, c.y() - s * 0.45), QPointF(c.x() + d * s * 0.25, c.y()));
  p.drawLine(QPointF(c.x() + d * s * 0.25, c.y()), QPointF(c.x() - d * s * 0.25, c.y() + s * 0.45));
  p.restore();
}

void button(QPainter& p, const ArtSpec& a) {
  const bool primary = a.art == "button.primary";
  const bool secondary = a.art == "button.secondary";
  const bool tabLock = a.art == "button.tabLock";
  // A locked tab shares the grey look of a locked button, so both flags are true for it. For this
  // reason the icon code below has to test tabLock before locked: the tab's padlock stands in the
  // middle of the face, the button's at its left.
  const bool locked = a.art == "button.locked" || tabLock;
  const bool level = a.art == "button.level";
  const QRectF face = buttonFaceRect(a.w, a.h, a.pressed);
  const double radius = std::min(a.h * 0.32, 22.0);
  const QRectF lip(0, kLip, a.w, a.h - kLip);
  // A pressed button loses its shadow and, through buttonFaceRect, sits lower, which together read
  // as pushed in.
  if (!a.pressed) softShadow(p, lip, radius, 5, primary ? 70 : 45, {0, 3});
  p.setPen(Qt::NoPen);
  // The colours start from the primary or the plain look, and the later tests overwrite them for
  // secondary, locked and level buttons. A button whose key matches none of these keeps the plain
  // white face, so new keys still give a usable button.
  QColor lipColor = primary ? QColor(0xD6, 0x3A, 0x57) : QColor(0xC3, 0xCD, 0xDE);
  QLinearGradient body = primary ? vertical(face, QColor(0xFF, 0x9E, 0x5E), kRose)
                                 : vertical(face, Qt::white, QColor(0xEE, 0xF2, 0xF8));
  if (secondary) {
    lipColor = withAlpha(kIndigo, 60);
    body = vertical(face, QColor(255, 255, 255, 225), QColor(240, 243, 255, 215));
  }
  if (locked) {
    lipColor = QColor(0xB9, 0xC1, 0xCE);
    body = vertical(face, QColor(0xEC, 0xEF, 0xF4), QColor(0xDD, 0xE2, 0xEA));
  }
  // A level button keeps the plain face and takes its level colour on the lip alone. The clamp
  // keeps any variant inside the four-colour table.
  if (level) lipColor = kLevelColours[std::clamp(a.variant, 0, 3)].darker(115);
  // Comes after the face colours are settled, because it reads the two end stops back and darkens
  // them. Setting a stop at an existing position replaces it, so the gradient still has two stops.
  if (a.pressed) {
    body.setColorAt(0, body.stops().front().second.darker(108));
    body.setColorAt(1, body.stops().back().second.darker(108));
  }
  p.setBrush(lipColor);
  // The lip is painted as a whole rounded shape and the face over it, so what shows is the strip
  // below the face. For a height of 60 the lip covers 4 to 60; the face ends at 56 when up and at
  // 59 when pressed, leaving 4 px or 1 px of lip.
  p.drawRoundedRect(lip, radius, radius);
  p.setBrush(body);
  p.setPen(primary ? Qt::NoPen
                   : QPen(secondary ? withAlpha(kIndigo, 110) : QColor(0xD9, 0xE0, 0xEC), 1.5));
  // Half of the 1.5 px pen falls outside the path it follows, so moving the path in by 0.75 keeps
  // the border within the face.
  p.drawRoundedRect(face.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
  // Gloss on the upper half of the face.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, primary ? 46 : 90));
  p.drawRoundedRect(QRectF(face.x() + 5, face.y() + 3, face.width() - 10, face.height() * 0.42),
                    radius * 0.8, radius * 0.8);
  const double icon = std::min(face.height() * 0.5, 40.0);
  const QPointF left(face.x() + icon * 0.5 + face.height() * 0.25, face.center().y());
  if (level) {
    // A coloured medal with one to four stars: the level at a glance.
    const int n = std::clamp(a.variant, 0, 3) + 1;
    const QColor col = kLevelColours[std::clamp(a.variant, 0, 3)];
    const double r = face.height() * 0.3;
    const QPointF c(face.x() + r + face.height() * 0.2, face.center().y());
    p.setBrush(vertical(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), col.lighter(120), col));
    p.drawEllipse(c, r, r);
    p.setBrush(Qt::white);
    // A single star is larger and stands in the middle of the medal; two or more shrink and move
    // out from the centre by 0.45 of the medal's radius.
    const double sr = r * (n == 1 ? 0.5 : 0.3);
    for (int i = 0; i < n; ++i) {
      // Two stars start at 180 degrees so that they stand side by side. Three and four start at
      // the top and are spread 120 and 90 degrees apart.
      const double start = n == 2 ? std::numbers::pi : -std::numbers::pi / 2;
      const double ang = n == 1 ? 0 : start + 2 * std::numbers::pi * i / n;
      const double off = n == 1 ? 0 : r * 0.45;
      p.drawPath(starPath(c + QPointF(off * std::cos(ang), off * std::sin(ang)), sr, sr * 0.45));
    }
  } else if (tabLock) {
    padlock(p, face.center() + QPointF(0, icon * 0.1), icon * 0.8, QColor(0x8A, 0x94, 0xA6));
  } else if (locked) {
    padlock(p, left, icon * 0.8, QColor(0x8A, 0x94, 0xA6));
  } else if (a.art == "button.prev") {
    chevron(p, QPointF(face.x() + 18, face.center().y()), icon * 0.5, false, kIndigo);
  } else if (a.art == "button.next") {
    chevron(p, QPointF(face.right() - 18, face.center().y()), icon * 0.5, true, kIndigo);
  }
}

// The shadow must come before the white body, which hides the part of it under the card. A painter
// that adds details calls this first and draws on top.
void card(QPainter& p, const QRectF& r, double radius, bool band) {
  softShadow(p, r, radius, 12, 90, {0, 6});
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(r, radius, radius);
  if (band) {
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.save();
    // The clip gives the 8 px band the card's round upper corners; a plain rectangle would stick
    // out there. The save and restore around it keep the clip from cutting what is drawn later.
    p.setClipPath(clip);
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, kIndigo);
    g.setColorAt(1, kTeal);
    p.fillRect(QRectF(r.x(), r.y(), r.width(), 8), g);
    p.restore();
  }
}

void dialog(QPainter& p, const ArtSpec& a) {
  card(p, QRectF(0, 0, a.w, a.h), 26, true);
}

void pauseCard(QPainter& p, const ArtSpec& a) {
  card(p, QRectF(0, 0, a.w, a.h), 26, true);
  // A pause mark straddling the top edge, out of the way of the buttons inside.
  const QPointF c(a.w / 2, 0);
  // The disc is centred on the card's top edge, so 28 px and half of its 4 px border, 30 in all,
  // rise above the control. artMargin gives this key 36 instead of a card's 20 for that.
  const double r = 28;
  softShadow(p, QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), r, 4, 60);
  p.setPen(QPen(Qt::white, 4));
  QLinearGradient g(c - QPointF(r, r), c + QPointF(r, r));
  g.setColorAt(0, kIndigo);
  g.setColorAt(1, kTeal);
  p.setBrush(g);
  p.drawEllipse(c, r, r);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(c.x() - 10, c.y() - 11, 7, 22), 2, 2);
  p.drawRoundedRect(QRectF(c.x() + 3, c.y() - 11, 7, 22), 2, 2);
}

// As a full-screen cover: dims the board and holds a card for the help texts and buttons.
void helpWindow(QPainter& p, const ArtSpec& a) {
  QRectF r(0, 0, a.w, a.h);
  if (a.kind == ui::Kind::Cover) {
    p.fillRect(r, QColor(14, 18, 32, 150));
    // The card is placed by fractions of the cover, so texts laid over it have to follow the same
    // ones. On a cover of 480 by 800 it spans x from 24 to 456 and y from 110 to 700. Its shadow
    // then stays within the cover, and artMargin can return 0 for this case.
    r = QRectF(a.w * 0.05, a.h * 0.1375, a.w * 0.9, a.h * 0.7375);
  }
  card(p, r, 26, true);
}

void statusBar(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  p.fillRect(r, vertical(r, QColor(0x33, 0x42, 0x78), QColor(0x1F, 0x2A, 0x4F)));
  p.fillRect(QRectF(0, 0, a.w, a.h * 0.45), QColor(255, 255, 255, 14));
  QLinearGradient g(0, 0, a.w, 0);
  g.setColorAt(0, kIndigo);
  g.setColorAt(1, kTeal);
  p.fillRect(QRectF(0, a.h - 3, a.w, 3), g);
}

void badge(QPainter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  // The circle takes the shorter side and is centred, so a control that is not square still gets a
  // round badge.
  const QRectF r((a.w - d) / 2, (a.h - d) / 2, d, d);
  softShadow(p, r, d / 2, 3, 70, {0, 2});
  p.setPen(QPen(Qt::white, 3));
  QRadialGradient g(r.center() - QPointF(d * 0.15, d * 0.2), d * 0.7);
  g.setColorAt(0, QColor(0xFF, 0x6B, 0x60));
  g.setColorAt(1, QColor(0xE5, 0x25, 0x2A));
  p.setBrush(g);
  p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
}

// A friend-list row: a card with an accent by the row's state (1 asked, 2 friends, 3 asked by
// the other player).
void friendRow(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  card(p, r, 18, false);
  // States other than 1 and 3 take the teal of state 2, so an unset state looks like that one.
  const QColor accent = a.state == 1 ? kGold : a.state == 3 ? kCoral : kTeal;
  QPainterPath clip;
  clip.addRoundedRect(r, 18, 18);
  p.save();
  // The 7 px accent strip is clipped to the card's outline, or its square corners would show
  // beyond the rounded ones.
  p.setClipPath(clip);
  p.fillRect(QRectF(0, 0, 7, a.h), accent);
  p.restore();
}

// One news item's background. The rows stack without gaps into one sheet, so only the top of
// the first and the bottom of the last would show round corners: the edges stay straight, and a
// thin accent runs down the left side.
void newsRow(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  p.fillRect(r, QColor(255, 255, 255, 238));
  p.fillRect(QRectF(0, 0, 5, a.h), withAlpha(kIndigo, 190));
  p.fillRect(QRectF(a.w - 1, 0, 1, a.h), withAlpha(kMuted, 160));
}

// The line under a news item's text: brightest at the left, fading out to the right.
void newsSeparator(QPainter& p, const ArtSpec& a) {
  QLinearGradient g(0, 0, a.w, 0);
  g.setColorAt(0, withAlpha(kIndigo, 110));
  g.setColorAt(0.5, withAlpha(kTeal, 90));
  g.setColorAt(1, withAlpha(kTeal, 0));
  p.fillRect(QRectF(0, 0, a.w, a.h), g);
}

// A small pill behind a short label (a pending request).
void tag(QPainter& p, const ArtSpec& a) {
  const QRectF r(0.75, 0.75, a.w - 1.5, a.h - 1.5);
  p.setPen(QPen(withAlpha(kGold, 200), 1.5));
  p.setBrush(QColor(0xFF, 0xF4, 0xD6));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// The chosen one of a set of choices: a filled pill (with a tick where there is room), where its
// button would stand.
void choiceMark(QPainter& p, const ArtSpec& a) {
  // Leaving out the lip's 4 px makes the mark end at the height where an unpressed button's face
  // ends, so the row stays level when the chosen button is hidden and the mark takes its place.
  const QRectF r(0, 0, a.w, a.h - kLip);
  const double radius = std::min(r.height() * 0.32, 22.0);
  p.setPen(Qt::NoPen);
  QLinearGradient g(r.topLeft(), r.topRight());
  g.setColorAt(0, kTeal);
  g.setColorAt(1, kIndigo);
  p.setBrush(g);
  p.drawRoundedRect(r, radius, radius);
  if (a.w < 160) return;  // a narrow mark keeps its room for the label
  // The tick is measured in units of a fifth of the height, at most 10 px. In a mark 54 high the
  // pill is 50, the unit is 10, and the tick runs from x = 16 down by 7 and then up to x = 36. A
  // label has to begin to the right of that.
  const double u = std::min(r.height() * 0.2, 10.0);
  const QPointF o(r.x() + u * 1.6, r.center().y());
  p.setPen(QPen(Qt::white, std::max(2.0, u * 0.45), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QPointF tick[] = {o + QPointF(0, 0), o + QPointF(u * 0.7, u * 0.7),
                          o + QPointF(u * 2, -u * 0.8)};
  p.drawPolyline(tick, 3);
}

// The track behind a row of tabs: the chosen tab's mark and the other tabs sit in it.
void tabBar(QPainter& p, const ArtSpec& a) {
  const QRectF r(0.75, 0.75, a.w - 1.5, a.h - 1.5);
  const double radius = std::min(r.height() * 0.36, 24.0);
  p.setPen(QPen(withAlpha(kIndigo, 45), 1.5));
  p.setBrush(QColor(0xE4, 0xE9, 0xF6, 200));
  p.drawRoundedRect(r, radius, radius);
}

// A ranking row: a light band, every other one tinted so that the eye follows a line across.
void rankRow(QPainter& p, const ArtSpec& a) {
  // The band is smaller than its control by 12 px at the sides and 2 px above and below. Rows 50
  // high and stacked without gaps thus show bands of 46 with 4 px between them. The tint depends
  // on state 2 alone, so the alternation is up to the caller.
  const QRectF r(12, 2, a.w - 24, a.h - 4);
  p.setPen(QPen(QColor(0xDD, 0xE3, 0xEE), 1));
  p.setBrush(a.state == 2 ? QColor(0xEC, 0xF0, 0xFF, 235) : QColor(255, 255, 255, 240));
  p.drawRoundedRect(r, 12, 12);
}

// Gold, silver and bronze behind the first three places.
void rankMedal(QPainter& p, const ArtSpec& a) {
  static const std::array<std::pair<QColor, QColor>, 3> kMedals = {{
      {QColor(0xFF, 0xE0, 0x7A), QColor(0xF0, 0xA8, 0x1C)},
      {QColor(0xF2, 0xF4, 0xF8), QColor(0xAE, 0xB7, 0xC6)},
      {QColor(0xF6, 0xC9, 0x9E), QColor(0xC9, 0x7A, 0x3E)},
  }};
  // Places 1 to 3 become indexes 0 to 2. The clamp comes first, so a state of 0 gives gold and one
  // above 3 gives bronze instead of reading outside the table.
  const auto& [light, dark] = kMedals[std::clamp(a.state, 1, 3) - 1];
  const double d = std::min(a.w, a.h);
  const QPointF c(a.w / 2, a.h / 2);
  const double r = d / 2 - 1;
  QRadialGradient g(c - QPointF(r * 0.3, r * 0.35), r * 1.4);
  g.setColorAt(0, light);
  g.setColorAt(1, dark);
  p.setPen(QPen(dark.darker(115), 1.5));
  p.setBrush(g);
  p.drawEllipse(c, r, r);
}

void lamp(QPainter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  const QPointF c(a.w / 2, a.h / 2);
  const double r = d / 2 - 1;
  p.setPen(Qt::NoPen);
  // States of 2 and more are lit, lower ones dark. The glow is painted first so that the lamp
  // covers its middle, and it reaches 5 px past the lamp: with a side of 40 the radius is 19 and
  // the glow 24, which is 4 px outside the control and inside the 6 px of artMargin.
  if (a.state >= 2) {
    QRadialGradient glow(c, r + 5);
    glow.setColorAt(0.6, QColor(0xFF, 0xC5, 0x3D, 120));
    glow.setColorAt(1, QColor(0xFF, 0xC5, 0x3D, 0));
    p.setBrush(glow);
    p.drawEllipse(c, r + 5, r + 5);
    QRadialGradient g(c - QPointF(r * 0.3, r * 0.35), r * 1.3);
    g.setColorAt(0, QColor(0xFF, 0xFB, 0xD6));
    g.setColorAt(0.45, kGold);
    g.setColorAt(1, QColor(0xFF, 0x8F, 0x1C));
    p.setBrush(g);
    p.setPen(QPen(QColor(0xE0, 0x7A, 0x00), 1.5));
    p.drawEllipse(c, r, r);
  } else {
    QRadialGradient g(c - QPointF(r * 0.3, r * 0.35), r * 1.3);
    g.setColorAt(0, QColor(0x5A, 0x63, 0x7A));
    g.setColorAt(1, QColor(0x2C, 0x32, 0x42));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x1E, 0x23, 0x30), 1.5));
    p.drawEllipse(c, r, r);
  }
  // Highlight.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, a.state >= 2 ? 150 : 50));
  p.drawEllipse(QPointF(c.x() - r * 0.3, c.y() - r * 0.35), r * 0.28, r * 0.2);
}

void loader(QPainter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  const QPointF c(a.w / 2, a.h / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRoundedRect(QRectF(c.x() - d / 2, c.y() - d / 2, d, d), d * 0.22, d * 0.22);
  constexpr int kSpokes = 12;
  // The leading spoke moves on every 80 ms, so a full turn takes 12 * 80 = 960 ms. The picture
  // depends on the time alone and nothing is stored between frames.
  const int lead = int(a.timeMs / 80) % kSpokes;  // about one turn a second
  for (int i = 0; i < kSpokes; ++i) {
    // Counts how many steps ago a spoke was the leading one. Adding kSpokes avoids a negative
    // remainder: with the lead at 2, spoke 11 gives (2 - 11 + 12) % 12 = 3 and an alpha of 255 -
    // 54 = 201. The oldest, at 11, still has 57, so no spoke vanishes.
    const int age = (lead - i + kSpokes) % kSpokes;
    p.save();
    p.translate(c);
    p.rotate(i * 360.0 / kSpokes);
    QColor col = kIndigo;
    col.setAlpha(255 - age * 18);
    p.setBrush(col);
    // The spoke is drawn straight up from the centre, between 0.20 and 0.36 of the size. The
    // translation before the rotation makes it turn about the middle of the loader.
    p.drawRoundedRect(QRectF(-d * 0.035, -d * 0.36, d * 0.07, d * 0.16), d * 0.035, d * 0.035);
    p.restore();
  }
}

void field(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  p.setPen(QPen(withAlpha(kIndigo, 120), 1.5));
  p.setBrush(Qt::white);
  p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}

void tile(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  const double radius = std::min(16.0, std::min(a.w, a.h) * 0.25);
  p.setPen(QPen(QColor(0xD9, 0xE0, 0xEC), 1.2));
  p.setBrush(QColor(255, 255, 255, 215));
  p.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
}

// ---- logo ----

void mazeMark(QPainter& p, const QRectF& r) {
  softShadow(p, r, r.width() * 0.24, 8, 80, {0, 5});
  QLinearGradient g(r.topLeft(), r.bottomRight());
  g.setColorAt(0, kIndigo);
  g.setColorAt(1, kTeal);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawRoundedRect(r, r.width() * 0.24, r.width() * 0.24);
  // A small hand-drawn maze on a 5 x 5 lattice with an entrance and an exit.
  const double u = r.width() / 7;
  // A seventh of the width is one unit. One unit stays free on each side, which leaves 5 for the
  // lattice, so the segments below use coordinates from 0 to 5.
  const QPointF o = r.topLeft() + QPointF(u, u);
  QPen pen(Qt::white, u * 0.42, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  auto seg = [&](double x1, double y1, double x2, double y2) {
    p.drawLine(o + QPointF(x1 * u, y1 * u), o + QPointF(x2 * u, y2 * u));
  };
  // The left wall starts at 1 and the right wall stops at 4. The gaps are the entrance at the
  // upper left and the exit at the lower right, beside which the gold piece stands at (4.5, 4.5).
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
  p.setPen(Qt::NoPen);
  p.setBrush(kGold);
  p.drawEllipse(o + QPointF(4.5 * u, 4.5 * u), u * 0.36, u * 0.36);
}

void logo(QPainter& p, const ArtSpec& a) {
  // The mark is limited by both sides so that the words keep their room. For 300 by 100 it is 80
  // wide and spans x from 6 to 86; the words then run from 101 to 297.
  const double mark = std::min(a.h * 0.8, a.w * 0.4);
  const QRectF markRect(a.w * 0.02, (a.h - mark) / 2, mark, mark);
  mazeMark(p, markRect);
  const QRectF words(markRect.right() + a.w * 0.05, 0, a.w - markRect.right() - a.w * 0.06, a.h);
  // The large word follows the language and the small line shows it in the other script. This
  // choice is why artUsesLanguage names the logo.
  const QString big = a.ja ? QStringLiteral("迷路") : QStringLiteral("MAZE");
  const QString small = a.ja ? QStringLiteral("M A Z E") : QStringLiteral("迷 路");
  QFont bf = fitFont(big, a.h * 0.42, words.width(), QFont::Black);
  QLinearGradient fill(words.topLeft(), words.bottomLeft());
  fill.setColorAt(0, QColor(0x33, 0x3D, 0x8F));
  fill.setColorAt(1, kInk);
  const QRectF bigRect(words.x(), words.y() + a.h * 0.14, words.width(), a.h * 0.5);
  outlinedText(p, bigRect, big, bf, fill, Qt::white, a.h * 0.05);
  QFont sf = fitFont(small, a.h * 0.13, words.width(), QFont::Bold);
  p.setFont(sf);
  p.setPen(kIndigo);
  p.drawText(QRectF(words.x(), bigRect.bottom(), words.width(), a.h * 0.2), Qt::AlignCenter, small);
  // Accent line under the wordmark.
  p.setPen(Qt::NoPen);
  QLinearGradient acc(words.topLeft(), words.topRight());
  acc.setColorAt(0, kCoral);
  acc.setColorAt(1, kRose);
  p.setBrush(acc);
  const double lw = words.width() * 0.35;
  p.drawRoundedRect(QRectF(words.center().x() - lw / 2, bigRect.bottom() + a.h * 0.22, lw, 5), 2.5,
                    2.5);
}

// ---- board ----

int levelOf(const std::string& art) {
  // Reads the level from the last character of the key, so "playerMC2" gives 2. An empty key, or
  // an ending outside 0 to 3, gives 0, which keeps the result valid as an index into a table of
  // four.
  const char last = art.empty() ? '0' : art.back();
  return last >= '0' && last <= '3' ? last - '0' : 0;
}

// The dark edges are painted after the light ones and so win at the two corners they share, upper
// right and lower left.
void bevel(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark, double t) {
  p.fillRect(QRectF(r.x(), r.y(), r.width(), t), light);
  p.fillRect(QRectF(r.x(), r.y(), t, r.height()), light);
  p.fillRect(QRectF(r.x(), r.bottom() - t, r.width(), t), dark);
  p.fillRect(QRectF(r.right() - t, r.y(), t, r.height()), dark);
}

void wall(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  const double s = std::min(a.w, a.h);
  const double t = std::max(1.0, s / 10);
  // The material comes from the state, and any ending of the key is ignored. States below 1 become
  // brick and states above 5 become ice. Each material first fills the whole block with opaque
  // colour, which artOpaque relies on.
  switch (std::clamp(a.state, 1, 5)) {
    case 1: {  // brick
      p.fillRect(r, QColor(0xC8, 0x55, 0x3D));
      const QColor mortar(0xE8, 0xC9, 0xB0);
      if (s < 16) {  // small blocks: a plain brick face, or the board turns to noise
        bevel(p, r, QColor(0xDA, 0x6E, 0x55), QColor(0xA8, 0x42, 0x2E), t);
        break;
      }
      // The joints split the upper half into two bricks and leave the lower half whole. There is a
      // joint along the bottom but none along the top, so stacked blocks share one line instead of
      // showing two.
      p.fillRect(QRectF(0, a.h / 2 - t / 2, a.w, t), mortar);
      p.fillRect(QRectF(a.w * 0.5 - t / 2, 0, t, a.h / 2), mortar);
      p.fillRect(QRectF(0, a.h - t, a.w, t), mortar);
      p.fillRect(QRectF(a.w * 0.15, t, a.w * 0.25, t * 0.8), QColor(255, 255, 255, 50));
      p.fillRect(QRectF(a.w * 0.62, a.h / 2 + t, a.w * 0.25, t * 0.8), QColor(255, 255, 255, 50));
      break;
    }
    case 2: {  // hedge
      p.fillRect(r, QColor(0x3E, 0x9B, 0x4F));
      p.setPen(Qt::NoPen);
      const std::array<QPointF, 5> dark = {QPointF(0.25, 0.3), QPointF(0.7, 0.2), QPointF(0.5, 0.6),
                                           QPointF(0.2, 0.8), QPointF(0.8, 0.75)};
      p.setBrush(QColor(0x2C, 0x78, 0x3B));
      for (const QPointF& d : dark)
        p.drawEllipse(QPointF(d.x() * a.w, d.y() * a.h), s * 0.16, s * 0.16);
      p.setBrush(QColor(0x74, 0xCC, 0x73));
      p.drawEllipse(QPointF(0.4 * a.w, 0.25 * a.h), s * 0.11, s * 0.11);
      p.drawEllipse(QPointF(0.75 * a.w, 0.5 * a.h), s * 0.09, s * 0.09);
      p.drawEllipse(QPointF(0.3 * a.w, 0.6 * a.h), s * 0.08, s * 0.08);
      break;
    }
    case 3: {  // slate stone
      p.fillRect(r, QColor(0x5C, 0x6B, 0x84));
      bevel(p, r, QColor(0x8A, 0x99, 0xB2), QColor(0x3C, 0x47, 0x5A), t);
      p.fillRect(QRectF(a.w * 0.3, a.h * 0.35, a.w * 0.22, t), QColor(0x4A, 0x57, 0x6C));
      break;
    }
    case 4: {  // candy
      p.fillRect(r, vertical(r, QColor(0xC7, 0x6B, 0xF0), QColor(0x7B, 0x3F, 0xE4)));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 80));
      p.drawEllipse(QRectF(a.w * 0.15, a.h * 0.08, a.w * 0.5, a.h * 0.3));
      p.fillRect(QRectF(0, a.h - t, a.w, t), QColor(0x5A, 0x2B, 0xB0));
      break;
    }
    default: {  // ice
      p.fillRect(r, vertical(r, QColor(0x9A, 0xE1, 0xFA), QColor(0x3F, 0xA9, 0xE8)));
      p.setPen(QPen(QColor(255, 255, 255, 150), std::max(1.0, s / 9)));
      p.drawLine(QPointF(a.w * 0.2, a.h * 0.75), QPointF(a.w * 0.7, a.h * 0.2));
      p.setPen(QPen(QColor(255, 255, 255, 90), std::max(1.0, s / 14)));
      p.drawLine(QPointF(a.w * 0.45, a.h * 0.9), QPointF(a.w * 0.9, a.h * 0.45));
      p.fillRect(QRectF(0, a.h - t, a.w, t), QColor(0x2A, 0x86, 0xC4));
      break;
    }
  }
}

void floorBlock(QPainter& p, const ArtSpec& a) {
  static const std::array<QColor, 4> tint = {QColor(0xFF, 0xF8, 0xEC), QColor(0xEF, 0xFA, 0xF3),
                                             QColor(0xF3, 0xF0, 0xFF), QColor(0xEE, 0xF6, 0xFF)};
  const QRectF r(0, 0, a.w, a.h);
  p.fillRect(r, tint[levelOf(a.art)]);
  const double t = std::max(1.0, std::min(a.w, a.h) / 16);
  // Shading lies on the bottom and right edges alone. Where floor blocks touch, one thin line
  // shows between them.
  p.fillRect(QRectF(0, a.h - t, a.w, t), QColor(0, 0, 0, 12));
  p.fillRect(QRectF(a.w - t, 0, t, a.h), QColor(0, 0, 0, 12));
  if (a.state == 2) {  // the exit: the same star as the how-to page's goal
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    star(p, QPointF(a.w / 2, a.h / 2), std::min(a.w, a.h) * 0.46, true);
    p.restore();
  }
}

void piece(QPainter& p, const ArtSpec& a) {
  const rules::Level& level = rules::kLevels[static_cast<std::size_t>(levelOf(a.art))];
  // fromRgba keeps the alpha held in the level's colour value; the plain QColor constructor for
  // such a value would drop it.
  const QColor light = QColor::fromRgba(level.pieceLight), dark = QColor::fromRgba(level.pieceDark);
  const double s = std::min(a.w, a.h);
  const QPointF c(a.w / 2, a.h / 2);
  const double r = s * 0.44;
  p.save();
  // The origin moves to the centre before the turn, so all drawing below is relative to the middle
  // of the piece. States 1 to 4 turn it by 0, 90, 180 and 270 degrees clockwise: up, right, down,
  // left.
  p.translate(c);
  p.rotate((std::clamp(a.state, 1, 4) - 1) * 90.0);  // drawn facing up, turned to its facing
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawEllipse(QPointF(s * 0.04, s * 0.06), r, r);
  QRadialGradient g(QPointF(-r * 0.35, -r * 0.35), r * 1.6);
  g.setColorAt(0, light.lighter(115));
  g.setColorAt(0.6, light);
  g.setColorAt(1, dark);
  p.setBrush(g);
  p.setPen(QPen(dark.darker(130), std::max(0.8, s / 16)));
  p.drawEllipse(QPointF(0, 0), r, r);
  // The arrow head shows where the piece faces.
  QPainterPath arrow;
  arrow.moveTo(0, -r * 0.78);
  arrow.lineTo(r * 0.55, -r * 0.05);
  arrow.lineTo(r * 0.2, -r * 0.05);
  arrow.lineTo(r * 0.2, r * 0.5);
  arrow.lineTo(-r * 0.2, r * 0.5);
  arrow.lineTo(-r * 0.2, -r * 0.05);
  arrow.lineTo(-r * 0.55, -r * 0.05);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(arrow);
  p.restore();
}

void goalMsg(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  // The spec's text replaces the built-in word when there is one, so the text belongs to what
  // identifies this picture, as artUsesText says.
  const QString text = a.text.isEmpty() ? QStringLiteral("GOAL!") : a.text;
  // The word is held to 86% of the width, which is less than the banner's 92%, so it keeps some
  // space at both ends.
  QFont f = fitFont(text, a.h * 0.62, a.w * 0.86, QFont::Black);
  QLinearGradient g(0, a.h * 0.2, 0, a.h * 0.8);
  g.setColorAt(0, QColor(0xFF, 0xD8, 0x4D));
  g.setColorAt(1, kRose);
  // A soft banner behind keeps the word readable over any wall colour.
  p.setPen(Qt::NoPen);
  const QRectF banner = r.adjusted(a.w * 0.04, a.h * 0.12, -a.w * 0.04, -a.h * 0.12);
  softShadow(p, banner, a.h * 0.25, 8, 80, {0, 4});
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 240));
  p.drawRoundedRect(banner, a.h * 0.25, a.h * 0.25);
  outlinedText(p, r, text, f, g, QColor(0x6A, 0x1B, 0x3A), std::max(2.0, a.h * 0.05));
  const double sr = a.h * 0.1;
  star(p, QPointF(a.w * 0.08, a.h * 0.22), sr, true);
  star(p, QPointF(a.w * 0.93, a.h * 0.78), sr, true);
}

void countNumber(QPainter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h) * 0.92;
  const QPointF c(a.w / 2, a.h / 2);
  const QRectF circle(c.x() - d / 2, c.y() - d / 2, d, d);
  softShadow(p, circle, d / 2, 8, 70, {0, 5});
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(circle);
  // The state counts up while the number counts down: states 1, 2 and 3 show 3, 2 and 1. A later
  // state stays at 1.
  const int n = std::max(1, 4 - a.state);
  static const std::array<QColor, 3> ring = {kRose, kCoral, kTeal};  // 1, 2, 3
  const QColor rc = ring[std::clamp(n - 1, 0, 2)];
  p.setPen(QPen(withAlpha(rc, 60), d * 0.07));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(circle.adjusted(d * 0.08, d * 0.08, -d * 0.08, -d * 0.08));
  p.setPen(QPen(rc, d * 0.07, Qt::SolidLine, Qt::RoundCap));
  // The arc starts at the top, 90 degrees, and a negative span runs clockwise. Each count is worth
  // a third of the ring: 3 closes it, 2 covers 240 degrees and 1 covers 120.
  p.drawArc(circle.adjusted(d * 0.08, d * 0.08, -d * 0.08, -d * 0.08), 90 * 16, -n * 120 * 16);
  QFont f = uiFont(d * 0.52, QFont::Black);
  outlinedText(p, circle, QString::number(n), f, QBrush(rc), Qt::white, 1);
}

void levelPill(QPainter& p, const ArtSpec& a) {
  static const std::array<QColor, 4> colours = {QColor(0x2F, 0xB8, 0x6E), QColor(0x3D, 0x8B, 0xFF),
                                                QColor(0xFF, 0x8F, 0x1C), QColor(0xE0, 0x3E, 0x6B)};
  // The state counts levels from 1 here, while a level button's variant counts from 0. State 3 and
  // variant 2 therefore both mean the third level and show the same colour.
  const int i = std::clamp(a.state, 1, 4) - 1;
  const QRectF r(1, 1, a.w - 2, a.h - 2);
  const double radius = r.height() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(vertical(r, colours[i].lighter(118), colours[i]));
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(QColor(255, 255, 255, 50));
  p.drawRoundedRect(QRectF(r.x() + 4, r.y() + 2, r.width() - 8, r.height() * 0.42), radius * 0.7,
                    radius * 0.7);
  const rules::Level& level = rules::kLevels[static_cast<std::size_t>(i)];
  // A given text wins; otherwise the level's own name is used in the chosen language. Both the
  // text and the language therefore change this picture.
  const QString name =
      !a.text.isEmpty() ? a.text : QString::fromUtf8(a.ja ? level.ja : level.en).toUpper();
  // Level dots (one to four) only where the pill is wide enough to keep the name large.
  const double dot = std::min(r.height() * 0.12, 5.0);
  const bool dots = r.width() > r.height() * 4.2;
  const double dotsW = dots ? 4 * dot * 2.6 : 0;
  // The name gets what the dots and the round ends leave. In a pill of 200 by 40 a dot has a
  // radius of 4.8, the four take 49.9, the ends take 20, and 130.1 remain. fitFont then shrinks
  // the name to that width.
  const double textW = r.width() - dotsW - radius * 1.0;
  p.setFont(fitFont(name, r.height() * 0.46, textW, QFont::Bold));
  p.setPen(Qt::white);
  p.drawText(QRectF(r.x() + radius * 0.5, r.y(), textW, r.height()), Qt::AlignCenter, name);
  p.setPen(Qt::NoPen);
  for (int k = 0; dots && k < 4; ++k) {
    p.setBrush(k <= i ? QColor(Qt::white) : QColor(255, 255, 255, 80));
    p.drawEllipse(
        QPointF(r.right() - radius * 0.5 - dotsW + dot * 1.3 + k * dot * 2.6, r.center().y()), dot,
        dot);
  }
}

void marks(QPainter& p, const ArtSpec& a) {
  // A slot is as wide as a third of the control but no more than its height, and the three are
  // centred together. In 300 by 80 a slot is 80 and the stars stand at 70, 150 and 230.
  const double slot = std::min(a.w / 3, a.h);
  const double outer = slot * 0.44;
  const double x0 = (a.w - slot * 3) / 2 + slot / 2;
  for (int i = 0; i < 3; ++i) {
    // The middle star stands a little higher and larger, like a podium.
    const double lift = i == 1 ? slot * 0.06 : 0;
    // Stars light from the left: a state of 2 lights the left and middle ones, 0 lights none, and
    // 3 or more lights them all.
    star(p, QPointF(x0 + i * slot, a.h / 2 - lift), outer * (i == 1 ? 1.08 : 0.95), i < a.state);
  }
}

// An achievement of the game service's view: a gold medal once unlocked, with a check for
// reaching the goal (state 1) or a star for the best mark (state 2); a grey disc with a padlock
// while locked (0). One badge per achievement, so that none reads as a rating.
void achievementBadge(QPainter& p, const ArtSpec& a) {
  const double d = std::min(a.w, a.h);
  const QPointF c(a.w / 2, a.h / 2);
  const double r = d / 2 - 1;
  if (a.state <= 0) {
    p.setPen(QPen(QColor(0xC4, 0xCB, 0xD8), 1.5));
    p.setBrush(QColor(0xEE, 0xF1, 0xF6));
    p.drawEllipse(c, r, r);
    padlock(p, c + QPointF(0, r * 0.08), r * 0.9, QColor(0x9A, 0xA3, 0xB4));
    return;
  }
  QRadialGradient g(c - QPointF(r * 0.3, r * 0.35), r * 1.4);
  g.setColorAt(0, QColor(0xFF, 0xE0, 0x7A));
  g.setColorAt(1, QColor(0xF0, 0xA8, 0x1C));
  p.setPen(QPen(QColor(0xC9, 0x86, 0x10), 1.5));
  p.setBrush(g);
  p.drawEllipse(c, r, r);
  p.setPen(QPen(Qt::white, r * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (a.state == 1) {
    // drawPath also fills an open path as if it were closed, so without this the tick would become
    // a gold triangle or worse, in whatever brush was set last.
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(c + QPointF(-r * 0.42, r * 0.02));
    tick.lineTo(c + QPointF(-r * 0.1, r * 0.34));
    tick.lineTo(c + QPointF(r * 0.46, -r * 0.3));
    p.drawPath(tick);
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(starPath(c + QPointF(0, r * 0.04), r * 0.6, r * 0.27));
}

// ---- how-to illustrations: small scenes of the game drawn in the upper part of the page ----

void miniMaze(QPainter& p, const QRectF& r, const std::vector<const char*>& rows,
              const QColor& wallC) {
  // The maze is laid out as a square of as many columns as rows and centred in the rectangle, so
  // the strings should be as long as there are rows. Each is read up to its end mark; '#' is wall
  // and any other character is floor, so '.' is just a visible note in the source.
  const int n = int(rows.size());
  const double cell = std::min(r.width(), r.height()) / n;
  const QPointF o(r.center().x() - cell * n / 2, r.center().y() - cell * n / 2);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; rows[y][x]; ++x) {
      const QRectF c(o.x() + x * cell, o.y() + y * cell, cell, cell);
      p.fillRect(c, rows[y][x] == '#' ? wallC : QColor(0xFF, 0xF8, 0xEC));
    }
  }
}

// Repeats the cell size and origin of miniMaze, and the two must stay the same or markers would
// drift off their cells. `n` has to be the row count of the maze drawn. In a square of 180 with 9
// rows a cell is 20, so cell (0, 1) has its centre at (10, 30).
QPointF cellCentre(const QRectF& r, int n, int x, int y) {
  const double cell = std::min(r.width(), r.height()) / n;
  const QPointF o(r.center().x() - cell * n / 2, r.center().y() - cell * n / 2);
  return o + QPointF((x + 0.5) * cell, (y + 0.5) * cell);
}

void dot(QPainter& p, QPointF c, double r, const QColor& col) {
  p.setPen(QPen(col.darker(140), 1.2));
  p.setBrush(col);
  p.drawEllipse(c, r, r);
}

void arrowLine(QPainter& p, QPointF a, QPointF b, const QColor& col, double w) {
  p.setPen(QPen(col, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(a, b);
  const QPointF d = b - a;
  const double len = std::hypot(d.x(), d.y());
  // Points that coincide have no direction, and the division below would be by 0; a mere dot is
  // left then.
  if (len <= 0) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  // The head's strokes go back along the line and out to either side in step with the pen width:
  // for a width of 5, 15 px back and 11 px sideways.
  p.drawLine(b, b - u * w * 3 + n * w * 2.2);
  p.drawLine(b, b - u * w * 3 - n * w * 2.2);
}

void howtoPicture(QPainter& p, const QRectF& r, int page) {
  const QColor wallC(0x5C, 0x6B, 0x84);
  switch (page) {
    case 3: {  // the aim: from the entrance to the exit
      // An irregular maze with turns and dead ends: at a thumbnail's size its walls and paths
      // must read as a maze and never as a figure or a symbol.
      const std::vector<const char*> maze = {"#########", ".   #   #", "### # # #",
                                             "# #   # #", "# ##### #", "#     # #",
                                             "# # ### #", "# #      ", "#########"};
      // The entrance is the opening in the left wall on row 1 and the exit the one in the right
      // wall on the row before the last. The markers are placed by these positions, so a changed
      // maze must keep both open.
      const int n = int(maze.size());
      miniMaze(p, r, maze, wallC);
      dot(p, cellCentre(r, n, 0, 1), r.height() * 0.35 / n, kCoral);
      star(p, cellCentre(r, n, n - 1, n - 2), r.height() * 0.44 / n, true);
      break;
    }
    case 1: {  // swipe to move
      const QRectF track(r.x() + r.width() * 0.1, r.center().y() - r.height() * 0.12,
                         r.width() * 0.8, r.height() * 0.24);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0xFF, 0xF8, 0xEC));
      p.drawRoundedRect(track, 8, 8);
      // The real piece painter is reused, so the help always shows the piece as the board does.
      // Painters draw from their own (0, 0), hence the translation, and the state and size must be
      // filled in by hand.
      ArtSpec ps;
      ps.art = "playerMC0";
      ps.state = 2;  // facing right, the way of the swipe
      ps.w = ps.h = track.height() * 0.8;
      p.save();
      p.translate(track.x() + track.height() * 0.1, track.y() + track.height() * 0.1);
      piece(p, ps);
      p.restore();
      const QPointF from(track.x() + track.width() * 0.3, track.center().y());
      arrowLine(p, from, QPointF(track.right() - track.width() * 0.1, track.center().y()), kIndigo,
                5);
      // Where the finger touches down: a ring, as touch feedback shows it.
      p.setPen(QPen(withAlpha(kIndigo, 90), 3));
      p.setBrush(withAlpha(kIndigo, 40));
      p.drawEllipse(from, track.height() * 0.42, track.height() * 0.42);
      break;
    }
    case 2: {  // the piece slides until a wall or a side opening
      // The corridor on row 1 has its side opening below column 4, and that is where the arrow and
      // the star end. The solid rows at the bottom just fill the square of seven that miniMaze
      // expects.
      miniMaze(p, r, {"#######", "#     #", "#### ##", "#     #", "#######", "#######", "#######"},
               wallC);
      dot(p, cellCentre(r, 7, 1, 1), r.height() / 20, kCoral);
      arrowLine(p, cellCentre(r, 7, 1, 1) + QPointF(r.height() / 14, 0), cellCentre(r, 7, 4, 1),
                kIndigo, 3);
      star(p, cellCentre(r, 7, 4, 1), r.height() / 26, true);
      break;
    }
    case 4: {  // the stopwatch
      const QPointF c = r.center() + QPointF(0, r.height() * 0.04);
      const double rad = r.height() * 0.34;
      p.setPen(QPen(kInk, 5));
      p.setBrush(Qt::white);
      p.drawEllipse(c, rad, rad);
      p.setPen(QPen(kRose, 5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(c, c + QPointF(rad * 0.45, -rad * 0.55));
      p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
      for (int i = 0; i < 12; ++i) {
        const double ang = i * std::numbers::pi / 6;
        p.drawLine(c + QPointF(std::cos(ang), std::sin(ang)) * rad * 0.78,
                   c + QPointF(std::cos(ang), std::sin(ang)) * rad * 0.9);
      }
      p.setPen(Qt::NoPen);
      p.setBrush(kInk);
      p.drawRoundedRect(QRectF(c.x() - 9, c.y() - rad - 16, 18, 12), 4, 4);
      p.drawEllipse(c, 6, 6);
      break;
    }
    case 5: {  // the marks
      ArtSpec ms;
      ms.state = 3;
      ms.w = r.width() * 0.8;
      ms.h = r.height() * 0.45;
      p.save();
      p.translate(r.center().x() - ms.w / 2, r.center().y() - ms.h / 2);
      marks(p, ms);
      p.restore();
      break;
    }
    case 6: {  // the daily lamps
      // The lamp size is limited by the width as well as the height, so that five lamps with gaps
      // of 0.3 of their size fit side by side. The first three are lit and the others dark, to
      // show progress.
      const double d = std::min(r.width() / 11, r.height() * 0.3);
      for (int i = 0; i < 5; ++i) {
        ArtSpec ls;
        ls.state = i < 3 ? 2 : 1;
        ls.w = ls.h = d;
        p.save();
        p.translate(r.center().x() - 2.5 * d * 1.3 + i * d * 1.3, r.center().y() - d / 2);
        lamp(p, ls);
        p.restore();
      }
      break;
    }
    default: {  // ten lamps open the last level
      // Ten lamps at steps of 1.15 sizes need about 11.5 sizes, which is why a twelfth of the
      // width is the limit.
      const double d = std::min(r.width() / 12, r.height() * 0.2);
      for (int i = 0; i < 10; ++i) {
        ArtSpec ls;
        ls.state = 2;
        ls.w = ls.h = d;
        p.save();
        p.translate(r.center().x() - 5 * d * 1.15 + i * d * 1.15, r.y() + r.height() * 0.22);
        lamp(p, ls);
        p.restore();
      }
      const QPointF lc = r.center() + QPointF(0, r.height() * 0.2);
      const double s = r.height() * 0.34;
      p.setPen(Qt::NoPen);
      p.setBrush(kLevelColours[3]);
      p.drawEllipse(lc, s * 0.75, s * 0.75);
      // The padlock, opened.
      p.save();
      p.setPen(QPen(Qt::white, s * 0.12, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      // The shackle's centre lies 0.25 of `s` to the right of the body's, so one end hangs free
      // and the lock reads as open.
      p.drawArc(QRectF(lc.x() - s * 0.05, lc.y() - s * 0.62, s * 0.5, s * 0.6), 0, 180 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRoundedRect(QRectF(lc.x() - s * 0.36, lc.y() - s * 0.2, s * 0.62, s * 0.5), s * 0.08,
                        s * 0.08);
      p.restore();
      break;
    }
  }
}

// Shared by the page painter and artTextLayout, so that the text area always starts below the
// picture, even when these fractions change.
QRectF howtoPictureRect(const ArtSpec& a) {
  return {a.w * 0.08, a.h * 0.06, a.w * 0.84, a.h * 0.52};
}

void howtoPage(QPainter& p, const ArtSpec& a) {
  const QRectF r(0, 0, a.w, a.h);
  card(p, r, 24, true);
  const QRectF pic = howtoPictureRect(a);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xF1, 0xF4, 0xFA));
  p.drawRoundedRect(pic, 18, 18);
  // The clamp keeps the state within the seven pages, and page 7 is the default case of
  // howtoPicture. The inset of 12 keeps the drawing off the rounded grey panel's edge.
  howtoPicture(p, pic.adjusted(12, 12, -12, -12), std::clamp(a.state, 1, 7));
  if (!a.text.isEmpty()) {
    // The text is drawn from the same layout that artTextLayout gives to outside callers, so both
    // agree on the box, font and wrapping.
    const ArtText t = artTextLayout(a);
    p.setFont(t.font);
    p.setPen(kInk);
    p.drawText(t.box, t.flags, a.text);
  }
}

}  // namespace

// The families are tried in order, so a machine without the Japanese fonts still finds a Latin
// one. The size is rounded and kept at 1 or more, because Qt rejects a pixel size of 0. Without
// hinting, widths grow nearly in step with the size, which suits the single scaling step of
// fitFont.
QFont uiFont(double pixelSize, int weight) {
  QFont f(QStringLiteral("Noto Sans CJK JP"));
  f.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                 QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  f.setWeight(QFont::Weight(weight));
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

ArtText artTextLayout(const ArtSpec& a) {
  // Other keys get an empty layout, so a caller can tell that the art places no wrapped text of
  // its own.
  if (a.art != "howtoPage") return {};
  const QRectF pic = howtoPictureRect(a);
  // On a page 500 high the picture ends at 290 and the text box runs from 304 to 490. The font is
  // a 22nd of the height, held between 14 px, reached at 308, and 22 px, reached at 484.
  return {QRectF(a.w * 0.08, pic.bottom() + 14, a.w * 0.84, a.h - pic.bottom() - 24),
          uiFont(std::clamp(a.h / 22, 14.0, 22.0)),
          Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap};
}

// The loader is the one painter here that reads timeMs. A picture left out of this list should not
// depend on the time.
bool artAnimated(const std::string& art) {
  return art == "loader";
}

// These are the keys whose painters read the spec's text. The list, like the two after it for the
// variant and the language, must match what the painters read, or two different pictures would be
// taken for the same one.
bool artUsesText(const std::string& art) {
  return art == "levelMC" || art == "howtoPage" || art == "goalMsg";
}

bool artUsesVariant(const std::string& art) {
  return art == "button.level";
}

bool artUsesLanguage(const std::string& art) {
  return art == "logo" || art == "levelMC";
}

bool artOpaque(const std::string& art) {
  // A key may stand here if its painter covers the full rectangle with colours of full alpha. News
  // rows and covers fill theirs too, but with translucent colours, so they are left out.
  return art.rfind("bg.", 0) == 0 || art.rfind("wallMC", 0) == 0 || art.rfind("spaceMC", 0) == 0 ||
         art == "statusBar";
}

double artMargin(const ArtSpec& a) {
  const std::string& k = a.art;
  // The test on the kind mirrors helpWindow: as a cover its card lies well inside, otherwise the
  // card fills the control and its shadow falls outside.
  if (k == "helpWindow") return a.kind == ui::Kind::Cover ? 0 : 20;
  if (k == "dialog" || k == "howtoPage" || k == "card" || k == "friendRow") return 20;
  if (k == "rankRow") return 2;
  if (k == "menuMC") return 36;
  if (k == "logo") return 14;
  if (k == "countMC" || k == "goalMsg") return 14;
  // A button's shadow spreads by 5 and is moved down by 3, so it reaches exactly these 8 px below.
  if (a.kind == ui::Kind::Button || k.rfind("button", 0) == 0) return 8;
  if (k == "badge" || k == "lamp") return 6;
  // Unknown container keys end as a card in drawArt and need the room for a card's shadow. The
  // named keys above must be tested first to keep their own values.
  if (a.kind == ui::Kind::Container && !k.empty()) return 20;
  return 0;
}

bool hasArt(const std::string& art, ui::Kind kind) {
  // drawArt paints these kinds whatever their key is, so even an empty key has art.
  if (kind == ui::Kind::Button || kind == ui::Kind::TextInput || kind == ui::Kind::Cover)
    return true;
  if (art.empty() || art == "playCount") return false;
  // Text controls only decorate with their own keys; unknown ones show plain text.
  if (kind == ui::Kind::Text || kind == ui::Kind::HtmlText) return art == "heading";
  return true;
}

QRectF buttonFaceRect(double w, double h, bool pressed) {
  // The face is 4 px shorter than the control in both cases and moves down by 3 when pressed. For
  // a height of 60 it spans 0 to 56 and then 3 to 59. A label centred on this rectangle moves with
  // it.
  return pressed ? QRectF(0, kLip - 1, w, h - kLip) : QRectF(0, 0, w, h - kLip);
}

QColor buttonTextColor(const std::string& art, std::uint32_t controlColor) {
  // The exact colour 0xFF333333 is the one that gives way to the button's style: white on primary,
  // grey on locked, ink on the rest. Any other colour is used as it is, even on a locked button.
  if (art == "button.primary" && controlColor == 0xFF333333) return Qt::white;
  if (art == "button.locked" && controlColor == 0xFF333333) return QColor(0x8A, 0x94, 0xA6);
  if (controlColor == 0xFF333333) return kInk;
  return QColor::fromRgba(controlColor);
}

void drawArt(QPainter& p, const ArtSpec& a) {
  p.setRenderHint(QPainter::Antialiasing);
  const std::string& k = a.art;
  // The kind is tested before the key, so a button with an unknown key is still drawn as a button
  // and not as a tile.
  if (a.kind == ui::Kind::Button) return button(p, a);
  if (a.kind == ui::Kind::TextInput) return field(p, a);
  // Has to come before the test for covers, or a help window used as a cover would be dimmed
  // without its card.
  if (k == "helpWindow") return helpWindow(p, a);
  if (a.kind == ui::Kind::Cover || k == "cover") {
    p.fillRect(QRectF(0, 0, a.w, a.h), QColor(14, 18, 32, 150));
    return;
  }
  if (k == "bg.logo")
    return background(p, a, Qt::white, QColor(0xE4, 0xEC, 0xFF), QColor(0, 0, 0, 0), 0);
  if (k == "bg.title")
    return background(p, a, QColor(0xE6, 0xF0, 0xFF), QColor(0xFF, 0xF1, 0xE4),
                      withAlpha(kIndigo, 10), 40);
  if (k == "bg.game")
    return background(p, a, QColor(0xEE, 0xF2, 0xF8), QColor(0xD7, 0xE0, 0xEE),
                      withAlpha(kIndigo, 8), 32);
  if (k == "bg.select")
    return background(p, a, QColor(0xEC, 0xF3, 0xFF), QColor(0xFF, 0xEC, 0xE3),
                      withAlpha(kCoral, 12), 40);
  if (k == "bg.ranking")
    return background(p, a, QColor(0xEE, 0xF0, 0xFF), QColor(0xFF, 0xF3, 0xE2),
                      withAlpha(kGold, 18), 40);
  if (k == "bg.result")
    return background(p, a, QColor(0xFF, 0xF4, 0xE6), QColor(0xE8, 0xEE, 0xFF),
                      withAlpha(kGold, 22), 40);
  // Catches the remaining backgrounds by their prefix, so it must stay below the named ones, which
  // it would otherwise take over.
  if (k.rfind("bg.", 0) == 0)
    return background(p, a, QColor(0xF4, 0xF7, 0xFC), QColor(0xE0, 0xE8, 0xF5),
                      withAlpha(kIndigo, 6), 40);
  if (k == "heading") {
    // Draws just the short bar at the bottom centre, 72 by 6; the heading's words are not part of
    // this art.
    QLinearGradient g(a.w / 2 - 40, 0, a.w / 2 + 40, 0);
    g.setColorAt(0, kIndigo);
    g.setColorAt(1, kTeal);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(a.w / 2 - 36, a.h - 6, 72, 6), 3, 3);
    return;
  }
  if (k == "logo") return logo(p, a);
  if (k == "statusBar") return statusBar(p, a);
  if (k == "card") return card(p, QRectF(0, 0, a.w, a.h), 24, false);
  if (k == "dialog") return dialog(p, a);
  if (k == "menuMC") return pauseCard(p, a);
  if (k == "helpWindow") return helpWindow(p, a);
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
  // The board's keys are matched by prefix because they may end in a level digit, which levelOf
  // reads for the floor and the piece.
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
  if (a.kind == ui::Kind::Container) return card(p, QRectF(0, 0, a.w, a.h), 22, true);
  tile(p, a);
}

}  // namespace shell
