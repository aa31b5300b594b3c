#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "storage/day_string.h"

namespace storage {
namespace {

TEST(DayString, FormatsYearPlainAndMonthDayTwoDigits) {
  EXPECT_EQ(dayString(2015, 3, 5), "2015-03-05");
  EXPECT_EQ(dayString(2016, 12, 31), "2016-12-31");
  EXPECT_EQ(dayString(987, 1, 1), "987-01-01");
  EXPECT_EQ(dayString(platform::CalendarTime{2024, 2, 9, 23, 5, 7}), "2024-02-09");
}

TEST(DayString, ParsesMissingOrUnreadablePartsAsZero) {
  struct Case {
    const char* text;
    DateParts want;
  };
  const std::vector<Case> cases = {
      {"2015-03-05", {2015, 3, 5}}, {"2015-3-5", {2015, 3, 5}}, {"", {0, 0, 0}},
      {"2015", {2015, 0, 0}},       {"2015-07", {2015, 7, 0}},  {"2015-xx-05", {2015, 0, 5}},
      {"2015--05", {2015, 0, 5}},   {"20a5-01-02", {0, 1, 2}},  {"2015-01-02 10:00", {2015, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDayString(c.text), c.want) << '"' << c.text << '"';
}

TEST(DayString, CheckDateIsOnOrBefore) {
  struct Case {
    const char* a;
    const char* b;
    bool want;
  };
  const std::vector<Case> cases = {
      {"2016-01-01", "2016-01-01", true},
      {"2016-01-01", "2015-12-31", false},
      {"2015-12-31", "2016-01-01", true},
      {"2015-02-10", "2015-10-01", true},
      {"2015-10-01", "2015-02-10", false},
      {"2015-9-30", "2015-10-01", true},  // integers, not text
      {"", "2015-01-01", true},
  };
  for (const Case& c : cases) EXPECT_EQ(checkDate(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

TEST(DayString, GetNewDateGoesToTheFirstOfALaterMonth) {
  struct Case {
    const char* date;
    int months;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"2015-03-15", 1, "2015-05-01"},
      {"2015-03-01", 1, "2015-04-01"},
      {"2015-11-20", 1, "2016-01-01"},
      {"2015-06-01", 6, "2015-12-01"},
      {"2015-08-10", 6, "2016-03-01"},
      {"2015-12-01", 1, "2016-01-01"},
      {"2015-12-31", 6, "2016-07-01"},
      {"2015-07-01", 6, "2016-01-01"},
      // Stored parts at the edge of int: the month folds into the year, nothing overflows.
      {"2147483647-12-15", 1, "2147483648-02-01"},
      {"2015-2147483647-01", 6, "178958986-01-01"},
      {"2015-2147483647-02", 2147483647, "357915956-03-01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getNewDate(c.date, c.months), c.want) << c.date << " + " << c.months;
  }
}

TEST(DayString, ConsecutiveDays) {
  struct Case {
    const char* last;
    const char* today;
    bool want;
  };
  const std::vector<Case> cases = {
      {"2015-03-05", "2015-03-06", true},
      {"2015-01-31", "2015-02-01", true},
      {"2015-04-30", "2015-05-01", true},
      {"2015-04-30", "2015-04-31", false},
      {"2015-12-31", "2016-01-01", true},
      {"2015-02-28", "2015-03-01", true},
      {"2016-02-28", "2016-02-29", true},
      {"2016-02-28", "2016-03-01", false},
      {"2016-02-29", "2016-03-01", true},
      {"2000-02-28", "2000-02-29", true},
      {"2100-02-28", "2100-03-01", true},
      {"2100-02-28", "2100-02-29", false},
      {"2015-03-05", "2015-03-05", false},
      {"2015-03-05", "2015-03-04", false},  // clock moved back
      {"2015-03-05", "2015-03-07", false},
      {"", "2015-01-01", false},
      {"2015-3-5", "2015-03-06", true},
      // Parts at the edge of int step without overflow.
      {"2015-01-2147483647", "2015-02-01", true},  // past the month's end: the next month
      {"2015-12-2147483647", "2016-01-01", true},
      {"2015-13-2147483647", "2015-13-2147483647", false},  // no month: nothing after it
      {"2147483647-12-31", "0-01-01", false},               // the year after is beyond int
      {"2147483647-12-30", "2147483647-12-31", true},
      {"99999999999-01-01", "0-01-02", true},  // an unreadable year counts as 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNextDay(c.last, c.today), c.want) << c.last << " -> " << c.today;
  }
}

// Visits the title on each given day in turn, as the day start does, and records the allowance.
std::vector<int> allowances(const std::vector<std::string>& days, const std::vector<int>& friends) {
  std::string last;
  int max = kPlayCountFloor;
  std::vector<int> out;
  for (size_t i = 0; i < days.size(); ++i) {
    max = checkMaxPlayCount(last, days[i], max, friends[i]);
    last = days[i];
    out.push_back(max);
  }
  return out;
}

TEST(DailyAllowance, StreaksFloorsAndCap) {
  const std::vector<std::string> week = {"2015-12-29", "2015-12-30", "2015-12-31", "2016-01-01",
                                         "2016-01-02", "2016-01-03", "2016-01-04"};
  EXPECT_EQ(allowances(week, {0, 0, 0, 0, 0, 0, 0}), (std::vector<int>{5, 6, 7, 8, 9, 10, 10}));

  const std::vector<std::string> five(week.begin(), week.begin() + 5);
  EXPECT_EQ(allowances(five, {1, 1, 1, 1, 1}), (std::vector<int>{7, 8, 9, 10, 10}));
  // A friend confirmed mid-streak: 6 becomes the larger of 6 and 7, plus one.
  EXPECT_EQ(allowances({"2016-02-27", "2016-02-28", "2016-02-29"}, {0, 0, 1}),
            (std::vector<int>{5, 6, 8}));
  // Several confirmed friends still give the floor of 7.
  EXPECT_EQ(allowances({"2016-02-27"}, {3}), (std::vector<int>{7}));
}

TEST(DailyAllowance, BrokenStreakSameDayAndFirstRun) {
  // First run: nothing processed yet, so the streak counts as broken.
  EXPECT_EQ(checkMaxPlayCount("", "2015-06-01", 5, 0), 5);
  EXPECT_EQ(checkMaxPlayCount("", "2015-06-01", 5, 1), 7);
  // A missed day drops to the floor.
  EXPECT_EQ(checkMaxPlayCount("2015-06-01", "2015-06-03", 10, 0), 5);
  EXPECT_EQ(checkMaxPlayCount("2015-06-01", "2015-06-03", 10, 2), 7);
  // A clock moved back breaks the streak too.
  EXPECT_EQ(checkMaxPlayCount("2015-06-03", "2015-06-02", 9, 0), 5);
  // A second visit on the same day changes nothing.
  EXPECT_EQ(checkMaxPlayCount("2015-06-03", "2015-06-03", 8, 1), 8);
  // A leap day skipped is a gap.
  EXPECT_EQ(checkMaxPlayCount("2016-02-28", "2016-03-01", 8, 0), 5);
  // Whatever the count held, the next day's step stays within the cap.
  EXPECT_EQ(checkMaxPlayCount("2016-02-28", "2016-02-29", INT_MAX, 0), 10);
  EXPECT_EQ(checkMaxPlayCount("2016-02-28", "2016-02-29", INT_MIN, 1), 8);
}

TEST(DailyAllowance, FourthLevel) {
  EXPECT_FALSE(isFourthLevelOpen(0, 9));
  EXPECT_TRUE(isFourthLevelOpen(0, 10));
  EXPECT_TRUE(isFourthLevelOpen(1, 5));
}

TEST(TimeText, TimeOfDayAndNewsDay) {
  EXPECT_EQ(timeOfDay(0, 0, 0), "00:00:00");
  EXPECT_EQ(timeOfDay(9, 5, 7), "09:05:07");
  EXPECT_EQ(timeOfDay(23, 59, 59), "23:59:59");
  EXPECT_EQ(newsDayText(platform::CalendarTime{2016, 1, 2, 3, 4, 5}), "2016-01-02 03:04:05");
  EXPECT_EQ(kDefaultCheckNewsDay, "1970-01-01 00:00;00");
}

}  // namespace
}  // namespace storage
