/*
 * Splits a form body at each '&' and unescapes names and values only after the split, so that an
 * escaped '&' or '=' stays data. Fields keep their order and duplicates; the first bad pair
 * returns false, with the earlier ones left in the output.
 */
#include "http/form.h"

#include "service/text.h"

namespace maze::http {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unescape(std::string_view in, std::string& out) {
  out.clear();
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // "%4" has size 2, so 0 + 2 >= 2 refuses it; "%41" passes and gives 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= in.size()) return false;
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  // Checked once joined, as one character's bytes may be escaped apart (%C3%A9).
  return service::validUtf8(out);
}

}  // namespace

bool decodeForm(std::string_view body, service::Form& out) {
  out.fields.clear();
  while (!body.empty()) {
    std::size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    std::string name, value;
    if (!unescape(pair.substr(0, eq), name)) return false;
    if (eq != std::string_view::npos && !unescape(pair.substr(eq + 1), value)) return false;
    out.fields.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

}  // namespace maze::http
