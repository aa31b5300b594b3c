/*
 * Makes a colour lighter or darker by converting it to HSV, scaling the value channel and
 * converting back with the alpha untouched. lighter and darker share the two conversions, and each
 * hands a factor under 100 to the other as its reciprocal percentage. Factors of zero or less
 * leave the colour as it is.
 */
#include "ui/painter.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Shading works in 16-bit HSV channels with single-precision steps, so that a colour shaded
// here matches, to the bit, the same colour shaded by the desktop toolkit the shell draws with.
constexpr int kMax16 = 0xFFFF;

int round16(float v) {
  return v >= 0.0f ? int(v + 0.5f) : int(v - 0.5f);
}

bool fuzzyEqual(float a, float b) {
  return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}

struct Hsv16 {
  int h = kMax16;  // hundredths of a degree; kMax16 where there is no hue
  int s = 0, v = 0;
};

Hsv16 toHsv(const Color& c) {
  const float r = float(c.r16()) / float(kMax16);
  const float g = float(c.g16()) / float(kMax16);
  const float b = float(c.b16()) / float(kMax16);
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  const float delta = max - min;
  Hsv16 out;
  out.v = round16(max * kMax16);
  // Greys stop here with no hue and zero saturation, which also keeps black from dividing by a
  // zero max.
  if (std::fabs(delta) <= 0.00001f) return out;
  out.s = round16((delta / max) * kMax16);
  float hue = 0;
  if (fuzzyEqual(r, max))
    hue = (g - b) / delta;
  else if (fuzzyEqual(g, max))
    hue = 2.0f + (b - r) / delta;
  else
    hue = 4.0f + (r - g) / delta;
  hue *= 60.0f;
  if (hue < 0.0f) hue += 360.0f;
  out.h = round16(hue * 100.0f);
  return out;
}

Color fromHsv(const Hsv16& c, int alpha) {
  if (c.s == 0 || c.h == kMax16) {
    return Color::rgba64(c.v, c.v, c.v, alpha);
  }
  // Six sectors of 60 degrees. A hue just under 360 can round to 36000, which must wrap to red; as
  // sector 6 it would fall into the last case and come out blue.
  const float h = c.h == 36000 ? 0.0f : float(c.h) / 6000.0f;
  const float s = float(c.s) / float(kMax16);
  const float v = float(c.v) / float(kMax16);
  const int i = int(h);
  const float f = h - float(i);
  const float p = v * (1.0f - s);
  float r = 0, g = 0, b = 0;
  if (i & 1) {
    const float q = v * (1.0f - (s * f));
    switch (i) {
      case 1:
        r = q, g = v, b = p;
        break;
      case 3:
        r = p, g = q, b = v;
        break;
      default:
        r = v, g = p, b = q;
        break;
    }
  } else {
    const float t = v * (1.0f - (s * (1.0f - f)));
    switch (i) {
      case 0:
        r = v, g = t, b = p;
        break;
      case 2:
        r = p, g = v, b = t;
        break;
      default:
        r = t, g = p, b = v;
        break;
    }
  }
  return Color::rgba64(round16(r * kMax16), round16(g * kMax16), round16(b * kMax16), alpha);
}

}  // namespace

Color Color::lighter(int factor) const {
  if (factor <= 0) return *this;
  // 50 becomes darker(200). The new factor is at least 101, so the call never bounces back.
  if (factor < 100) return darker(10000 / factor);
  Hsv16 hsv = toHsv(*this);
  long v = long(factor) * hsv.v / 100;
  if (v > kMax16) {
    // Value past the top is taken out of saturation, washing towards white: v 60000 at 150 gives
    // 90000, so s loses 24465.
    hsv.s = std::max(0, int(hsv.s - (v - kMax16)));
    v = kMax16;
  }
  hsv.v = int(v);
  return fromHsv(hsv, a16());
}

Color Color::darker(int factor) const {
  if (factor <= 0) return *this;
  if (factor < 100) return lighter(10000 / factor);
  Hsv16 hsv = toHsv(*this);
  // Truncates: full value 65535 at 200 gives 32767.
  hsv.v = hsv.v * 100 / factor;
  return fromHsv(hsv, a16());
}

}  // namespace ui
