// The friend-link rules that every store runs, over link rows held in memory: who may approve
// or remove what, and the rows that result.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "store/friend_rules.h"

namespace maze::store {

// Read as its name in a failure.
static void PrintTo(Err e, std::ostream* os) {
  // Indexed by the number of the value, so the names must keep the order of Err's enumerators, and
  // a new enumerator needs its name here or the lookup runs past the end.
  static const char* const kNames[] = {"none",   "notFound", "conflict", "full",
                                       "failed", "limited",  "busy"};
  *os << kNames[int(e)];
}

namespace {

constexpr std::int64_t kA = 1, kB = 2, kC = 3;

// Link rows as a store holds them, (holder, other) -> status, with a fault to inject per step.
struct MemoryLinks {
  std::map<std::pair<std::int64_t, std::int64_t>, int> rows;
  // Each step compares this with its own value, so one fault at a time is active. The setup
  // helpers write the rows directly and work whatever is set.
  enum class Fail { none, status, count, confirm, unlink } fail = Fail::none;

  // A pending request is two rows: 0 at the asker, 2 at the asked, who has yet to answer. A
  // confirmed link is 1 at both ends.
  void link(std::int64_t asker, std::int64_t asked, bool confirmed) {
    rows[{asker, asked}] = confirmed ? 1 : 0;
    rows[{asked, asker}] = confirmed ? 1 : 2;
  }
  // -1 means no row and -2 a failed read. The rules must tell them apart: the first ends as
  // notFound, the second as failed.
  int status(std::int64_t a, std::int64_t b) {
    if (fail == Fail::status) return -2;
    auto it = rows.find({a, b});
    return it == rows.end() ? -1 : it->second;
  }
  // Counts either the requests waiting for a's answer (status 2) or everything else, so a's own
  // unanswered requests (0) count together with its confirmed links. With rows 1, 0 and 2 the
  // result is 2 for waiting = false and 1 for true.
  std::int64_t count(std::int64_t a, bool waiting) {
    if (fail == Fail::count) return -1;
    std::int64_t n = 0;
    for (const auto& [key, st] : rows)
      if (key.first == a && (st == 2) == waiting) ++n;
    return n;
  }
  Err set(std::int64_t a, std::int64_t b, int st, std::int64_t) {
    rows[{a, b}] = st;
    return Err::none;
  }
  // Updates the rows that exist and inserts none, so a link with one end missing stays that way.
  Err confirm(std::int64_t a, std::int64_t b) {
    if (fail == Fail::confirm) return Err::failed;
    for (auto key : {std::pair{a, b}, std::pair{b, a}})
      if (auto it = rows.find(key); it != rows.end()) it->second = 1;
    return Err::none;
  }
  // Returns how many rows went, 0 to 2, or -1 on failure; 0 is how a missing link is noticed.
  std::int64_t unlink(std::int64_t a, std::int64_t b) {
    if (fail == Fail::unlink) return -1;
    return std::int64_t(rows.erase({a, b}) + rows.erase({b, a}));
  }
  int giveWay(std::int64_t, std::int64_t) { return 0; }
};

using Fail = MemoryLinks::Fail;

// The link between A and B before and after, as (A's status, B's status), -1 for no row.
struct Pair {
  int a = -1, b = -1;
  bool operator==(const Pair&) const = default;
};
void PrintTo(const Pair& p, std::ostream* os) {
  *os << "A " << p.a << ", B " << p.b;
}
// Reads through status(), so an injected status fault must be cleared first, or both ends come out
// as -2.
Pair pairOf(MemoryLinks& l) {
  return {l.status(kA, kB), l.status(kB, kA)};
}
// Writes each end on its own, which also allows lopsided pairs that link() cannot make, such as
// {1, -1}. A -1 leaves the row as it is and does not erase it.
void give(MemoryLinks& l, Pair p) {
  if (p.a >= 0) l.rows[{kA, kB}] = p.a;
  if (p.b >= 0) l.rows[{kB, kA}] = p.b;
}

TEST(FriendRules, ApproveTakesOnlyARequestTheOtherSentAndWithinTheApproversCap) {
  struct Case {
    const char* name;
    Pair before;
    int othersOfA;  // A's other confirmed links
    Fail fail;
    Err expected;
    Pair after;
  };
  const Case cases[] = {
      {"B asked A", {2, 0}, 0, Fail::none, Err::none, {1, 1}},
      {"B asked A, A one below the cap", {2, 0}, 2, Fail::none, Err::none, {1, 1}},
      {"no link", {-1, -1}, 0, Fail::none, Err::notFound, {-1, -1}},
      {"A asked B: its own request", {0, 2}, 0, Fail::none, Err::notFound, {0, 2}},
      {"already friends", {1, 1}, 0, Fail::none, Err::notFound, {1, 1}},
      {"A at the cap", {2, 0}, 3, Fail::none, Err::full, {2, 0}},
      {"the status cannot be read", {2, 0}, 0, Fail::status, Err::failed, {2, 0}},
      {"the count cannot be read", {2, 0}, 0, Fail::count, Err::failed, {2, 0}},
      {"the confirmation fails", {2, 0}, 0, Fail::confirm, Err::failed, {2, 0}},
  };
  // Two other links and this one make 3, which fits. With three others the approval would make 4,
  // so it is refused and the request stays {2, 0}.
  constexpr int kMaxLinks = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLinks links;
    give(links, c.before);
    for (int i = 0; i < c.othersOfA; ++i) links.link(kA, 100 + i, true);
    links.fail = c.fail;
    EXPECT_EQ(approveFriend(links, kA, kB, kMaxLinks), c.expected);
    // Cleared so that the rows can be read back; after a failed step they must be unchanged.
    links.fail = Fail::none;
    EXPECT_EQ(pairOf(links), c.after);
  }
}

TEST(FriendRules, RequestsWaitingForTheApproverDoNotCountAgainstItsCap) {
  MemoryLinks links;
  give(links, {2, 0});
  links.link(kC, kA, false);  // another request waiting for A
  // A holds two rows of status 2 and the cap is 1: counting them would give full, yet A's count of
  // other links is 0.
  EXPECT_EQ(approveFriend(links, kA, kB, 1), Err::none);
  EXPECT_EQ(pairOf(links), (Pair{1, 1}));
}

TEST(FriendRules, RemoveTakesBothEndsOfAnyLinkFromEitherEnd) {
  struct Case {
    const char* name;
    Pair before;
    std::int64_t by;
    Fail fail;
    Err expected;
    Pair after;
  };
  // In the case with one end left, B removes a link of which only A holds a row, so removal cannot
  // depend on the remover having a row of its own.
  const Case cases[] = {
      {"friends, removed by A", {1, 1}, kA, Fail::none, Err::none, {-1, -1}},
      {"friends, removed by B", {1, 1}, kB, Fail::none, Err::none, {-1, -1}},
      {"A cancels its request", {0, 2}, kA, Fail::none, Err::none, {-1, -1}},
      {"B refuses A's request", {0, 2}, kB, Fail::none, Err::none, {-1, -1}},
      {"only one end left", {1, -1}, kB, Fail::none, Err::none, {-1, -1}},
      {"no link", {-1, -1}, kA, Fail::none, Err::notFound, {-1, -1}},
      {"the removal fails", {1, 1}, kA, Fail::unlink, Err::failed, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLinks links;
    give(links, c.before);
    links.link(kA, kC, true);  // another link, which stays
    links.fail = c.fail;
    EXPECT_EQ(removeFriend(links, c.by, c.by == kA ? kB : kA), c.expected);
    EXPECT_EQ(pairOf(links), c.after);
    // A's link to C shares one end with the removed pair and must survive, so rows are matched by
    // both ids.
    EXPECT_EQ(links.status(kA, kC), 1);
  }
}

TEST(FriendRules, AskingBackConfirmsUnderTheSameCapAsApproving) {
  struct Case {
    int othersOfA;
    Err expected;
    Pair after;
  };
  // B has already asked A, so A's own request acts as an approval. Under a cap of 3, two other
  // links leave room; three do not, and B's request keeps waiting.
  for (const Case& c : {Case{2, Err::none, {1, 1}}, Case{3, Err::full, {2, 0}}}) {
    SCOPED_TRACE(c.othersOfA);
    MemoryLinks links;
    give(links, {2, 0});
    for (int i = 0; i < c.othersOfA; ++i) links.link(kA, 100 + i, true);
    // Starts at a value the call must overwrite, so becameFriends cannot be left over from the
    // setup.
    FriendAskOutcome out = FriendAskOutcome::asked;
    EXPECT_EQ(askFriend(links, kA, kB, 3, 10, 0, out), c.expected);
    EXPECT_EQ(pairOf(links), c.after);
    if (c.expected == Err::none) {
      EXPECT_EQ(out, FriendAskOutcome::becameFriends);
    }
  }
}

}  // namespace
}  // namespace maze::store
