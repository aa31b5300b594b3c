#include "http/refusal_streaks.h"

#include <gtest/gtest.h>

#include <string>

namespace maze::http {
namespace {

using Clock = RefusalStreaks::Clock;

TEST(RefusalStreaks, CountsUntilAnAnswerOrAMinuteAlone) {
  RefusalStreaks s(4096);
  const auto t = Clock::now();
  for (int i = 0; i < 3; ++i) s.refused("a", t);
  EXPECT_EQ(s.streak("a", t), 3);
  EXPECT_EQ(s.streak("b", t), 0);
  s.answered("b");  // none to end
  EXPECT_EQ(s.streak("a", t), 3);
  s.answered("a");
  EXPECT_EQ(s.streak("a", t), 0);
  EXPECT_EQ(s.size(), 0u);

  s.refused("a", t);
  s.refused("a", t + std::chrono::seconds(30));
  EXPECT_EQ(s.streak("a", t + std::chrono::seconds(89)), 2) << "a minute from the last refusal";
  const auto later =
      t + std::chrono::seconds(30) + RefusalStreaks::kForget + std::chrono::seconds(1);
  EXPECT_EQ(s.streak("a", later), 0);
  s.refused("a", later);
  EXPECT_EQ(s.streak("a", later), 1) << "a forgotten streak starts again";
}

// Many addresses refused once each cannot grow the table past its capacity, nor push out an
// address that keeps being refused; one refused long ago is forgotten.
TEST(RefusalStreaks, HoldsItsCapacityForgettingTheAddressRefusedLongestAgo) {
  constexpr std::size_t kCapacity = 4 * RefusalStreaks::kShards;
  RefusalStreaks s(kCapacity);
  const auto t = Clock::now();
  s.refused("old", t);
  for (int i = 0; i < 2000; ++i) {
    s.refused("flood", t);
    s.refused("198.51.100." + std::to_string(i), t);
    ASSERT_LE(s.size(), kCapacity);
  }
  EXPECT_EQ(s.streak("flood", t), 2000);
  EXPECT_EQ(s.streak("old", t), 0);
  EXPECT_EQ(s.size(), kCapacity);
}

}  // namespace
}  // namespace maze::http
