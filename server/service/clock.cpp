/*
 * Reads the system clock and turns Unix moments into local calendar dates and ranking period keys.
 * periodKey and localMinute reduce milliseconds to seconds, ask a Zone for the civil time, and go
 * on from its fields. ProcessZone answers from the C library's TZ state, which useProcessZone
 * sets, while FixedOffsetZone does its own arithmetic through civilFromDays. A generation counter
 * joins the first two, so that results kept per thread go stale when the zone changes.
 */
#include "service/clock.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace maze::service {

std::int64_t SystemClock::nowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

std::atomic<std::uint64_t> zoneGeneration{0};  // moves on with each change of the zone

}  // namespace

CivilTime ProcessZone::local(std::int64_t unixSeconds) const {
  // glibc parses the zone's rule text again on every call for times after its last listed
  // change, and nearly every request asks about the current second.
  struct Last {
    // All ones cannot match a counter that starts at 0, so a thread's first call converts even
    // when it asks about second 0.
    std::uint64_t generation = ~std::uint64_t(0);
    std::int64_t seconds = 0;
    CivilTime civil;
  };
  thread_local Last last;
  // Read before the conversion: if the zone changes in between, the result is stored under the old
  // number and the next call converts again.
  const std::uint64_t generation = zoneGeneration.load(std::memory_order_acquire);
  if (last.generation == generation && last.seconds == unixSeconds) return last.civil;
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  last = {generation,
          unixSeconds,
          {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec}};
  return last.civil;
}

bool useProcessZone(const std::string& name) {
  // glibc falls back to UTC silently for an unknown zone, so look the file up first.
  if (name.empty() || name.find("..") != std::string::npos || name.front() == '/') return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file("/usr/share/zoneinfo/" + name, ec)) return false;
  setenv("TZ", name.c_str(), 1);
  tzset();
  // Moved on only after tzset, so a thread that sees the new number no longer uses a result kept
  // from the old zone.
  zoneGeneration.fetch_add(1, std::memory_order_release);
  return true;
}

CivilTime FixedOffsetZone::local(std::int64_t unixSeconds) const {
  std::int64_t t = unixSeconds + offset_;
  // Rounds down, as plain division would put moments before 1970 on the wrong day: t = -1 gives
  // day -1 and secs 86399, which is 23:59:59.
  std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  std::int64_t secs = t - days * 86400;
  CivilTime c = civilFromDays(days);
  c.hour = int(secs / 3600);
  c.minute = int(secs / 60 % 60);
  c.second = int(secs % 60);
  return c;
}

// Howard Hinnant's algorithms for the civil calendar.
std::int64_t daysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 gives day 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilTime civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. The last day of an era, doe 146096, gives
  // 145999 / 365 = 399 and so stays within the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  CivilTime c;
  c.year = int(y + (m <= 2));
  c.month = int(m);
  c.day = int(d);
  return c;
}

int weekdayFromMonday(std::int64_t days) {
  // 1970-01-01 was a Thursday (3 counted from Monday).
  std::int64_t w = (days + 3) % 7;
  return int(w < 0 ? w + 7 : w);
}

std::int64_t periodKey(const Zone& zone, rules::RankPeriod kind, std::int64_t unixMs) {
  if (kind == rules::RankPeriod::past) return 0;
  // Rounds down too, so -1 ms falls in second -1 and not in second 0.
  std::int64_t secs = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  CivilTime c = zone.local(secs);
  std::int64_t day = daysFromCivil(c.year, c.month, c.day);
  if (kind == rules::RankPeriod::daily) return day;
  // All seven days of a week share their Monday's key: day 0, a Thursday, gives 0 - 3 = -3, which
  // is 1969-12-29.
  return day - weekdayFromMonday(day);
}

std::string localMinute(const Zone& zone, std::int64_t unixMs) {
  std::int64_t secs = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  CivilTime c = zone.local(secs);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute);
  return buf;
}

}  // namespace maze::service
