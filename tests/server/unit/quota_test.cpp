// Quotas counted in memory and shared through the database: two books on one store stand for
// two processes, flushed by hand.
#include <gtest/gtest.h>

#include "service/quota.h"
#include "store/open.h"
#include "support/test_db.h"

namespace maze::service {
namespace {

constexpr std::int64_t kMinute = 60 * 1000;

class QuotaTest : public ::testing::TestWithParam<std::string> {
 protected:
  QuotaTest() : db_(GetParam()) {
    store::StoreSpec spec;
    std::string error;
    if (store::parseStoreSpec(db_.spec(), spec)) store_ = store::openStore(spec, {}, error);
    if (!store_) throw std::runtime_error("cannot open the store: " + error);
  }

  // Hits of `key` until the first refusal (at most `most`); how many were allowed.
  static int hitUntilRefused(QuotaBook& b, const std::string& key, int limit, std::int64_t now,
                             int most = 1000) {
    int allowed = 0;
    while (allowed < most && b.hit(key, limit, kMinute, now)) ++allowed;
    return allowed;
  }

  // The key's hits in the database within the minute before `now`.
  std::int64_t stored(const std::string& key, std::int64_t now) {
    std::vector<store::HitSync> keys(1);
    keys[0].key = key;
    keys[0].windowMs = kMinute;
    int processes = 0;
    EXPECT_EQ(store_->syncHits(keys, "reader", now, 1, false, processes), store::Err::none);
    return keys[0].count;
  }

  maze::testing::TestDb db_;
  std::unique_ptr<store::Store> store_;
  std::int64_t now_ = 1'717'000'000'000;
};

TEST_P(QuotaTest, OneProcessCountsExactlyAndWritesOnlyWhatItAllowed) {
  QuotaBook b(*store_, "a");
  EXPECT_EQ(hitUntilRefused(b, "k", 10, now_), 10);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(b.hit("k", 10, kMinute, now_ + 1));
  EXPECT_TRUE(b.hit("other", 10, kMinute, now_ + 1));  // keys apart
  EXPECT_EQ(stored("k", now_ + 1), 0) << "nothing is written before a flush";
  ASSERT_EQ(b.flush(now_ + 2), store::Err::none);
  EXPECT_EQ(stored("k", now_ + 2), 10) << "the refusals wrote nothing";
  // The window moves: the first hits leave it.
  EXPECT_FALSE(b.hit("k", 10, kMinute, now_ + kMinute - 1));
  EXPECT_EQ(hitUntilRefused(b, "k", 10, now_ + kMinute), 10);
  // Keys are text of any kind, batched together.
  const std::string odd = "q \"a\\b\",{x} 日本";
  EXPECT_TRUE(b.hit(odd, 2, kMinute, now_));
  EXPECT_TRUE(b.hit(odd, 2, kMinute, now_));
  ASSERT_EQ(b.flush(now_ + 1), store::Err::none);
  EXPECT_EQ(stored(odd, now_ + 1), 2);
  EXPECT_EQ(stored("q", now_ + 1), 0);
  // A key may be written only from its n-th hit: below that it costs no write at all.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(b.hit("cold", 10, kMinute, now_, 4));
  ASSERT_EQ(b.flush(now_ + 1), store::Err::none);
  EXPECT_EQ(stored("cold", now_ + 1), 0);
  EXPECT_TRUE(b.hit("cold", 10, kMinute, now_ + 1, 4));
  ASSERT_EQ(b.flush(now_ + 2), store::Err::none);
  EXPECT_EQ(stored("cold", now_ + 2), 4);
}

// Two processes: each spends its share of the room, so the limit holds once, not twice; in the
// worst timing the count passes it by at most ⌈L/2⌉ (quota.h).
TEST_P(QuotaTest, TwoProcessesAllowTheLimitOnce) {
  QuotaBook a(*store_, "a"), b(*store_, "b");
  ASSERT_EQ(a.flush(now_, true), store::Err::none);
  ASSERT_EQ(b.flush(now_, true), store::Err::none);
  ASSERT_EQ(a.flush(now_, true), store::Err::none);
  ASSERT_EQ(a.processes(), 2);
  ASSERT_EQ(b.processes(), 2);
  constexpr int kLimit = 10;

  // Both at once, before either has flushed: half each.
  EXPECT_EQ(hitUntilRefused(a, "k", kLimit, now_), 5);
  EXPECT_EQ(hitUntilRefused(b, "k", kLimit, now_), 5);
  ASSERT_EQ(a.flush(now_ + 1), store::Err::none);
  ASSERT_EQ(b.flush(now_ + 1), store::Err::none);
  ASSERT_EQ(a.flush(now_ + 1), store::Err::none);
  EXPECT_EQ(hitUntilRefused(a, "k", kLimit, now_ + 2), 0);
  EXPECT_EQ(hitUntilRefused(b, "k", kLimit, now_ + 2), 0);
  EXPECT_EQ(stored("k", now_ + 2), kLimit);

  // The worst timing: a flushes while b's hits are still unwritten, and spends its share of a
  // room that b has taken already.
  EXPECT_EQ(hitUntilRefused(a, "w", kLimit, now_), 5);
  EXPECT_EQ(hitUntilRefused(b, "w", kLimit, now_), 5);
  ASSERT_EQ(a.flush(now_ + 1), store::Err::none);
  const int late = hitUntilRefused(a, "w", kLimit, now_ + 1);
  ASSERT_EQ(b.flush(now_ + 2), store::Err::none);
  ASSERT_EQ(a.flush(now_ + 2), store::Err::none);
  EXPECT_EQ(hitUntilRefused(a, "w", kLimit, now_ + 3) + hitUntilRefused(b, "w", kLimit, now_ + 3),
            0);
  EXPECT_LE(10 + late, kLimit + (kLimit + 1) / 2);

  // Traffic that reaches one process only still gets the whole limit, a share per flush.
  int allowed = 0;
  for (int round = 0; round < 20; ++round) {
    allowed += hitUntilRefused(a, "one", kLimit, now_ + round);
    ASSERT_EQ(a.flush(now_ + round), store::Err::none);
  }
  EXPECT_EQ(allowed, kLimit);
}

INSTANTIATE_TEST_SUITE_P(Stores, QuotaTest, ::testing::ValuesIn(maze::testing::storeKinds()),
                         maze::testing::StoreKindName());

}  // namespace
}  // namespace maze::service
