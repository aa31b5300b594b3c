// Text checks for values that arrive from clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maze::service {

// Length (1..4) of the well-formed UTF-8 sequence at p, with its code point in cp; 0 when the
// bytes are not one: overlong forms, surrogates and anything above U+10FFFF are refused.
int utf8Sequence(const unsigned char* p, const unsigned char* end, std::uint32_t& cp);
// Well-formed UTF-8 throughout.
bool validUtf8(std::string_view s);
// Number of code points of valid UTF-8.
std::size_t codePoints(std::string_view s);
// The first `n` code points of valid UTF-8.
std::string_view firstCodePoints(std::string_view s, std::size_t n);
// Drops ASCII white space and the ideographic space (U+3000) at both ends.
std::string_view trim(std::string_view s);
// C0 controls, DEL and C1 controls (U+0080..U+009F).
bool hasControl(std::string_view s);
// Plain decimal: optional '-', 1 to 18 digits, nothing else.
bool parseDecimal(std::string_view s, std::int64_t& out);

}  // namespace maze::service
