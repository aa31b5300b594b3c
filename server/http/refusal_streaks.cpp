/*
 * Counts refusals in a row per key, in shards picked by hash, each a map and a list changed
 * together under the shard's mutex. An entry holds its iterator into the list, so a key moves to
 * the back or leaves without a search.
 */
#include "http/refusal_streaks.h"

#include <algorithm>
#include <functional>
#include <iterator>

namespace maze::http {

RefusalStreaks::RefusalStreaks(std::size_t capacity)
    : perShard_(std::max<std::size_t>(1, capacity / kShards)) {}

RefusalStreaks::Shard& RefusalStreaks::shard(const std::string& key) {
  return shards_[std::hash<std::string>{}(key) % kShards];
}

void RefusalStreaks::refused(const std::string& key, Clock::time_point now) {
  Shard& sh = shard(key);
  std::lock_guard lock(sh.mu);
  auto it = sh.map.find(key);
  if (it == sh.map.end()) {
    // With a capacity of 100 a shard holds 100 / 16 = 6: its seventh key evicts one even if other
    // shards have room.
    if (sh.map.size() >= perShard_) {
      // The map goes first, as front() refers into the node that pop_front() frees.
      sh.map.erase(sh.order.front());
      sh.order.pop_front();
      size_.fetch_sub(1, std::memory_order_relaxed);
    }
    sh.order.push_back(key);
    it = sh.map.emplace(key, Entry{0, now, std::prev(sh.order.end())}).first;
    size_.fetch_add(1, std::memory_order_relaxed);
  } else {
    if (now - it->second.last > kForget) it->second.streak = 0;
    sh.order.splice(sh.order.end(), sh.order, it->second.age);
  }
  // Capped: a flood would otherwise run it past any int.
  it->second.streak = std::min(it->second.streak + 1, 1 << 24);
  it->second.last = now;
}

void RefusalStreaks::answered(const std::string& key) {
  if (size() == 0) return;
  Shard& sh = shard(key);
  std::lock_guard lock(sh.mu);
  auto it = sh.map.find(key);
  if (it == sh.map.end()) return;
  sh.order.erase(it->second.age);
  sh.map.erase(it);
  size_.fetch_sub(1, std::memory_order_relaxed);
}

int RefusalStreaks::streak(const std::string& key, Clock::time_point now) {
  if (size() == 0) return 0;
  Shard& sh = shard(key);
  std::lock_guard lock(sh.mu);
  auto it = sh.map.find(key);
  // An expired entry reads as 0 but stays held, and counted in size().
  if (it == sh.map.end() || now - it->second.last > kForget) return 0;
  return it->second.streak;
}

}  // namespace maze::http
