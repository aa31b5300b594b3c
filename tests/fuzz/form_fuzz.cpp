// The form decoder on any body: it never fails on its own account, and what it accepts is UTF-8
// that survives encoding and decoding again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/form.h"
#include "service/text.h"

namespace {

std::string encode(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  maze::service::Form form;
  if (!maze::http::decodeForm(body, form)) return 0;
  std::string again;
  for (const auto& [name, value] : form.fields) {
    if (!maze::service::validUtf8(name) || !maze::service::validUtf8(value)) std::abort();
    if (!again.empty()) again += '&';
    again += encode(name) + '=' + encode(value);
  }
  maze::service::Form second;
  if (!maze::http::decodeForm(again, second) || second.fields != form.fields) std::abort();
  return 0;
}
