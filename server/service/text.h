// Text checks for values that arrive from clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace maze::service {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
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
