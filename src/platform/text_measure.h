#pragma once

#include <string>

namespace platform {

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // Height in stage pixels of `html` wrapped to `width` at the given font size.
  virtual double htmlHeight(const std::string& html, double width, double fontSize) const = 0;
};

}  // namespace platform
