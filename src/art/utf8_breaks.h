#pragma once

// UTF-8 stepping and the line-break rule shared by the HTML layout and the front ends' plain-text
// wrapping, so an HTML text and a plain one break a Japanese line alike.

#include <cstddef>
#include <string_view>

namespace art {

// Bytes of the UTF-8 sequence a lead byte opens (a stray continuation byte counts as one).
inline std::size_t utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// The code point of the `len`-byte sequence at `i`; a sequence cut short by the end reads as far
// as it goes.
inline char32_t decodeAt(std::string_view s, std::size_t i, std::size_t len) {
  const auto u = static_cast<unsigned char>(s[i]);
  if (len == 1) return u;
  char32_t c = u & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return c;
}

// Scripts written without spaces: a line may break before and after any of their characters.
inline bool breaksAround(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
}

}  // namespace art
