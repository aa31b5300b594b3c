#pragma once

#include <cstdint>

#include "platform/random.h"

namespace platform {

// xoshiro256** with a 53-bit mantissa draw. Final and defined inline so that code templated on
// the engine type (the maze generator's hot loop) calls next() without a virtual dispatch.
class FastRandom final : public Random {
 public:
  // Seeded from std::random_device: a new sequence on every run.
  FastRandom();
  // Fixed sequence for tests and benchmarks.
  explicit FastRandom(std::uint64_t seed);

  double next() override { return static_cast<double>(nextU64() >> 11) * 0x1.0p-53; }

  std::uint64_t nextU64() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  void seed(std::uint64_t seed);

  std::uint64_t s_[4]{};
};

}  // namespace platform
