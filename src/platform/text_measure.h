#pragma once

#include <string>

namespace platform {

// Wrapped HTML text as the shell lays it out and draws it: the same document setup for both, so
// a measured height is the drawn height. Nothing an HTML text names (images, stylesheets) is
// ever loaded. Lengths are stage units.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Height of `html` wrapped to `width` at the given font size, with `lineSpacing` more between
  // lines.
  virtual double htmlHeight(const std::string& html, double width, double fontSize,
                            double lineSpacing = 0) const = 0;
  // The link under (x, y), measured from the text's top left, in the same layout; "" when the
  // point is on no link.
  virtual std::string anchorAt(const std::string& html, double width, double fontSize,
                               double lineSpacing, double x, double y) const = 0;
};

}  // namespace platform
