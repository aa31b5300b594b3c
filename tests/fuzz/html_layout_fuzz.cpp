// The HTML text layout on any input, raw and as the simplifier keeps it, over fixed metrics: the
// numbers it gives are finite, its lines stand one under the other and make up its height, and
// every link of a simplified text, also one found under a point, is a web address.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "art/html_layout.h"
#include "ui/simple_html.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Every byte half the size wide, ascent 0.8 and descent 0.2 of it.
class Metrics final : public ui::TextMetrics {
 public:
  double textWidth(std::string_view s, const ui::Font& f) override {
    return double(s.size()) * f.px / 2;
  }
  ui::FontMetrics fontMetrics(const ui::Font& f) override { return {f.px * 0.8, f.px * 0.2}; }
  ui::Rect textBounds(const ui::Rect& box, int, std::string_view, const ui::Font&) override {
    return box;
  }
};

void layOut(const std::string& html, double width, bool simplified) {
  Metrics m;
  const art::HtmlLayout l = art::HtmlLayout::build(html, width, 20, 4, m);
  check(std::isfinite(l.height()) && l.height() >= 0);
  double y = 0;
  for (const art::HtmlLayout::Line& line : l.lines()) {
    check(line.y >= y - 1e-9 && line.height > 0 && std::isfinite(line.height));
    y = line.y + line.height;
    for (const art::HtmlLayout::Run& r : line.runs) {
      check(std::isfinite(r.x) && std::isfinite(r.w) && r.w >= 0 && r.font.px > 0);
      if (simplified && !r.href.empty()) check(ui::isWebLink(r.href));
    }
  }
  check(std::abs(y - l.height()) < 1e-6);
  for (double py = 0; py < l.height(); py += 7)
    for (double px = 0; px < width; px += 13) {
      const std::string a = l.anchorAt(px, py);
      if (simplified && !a.empty()) check(ui::isWebLink(a));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char*>(data), size);
  layOut(raw, 200, false);
  layOut(ui::simpleHtml(raw), 37, true);
  return 0;
}
