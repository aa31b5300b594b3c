#include "service/rate_limiter.h"

#include <algorithm>

namespace maze::service {

bool RateLimiter::hit(std::int64_t key, std::int64_t nowMs) {
  if (limit_ <= 0) return true;
  Shard& s = shards_[std::uint64_t(key) % shards_.size()];
  const std::int64_t windowStart = nowMs - windowMs_;
  std::lock_guard lock(s.mu);
  // Keys whose every hit has left the window are dropped whenever the map has doubled, which
  // bounds the memory by the keys active in one window at amortised constant cost.
  if (s.hits.size() >= s.sweepAt) {
    std::erase_if(s.hits, [&](const auto& kv) { return kv.second.back() <= windowStart; });
    s.sweepAt = std::max<std::size_t>(4096, 2 * s.hits.size());
  }
  auto& times = s.hits[key];
  times.erase(times.begin(), std::upper_bound(times.begin(), times.end(), windowStart));
  if (static_cast<int>(times.size()) >= limit_) return false;
  times.push_back(std::max(nowMs, times.empty() ? nowMs : times.back()));
  return true;
}

}  // namespace maze::service
