#pragma once

namespace rules {

// A ranking's period. The values are the service's stored kinds; the client's period tabs and
// `rankTerm` number them from 1 (1 today, 2 this week, 3 all time).
enum class RankPeriod : int { daily = 0, weekly = 1, past = 2 };

// The period of a client term; anything but 1 or 2 is all time.
constexpr RankPeriod periodOfTerm(int term) {
  return term == 1 ? RankPeriod::daily : term == 2 ? RankPeriod::weekly : RankPeriod::past;
}
// The period's path segment in the service's list requests.
constexpr const char* periodName(RankPeriod p) {
  return p == RankPeriod::daily ? "daily" : p == RankPeriod::weekly ? "weekly" : "past";
}

}  // namespace rules
