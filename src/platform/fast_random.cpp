#include "platform/fast_random.h"

#include <random>

namespace platform {

namespace {

// splitmix64 spreads one seed word over the whole state; it never yields an all-zero state
// for the four consecutive outputs, which xoshiro must avoid.
std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

FastRandom::FastRandom() {
  std::random_device device;
  const std::uint64_t high = device();
  seed((high << 32) ^ device());
}

FastRandom::FastRandom(std::uint64_t seedValue) {
  seed(seedValue);
}

void FastRandom::seed(std::uint64_t seedValue) {
  for (auto& word : s_) word = splitmix64(seedValue);
}

}  // namespace platform
