/*
 * Turns calendar dates into text and back and works out the daily play allowance from them.
 * Comparisons go through parseDayString(), so they work on numbers rather than characters, with 0
 * for what cannot be read. The allowance rule builds on isNextDay(), which in turn asks dayAfter()
 * for the one day that may follow.
 */
#include "storage/day_string.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <tuple>

namespace storage {
namespace {

// Only plain decimal digits are readable; anything else (empty, signs, letters, overflow) is 0.
int readPart(std::string_view part) {
  if (part.empty()) return 0;
  int value = 0;
  const char* end = part.data() + part.size();
  auto [ptr, ec] = std::from_chars(part.data(), end, value);
  // from_chars stops at the first character it cannot use and accepts a minus sign itself, so both
  // are checked here: "05" gives 5, "5a" and "-5" give 0.
  if (ec != std::errc() || ptr != end || part.front() == '-' || part.front() == '+') return 0;
  return value;
}

std::string twoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// The month must be 1 to 12, as it indexes the table; dayAfter() checks that first.
int daysInMonth(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return kLengths[month - 1];
}

}  // namespace

std::string dayString(int year, int month, int day) {
  return std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
}

std::string dayString(const platform::CalendarTime& t) {
  return dayString(t.year, t.month, t.day);
}

// "2015-03-05" gives 2015, 3, 5, and "2015-03" gives 2015, 3, 0. Text after a third dash is
// ignored.
DateParts parseDayString(std::string_view date) {
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    size_t dash = date.find('-');
    parts[i] = readPart(date.substr(0, dash));
    if (dash == std::string_view::npos) break;
    date.remove_prefix(dash + 1);
  }
  return {parts[0], parts[1], parts[2]};
}

bool checkDate(std::string_view a, std::string_view b) {
  DateParts x = parseDayString(a);
  DateParts y = parseDayString(b);
  return std::tie(x.year, x.month, x.day) <= std::tie(y.year, y.month, y.day);
}

std::string getNewDate(std::string_view date, int months) {
  const DateParts d = parseDayString(date);
  // In 64 bits no part can overflow, and the month is folded into the year in one step.
  const std::int64_t month0 = std::int64_t{d.month} + months + (d.day != 1 ? 1 : 0) - 1;
  // Rounds down for negative months too, which plain division would not. "2015-11-20" plus 2 has
  // month0 13, so one year over and "2016-02-01"; a month0 of -1 gives one year back and month 12.
  const std::int64_t yearsOver = month0 >= 0 ? month0 / 12 : -((11 - month0) / 12);
  const std::int64_t year = std::int64_t{d.year} + yearsOver;
  const std::int64_t month = month0 - yearsOver * 12 + 1;
  return std::to_string(year) + "-" + twoDigits(static_cast<int>(month)) + "-01";
}

bool isLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::optional<DateParts> dayAfter(DateParts d) {
  if (d.month < 1 || d.month > 12) {
    if (d.day == std::numeric_limits<int>::max()) return std::nullopt;
    ++d.day;
    return d;
  }
  // 2015-02-28 fails this test (28 days) and goes on to March 1, while 2016-02-28 becomes the
  // 29th. A day past the month's end also rolls over to the next 1st.
  if (d.day < daysInMonth(d.year, d.month)) {
    // Also a day of 0 or below: only the day moves.
    ++d.day;
    return d;
  }
  d.day = 1;
  if (d.month < 12) {
    ++d.month;
    return d;
  }
  if (d.year == std::numeric_limits<int>::max()) return std::nullopt;
  d.month = 1;
  ++d.year;
  return d;
}

bool isNextDay(std::string_view last, std::string_view today) {
  const std::optional<DateParts> next = dayAfter(parseDayString(last));
  // An unreadable last day reads as 0-0-0, whose next day 0-0-1 matches no real date.
  return next && *next == parseDayString(today);
}

// The allowance grows by one for a visit on the following day and falls back to the floor after a
// gap, or when the last date is later than today. Without friends, a next-day visit turns 3 into 6
// (raised to 5, then one more), 7 into 8, and leaves 10 at 10.
int checkMaxPlayCount(std::string_view lastStartedDate, std::string_view today, int maxPlayCount,
                      int confirmedFriends) {
  // Compared as text, so an allowance already worked out today is returned as it is, even below
  // the floor.
  if (lastStartedDate == today) return maxPlayCount;
  const int floor = confirmedFriends > 0 ? kPlayCountFloorWithFriend : kPlayCountFloor;
  if (isNextDay(lastStartedDate, today)) {
    // Capped before the step, so that no stored count can overflow it.
    return std::min(std::max(maxPlayCount, floor), kPlayCountMax - 1) + 1;
  }
  return floor;
}

bool isFourthLevelOpen(int lockLevel, int maxPlayCount) {
  return lockLevel > 0 || maxPlayCount >= kPlayCountMax;
}

std::string timeOfDay(int hour, int minute, int second) {
  return twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second);
}

std::string timeOfDay(const platform::CalendarTime& t) {
  return timeOfDay(t.hour, t.minute, t.second);
}

std::string newsDayText(const platform::CalendarTime& t) {
  return dayString(t) + " " + timeOfDay(t);
}

}  // namespace storage
