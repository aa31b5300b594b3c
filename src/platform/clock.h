#pragma once

#include <cstdint>

namespace platform {

// Local calendar time as the device's clock reads it.
struct CalendarTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The core never reads a clock of its own: the platform supplies both clocks.
class Clock {
 public:
  virtual ~Clock() = default;
  // Forward-only milliseconds since an arbitrary start.
  virtual std::int64_t monotonicMs() const = 0;
  virtual CalendarTime localTime() const = 0;
};

}  // namespace platform
