#pragma once

// The layout of an HTML text control (the subset ui::simpleHtml keeps: bold, italic, underline,
// strike-through, colour, font size, line breaks, paragraphs, lists and links), built on a front
// end's own text measurement. Every front end measures and draws a text with this one layout, so
// a measured height is the drawn height and a tap finds the link that is drawn under it. Nothing
// the text names is ever loaded. Lengths are stage units.

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/painter.h"

namespace art {

// The colour of a link's words.
inline constexpr ui::Color kLinkColor{0x5B, 0x6C, 0xFF, 255};

class HtmlLayout {
 public:
  struct Run {
    std::string text;  // UTF-8, drawn from x on its line's baseline
    ui::Font font;
    bool italic = false, underline = false, strike = false;
    bool hasColor = false;
    ui::Color color;   // when hasColor
    std::string href;  // a link's address, "" for none
    double x = 0, w = 0;
    double ascent = 0, descent = 0;
  };
  struct Line {
    double y = 0;         // top
    double height = 0;    // ascent + descent + the extra line spacing
    double baseline = 0;  // from y
    std::vector<Run> runs;
  };

  // `html` wrapped to `width` at `fontSize`, `lineSpacing` more under every line.
  static HtmlLayout build(std::string_view html, double width, double fontSize, double lineSpacing,
                          ui::TextMetrics& metrics);

  double height() const { return height_; }
  const std::vector<Line>& lines() const { return lines_; }
  // The link under (x, y) from the text's top left; "" when the point is on no link.
  std::string anchorAt(double x, double y) const;
  // Draws the text at the painter's origin in its current units; `color` is the text's own.
  void draw(ui::Painter& p, ui::Color color) const;

 private:
  std::vector<Line> lines_;
  double height_ = 0;
};

// Layouts by text and setup, the most recently used kept; each cache measures with one metrics.
class HtmlLayoutCache {
 public:
  explicit HtmlLayoutCache(std::size_t capacity = 128) : capacity_(capacity) {}
  const HtmlLayout& get(std::string_view html, double width, double fontSize, double lineSpacing,
                        ui::TextMetrics& metrics);
  std::size_t size() const { return order_.size(); }
  void clear() {
    byKey_.clear();
    order_.clear();
  }
  // Layouts built so far (hits excluded).
  std::size_t layouts() const { return layouts_; }

 private:
  struct Entry {
    std::string key;
    HtmlLayout layout;
  };
  std::size_t capacity_;
  std::list<Entry> order_;  // most recent first
  std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
  std::size_t layouts_ = 0;
};

}  // namespace art
