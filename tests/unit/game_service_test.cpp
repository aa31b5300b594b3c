// The board value of a play and the achievements it unlocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/game_service.h"
#include "rules/levels.h"

namespace {

struct LeadCase {
  std::int64_t timeMs;
  std::int32_t value;
};

TEST(LeadScore, ScoreThenTheTimeLeftOfTheHour) {
  // clang-format off
  const LeadCase cases[] = {
      {0, 1003600000},
      {1, 1003599999},
      {59990, 1003540010},
      {3599999, 1000000001},
      {3600000, 1000000001},  // an hour or more counts as the last millisecond
      {86400000, 1000000001},
      {-5, 1003600000},
  };
  // clang-format on
  for (const LeadCase& c : cases)
    EXPECT_EQ(app::leadScoreFor(100, c.timeMs), c.value) << c.timeMs << " ms";
}

TEST(LeadScore, AFasterPlayRanksHigher) {
  EXPECT_GT(app::leadScoreFor(100, 59990), app::leadScoreFor(100, 60000));
}

TEST(LeadScore, AScoreTooLargeForTheBoardStaysAtTheTopInsteadOfWrapping) {
  EXPECT_EQ(app::leadScoreFor(1000, 0), INT32_MAX);
}

const std::vector<std::string> kTable = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};

struct AchieveCase {
  int level;
  std::int64_t timeMs;
  std::vector<std::string> unlocked;
};

// The mark comes from the result's own rule and the level table, as in a play.
TEST(Achievements, TheLevelsOneAndWithTheBestMarkItsSecond) {
  // clang-format off
  const AchieveCase cases[] = {
      {2, 59990, {"a2", "a6"}},
      {2, 60000, {"a2"}},
      {2, 90000, {"a2"}},
      {0, 29999, {"a0", "a4"}},
      {0, 30000, {"a0"}},
      {1, 44999, {"a1", "a5"}},
      {3, 74999, {"a3", "a7"}},
      {3, 3599999, {"a3"}},
  };
  // clang-format on
  for (const AchieveCase& c : cases) {
    const auto& ranks = rules::kLevels[static_cast<std::size_t>(c.level)].timeRanks;
    const int mark = rules::markFor(c.timeMs, ranks[0], ranks[1]);
    EXPECT_EQ(app::achievementsFor(kTable, c.level, mark), c.unlocked)
        << "level " << c.level << ", " << c.timeMs << " ms";
  }
}

TEST(Achievements, NothingForALevelOutsideTheTableOrAShortTable) {
  EXPECT_TRUE(app::achievementsFor(kTable, -1, 3).empty());
  EXPECT_TRUE(app::achievementsFor(kTable, 4, 3).empty());
  EXPECT_TRUE(app::achievementsFor({"a0", "a1", "a2", "a3"}, 0, 3).empty());
}

}  // namespace
