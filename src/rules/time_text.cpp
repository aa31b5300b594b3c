#include "rules/time_text.h"

#include <algorithm>

namespace rules {

TimeDigits timeDigits(std::int64_t t) {
  // A negative reading (a clock set back) would print characters that are not digits.
  t = std::max<std::int64_t>(t, 0);
  // The last two digits, with a leading zero.
  auto two = [](std::int64_t v) {
    const int n = static_cast<int>(v % 100);
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  };
  return {two((t % 3600000) / 60000), two((t % 60000) / 1000), two((t % 1000) / 10)};
}

std::string timeText(std::int64_t ms) {
  const TimeDigits d = timeDigits(ms);
  return d.m + "'" + d.s + "\"" + d.ms;
}

}  // namespace rules
