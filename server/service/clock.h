// Time sources of the service, injected so that tests can set the clock and the zone.
#pragma once

#include <cstdint>
#include <string>

#include "rules/ranking_period.h"

namespace maze::service {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t nowMs() const = 0;  // Unix time in milliseconds
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowMs() const override;
};

struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Local calendar time of the ranking periods.
class Zone {
 public:
  virtual ~Zone() = default;
  virtual CivilTime local(std::int64_t unixSeconds) const = 0;
};

// The zone of the process (TZ), set once at start-up by `useProcessZone` before any thread runs.
class ProcessZone final : public Zone {
 public:
  CivilTime local(std::int64_t unixSeconds) const override;
};
// Sets TZ for the process. False when the zone is not in the system's zone database.
bool useProcessZone(const std::string& name);

// A zone without daylight saving time at a fixed offset from UTC.
class FixedOffsetZone final : public Zone {
 public:
  explicit FixedOffsetZone(int offsetSeconds) : offset_(offsetSeconds) {}
  CivilTime local(std::int64_t unixSeconds) const override;

 private:
  int offset_;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(int y, int m, int d);
CivilTime civilFromDays(std::int64_t days);
// 0 Monday .. 6 Sunday.
int weekdayFromMonday(std::int64_t days);

// Period key of a moment for a period kind in `zone`: the local day, the local day of the
// week's Monday, 0 for all time.
std::int64_t periodKey(const Zone& zone, rules::RankPeriod kind, std::int64_t unixMs);
// "YYYY-MM-DD hh:mm" in `zone`.
std::string localMinute(const Zone& zone, std::int64_t unixMs);

}  // namespace maze::service
