#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

// Local calendar dates as text ("2015-03-05"), the date rules built on them and the daily
// allowance. Pure functions: the caller supplies today's date from the platform clock.
namespace storage {

// A date read from a DayString; a missing or unreadable part is 0.
struct DateParts {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const DateParts&, const DateParts&) = default;
};

// Text stored before the first news list arrives. The ';' is part of the stored default.
inline constexpr std::string_view kDefaultCheckNewsDay = "1970-01-01 00:00;00";

// Allowance floors and cap of the daily allowance.
inline constexpr int kPlayCountFloor = 5;
inline constexpr int kPlayCountFloorWithFriend = 7;
inline constexpr int kPlayCountMax = 10;

// "YYYY-MM-DD": year as its plain number, month and day two digits.
std::string dayString(int year, int month, int day);
// Today's DayString from a clock reading.
std::string dayString(const platform::CalendarTime& t);

// Reads year, month and day separated by '-'; a missing or unreadable part counts as 0.
DateParts parseDayString(std::string_view date);

// True when date a is on or before date b (year, month, day compared as integers).
bool checkDate(std::string_view a, std::string_view b);

// The first day of the month `months` later, or of the month after that when date is not a 1st.
std::string getNewDate(std::string_view date, int months);

// Leap year by the Gregorian rule.
bool isLeapYear(int year);

// The calendar day after d; a month outside 1..12 only advances the day (never a real date).
// nullopt when that day has a part beyond int, which no DayString reads as.
std::optional<DateParts> dayAfter(DateParts d);

// Whether today is exactly the day after last.
bool isNextDay(std::string_view last, std::string_view today);

// New daily allowance for a title visit on `today`, given the last processed day, the current
// allowance and how many friends are confirmed (status 1). Same day: unchanged.
int checkMaxPlayCount(std::string_view lastStartedDate, std::string_view today, int maxPlayCount,
                      int confirmedFriends);

// The fourth level is open once unlocked by friends or with a full allowance.
bool isFourthLevelOpen(int lockLevel, int maxPlayCount);

// "hh:mm:ss", each part two digits (hours 0..23).
std::string timeOfDay(int hour, int minute, int second);
std::string timeOfDay(const platform::CalendarTime& t);

// The text kept in checkNewsDay: "YYYY-MM-DD hh:mm:ss".
std::string newsDayText(const platform::CalendarTime& t);

}  // namespace storage
