// Quota refusals in a row per client address, so that a flood that opens a new connection for
// each request is slowed as one on a kept-alive connection is (http/server.cpp).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace maze::http {

// Keys are client addresses as the quotas count them (service::quotaAddress). Bounded: a shard
// full of addresses forgets the one refused longest ago. Sharded, and skipped while no address
// has a streak, so that the I/O threads seldom meet on a lock. Safe from any thread.
class RefusalStreaks {
 public:
  using Clock = std::chrono::steady_clock;
  // A streak left alone this long is forgotten.
  static constexpr auto kForget = std::chrono::seconds(60);

  // At most `capacity` addresses (rounded down to a multiple of the shards, at least one each).
  explicit RefusalStreaks(std::size_t capacity);

  // A quota refused a request of `key`'s.
  void refused(const std::string& key, Clock::time_point now);
  // Any other answer ends the address's streak.
  void answered(const std::string& key);
  // Refusals in a row of `key`'s; 0 for one not held or left alone for kForget.
  int streak(const std::string& key, Clock::time_point now);
  // Addresses held.
  std::size_t size() const { return size_.load(std::memory_order_relaxed); }

  static constexpr std::size_t kShards = 16;

 private:
  struct Entry {
    int streak;
    Clock::time_point last;
    std::list<std::string>::iterator age;  // its place in `order`
  };
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::string, Entry> map;
    std::list<std::string> order;  // refused longest ago first
  };
  Shard& shard(const std::string& key);

  const std::size_t perShard_;
  std::array<Shard, kShards> shards_;
  std::atomic<std::size_t> size_{0};
};

}  // namespace maze::http
