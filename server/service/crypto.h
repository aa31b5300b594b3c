// Cryptographic helpers: the operating system's random source and SHA-256 / PBKDF2 from OpenSSL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace maze::service {

// Fills `out` from getrandom(); false only when the kernel refuses.
bool randomBytes(unsigned char* out, std::size_t n);
// A uniform number in [0, bound), without modulo bias. False when randomness failed.
bool randomBelow(std::uint64_t bound, std::uint64_t& out);

store::Hash sha256(std::string_view data);
// PBKDF2-HMAC-SHA256 of `password` with `salt`, `n` bytes.
std::vector<unsigned char> pbkdf2(std::string_view password, std::string_view salt, int iterations,
                                  std::size_t n);

// Equal bytes, in time that does not depend on where they differ.
bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t n);

std::string toHex(const unsigned char* p, std::size_t n);
// Lowercase hex only; false for anything else or an odd length.
bool fromHex(std::string_view hex, std::vector<unsigned char>& out);

}  // namespace maze::service
