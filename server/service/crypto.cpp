/*
 * Wraps the kernel's random source, OpenSSL's digest and key derivation, and a lowercase hex
 * codec. randomBelow draws through randomBytes, and both report failure as false, so a caller has
 * to check the result before using the output. The functions share no state.
 */
#include "service/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>

namespace maze::service {

bool randomBytes(unsigned char* out, std::size_t n) {
  while (n > 0) {
    ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      // A signal that interrupts the call is no failure. A short read is none either: the loop
      // moves on by what it got and asks for the rest.
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool randomBelow(std::uint64_t bound, std::uint64_t& out) {
  if (bound == 0) return false;
  // Reject the top partial block of 2^64 so that every value is equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  // The limit is a multiple of bound. For bound 10 it is UINT64_MAX - 5, so the six values from
  // there up are drawn again. At least half of the range is accepted for any bound, which keeps
  // the expected number of rounds below two.
  for (;;) {
    std::uint64_t v;
    if (!randomBytes(reinterpret_cast<unsigned char*>(&v), sizeof v)) return false;
    if (v < limit) {
      out = v % bound;
      return true;
    }
  }
}

store::Hash sha256(std::string_view data) {
  store::Hash h{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), h.data(), &len, EVP_sha256(), nullptr);
  return h;
}

std::vector<unsigned char> pbkdf2(std::string_view password, std::string_view salt, int iterations,
                                  std::size_t n) {
  std::vector<unsigned char> out(n);
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(n),
                    out.data());
  return out;
}

bool sameBytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
  // Both buffers must hold n bytes; callers compare lengths themselves.
  return CRYPTO_memcmp(a, b, n) == 0;
}

std::string toHex(const unsigned char* p, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    // High half first: 0xAF becomes "af".
    s.push_back(kDigits[p[i] >> 4]);
    s.push_back(kDigits[p[i] & 15]);
  }
  return s;
}

bool fromHex(std::string_view hex, std::vector<unsigned char>& out) {
  if (hex.size() % 2) return false;
  auto nibble = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    // Bytes decoded before the bad digit stay in out ("12zz" leaves 0x12), so out counts only when
    // the result is true.
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace maze::service
