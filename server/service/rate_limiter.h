// Sliding-window hit counter kept in this process's memory, for a quota checked on a hot path
// (plays), where a database write per request would cost more than the request itself. With
// several processes each counts its own hits, so the quota is per process.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace maze::service {

class RateLimiter {
 public:
  // At most `limit` hits per key in any `windowMs`; a limit of 0 or less allows everything.
  RateLimiter(int limit, std::int64_t windowMs) : limit_(limit), windowMs_(windowMs) {}

  // Records a hit at `nowMs` and answers true, or answers false and records nothing. Check
  // and record happen under one lock, so racing callers cannot pass the limit together.
  bool hit(std::int64_t key, std::int64_t nowMs);

 private:
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> hits;  // ascending, never empty
    std::size_t sweepAt = 4096;
  };
  int limit_;
  std::int64_t windowMs_;
  std::array<Shard, 16> shards_;
};

}  // namespace maze::service
