#pragma once

#include <cstdint>
#include <string>

namespace rules {

// Text of a stopwatch reading: minutes, seconds, hundredths, two digits each; a negative
// reading shows as 0.
struct TimeDigits {
  std::string m, s, ms;
};
TimeDigits timeDigits(std::int64_t t);

// "01'23\"45": minutes, seconds and hundredths of a time in milliseconds.
std::string timeText(std::int64_t ms);

}  // namespace rules
