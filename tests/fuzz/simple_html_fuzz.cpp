// A news comment's markup on any input: what is kept reads the same when simplified again, holds
// only the simple elements and their few attributes, and links only to web addresses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/simple_html.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool oneOf(std::string_view v, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (w == v) return true;
  return false;
}

// Every tag of `out`, read here without the simplifier's own helpers.
void checkTags(const std::string& out) {
  for (std::size_t i = out.find('<'); i != std::string::npos; i = out.find('<', i + 1)) {
    std::size_t j = i + 1;
    if (j < out.size() && out[j] == '/') ++j;
    const std::size_t nameStart = j;
    while (j < out.size() && out[j] >= 'a' && out[j] <= 'z') ++j;
    const std::string_view name(out.data() + nameStart, j - nameStart);
    check(
        oneOf(name, {"b", "i", "u", "s", "br", "p", "div", "ul", "ol", "li", "font", "span", "a"}));
    // Attributes: name="value", the value without quotes or angle brackets.
    while (j < out.size() && out[j] == ' ') {
      const std::size_t eq = out.find("=\"", j);
      check(eq != std::string::npos);
      const std::string_view attr(out.data() + j + 1, eq - j - 1);
      check(oneOf(attr, {"href", "color", "size", "align", "style"}));
      const std::size_t close = out.find('"', eq + 2);
      check(close != std::string::npos);
      const std::string value = out.substr(eq + 2, close - eq - 2);
      check(value.find('<') == std::string::npos && value.find('>') == std::string::npos);
      if (attr == "href") {
        check(name == "a");
        std::string decoded = value;
        for (std::size_t k = decoded.find("&amp;"); k != std::string::npos;
             k = decoded.find("&amp;", k + 1))
          decoded.replace(k, 5, "&");
        check(ui::isWebLink(decoded));
      }
      if (attr == "style") check(value.find('(') == std::string::npos);
      j = close + 1;
    }
    check(j < out.size() && out[j] == '>');
  }
  // A '>' outside a tag is always written as "&gt;".
  bool inTag = false;
  for (char c : out) {
    if (c == '<')
      inTag = true;
    else if (c == '>') {
      check(inTag);
      inTag = false;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = ui::simpleHtml(in);
  checkTags(out);
  check(ui::simpleHtml(out) == out);
  return 0;
}
