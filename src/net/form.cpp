/*
 * Writes and reads form-encoded text. Both encoders and the path variant share one escaping loop
 * and differ only in how a space is written, while decoding splits the body first and unescapes
 * each piece afterwards.
 */
#include "net/form.h"

namespace net {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

void escapeInto(std::string& out, std::string_view text, bool spaceAsPlus) {
  // The unsigned type matters: a UTF-8 byte such as 0xE3 must shift to 14 and index 'E', then '3',
  // giving "%E3". A negative char would index outside kHex.
  for (unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // A '%' needs two more characters, so at least three must remain.
      if (in.size() - i < 3) return std::nullopt;
      const int hi = hexValue(in[i + 1]);
      const int lo = hexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      // Skips the two digits; the loop's own increment skips the '%'.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string formEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeInto(out, text, true);
  return out;
}

std::string encodeForm(const Form& form) {
  std::string out;
  for (const FormField& f : form) {
    // Every written field leaves at least "=", so an empty first name still gets its separator.
    if (!out.empty()) out += '&';
    escapeInto(out, f.name, true);
    out += '=';
    escapeInto(out, f.value, true);
  }
  return out;
}

std::optional<Form> decodeForm(std::string_view body) {
  Form form;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    // Without the npos case, amp + 1 would wrap to 0 and the loop would never end.
    body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    // Splitting comes before unescaping, so "a%3Db=c" yields the name "a=b".
    auto name = unescape(pair.substr(0, eq));
    auto value = eq == std::string_view::npos ? std::optional<std::string>(std::string())
                                              : unescape(pair.substr(eq + 1));
    if (!name || !value) return std::nullopt;
    form.push_back({std::move(*name), std::move(*value)});
  }
  return form;
}

std::string pathSegment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escapeInto(out, text, false);
  return out;
}

}  // namespace net
