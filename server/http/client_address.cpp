/*
 * Works out which address a connection or request really comes from. A configured list of proxy
 * networks decides whether forwarding headers are believed, and a separate parser reads the PROXY
 * line that may precede a connection's data. Networks are held and compared as IPv6, with IPv4
 * mapped into it, so one comparison serves both families.
 */
#include "http/client_address.h"

#include <algorithm>
#include <charconv>

namespace maze::http {
namespace {

namespace ip = boost::asio::ip;

ip::address_v6 asV6(const ip::address& a) {
  return a.is_v4() ? ip::make_address_v6(ip::v4_mapped, a.to_v4()) : a.to_v6();
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Use `out` only after true: a failed parse overwrites it as well.
bool parseAddress(std::string_view text, ip::address& out) {
  // "[v6]" as some proxies write it; a port after an IPv4 address is not an address.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  boost::system::error_code ec;
  out = ip::make_address(std::string(text), ec);
  return !ec;
}

// Compares whole bytes first, then the leading bits of the next one. An IPv4 /20 arrives as 116
// bits: 14 equal bytes, then mask 0xF0 on the fifteenth.
bool sameNet(const ip::address_v6& a, const ip::address_v6& base, int bits) {
  auto x = a.to_bytes(), y = base.to_bytes();
  int i = 0;
  for (; bits >= 8; bits -= 8, ++i)
    if (x[std::size_t(i)] != y[std::size_t(i)]) return false;
  // With 128 bits, i is now 16, past the end of the arrays.
  if (bits == 0) return true;
  const unsigned mask = (0xFFu << (8 - bits)) & 0xFFu;
  return (x[std::size_t(i)] & mask) == (y[std::size_t(i)] & mask);
}

}  // namespace

// Replaces the previous list. Blank entries are skipped, and an entry without a slash means that
// single address. On false, the entries before the bad one remain in nets_.
bool TrustedProxies::parse(std::string_view list, std::string& error) {
  nets_.clear();
  while (!list.empty()) {
    auto comma = list.find(',');
    std::string_view entry = trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (entry.empty()) continue;
    std::string_view addr = entry, prefix;
    if (auto slash = entry.find('/'); slash != std::string_view::npos) {
      addr = entry.substr(0, slash);
      prefix = entry.substr(slash + 1);
    }
    ip::address a;
    if (!parseAddress(addr, a)) {
      error = "not an address: " + std::string(entry);
      return false;
    }
    const int width = a.is_v4() ? 32 : 128;
    int bits = width;
    if (!prefix.empty()) {
      // The number must use up the whole prefix, so "8x" is refused.
      auto [end, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
      if (ec != std::errc() || end != prefix.data() + prefix.size() || bits < 0 || bits > width) {
        error = "not a prefix length: " + std::string(entry);
        return false;
      }
    }
    // The mapped form puts 96 fixed bits before an IPv4 address, so /8 becomes 104 and /0 becomes
    // 96, which still matches IPv4 only.
    nets_.push_back({asV6(a), a.is_v4() ? bits + 96 : bits});
  }
  return true;
}

bool TrustedProxies::trusts(const ip::address& a) const {
  const ip::address_v6 v6 = asV6(a);
  return std::any_of(nets_.begin(), nets_.end(),
                     [&](const Net& n) { return sameNet(v6, n.base, n.bits); });
}

std::string clientAddress(const ip::address& peer, std::string_view forwardedFor,
                          std::string_view realIp, const TrustedProxies& trusted) {
  auto plain = [](const ip::address& a) {
    // IPv4 clients of a dual-stack listener as themselves.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
      return ip::make_address_v4(ip::v4_mapped, a.to_v6()).to_string();
    return a.to_string();
  };
  // Headers from a peer outside the list are whatever the sender chose to write, so they are not
  // read.
  if (trusted.empty() || !trusted.trusts(peer)) return plain(peer);
  if (!trimmed(forwardedFor).empty()) {
    std::string_view rest = forwardedFor;
    // Walks from the right, where the nearest proxy appended its entry. In "a, b, c" with only c
    // trusted, the answer is b and a is never looked at.
    while (!rest.empty()) {
      auto comma = rest.rfind(',');
      std::string_view entry =
          trimmed(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
      ip::address a;
      // An unreadable or empty entry breaks the chain: the peer is returned, and realIp is not
      // tried.
      if (!parseAddress(entry, a)) return plain(peer);
      if (!trusted.trusts(a)) return plain(a);
      if (rest.empty()) return plain(a);  // proxies all the way: the first one
    }
  }
  ip::address a;
  if (!trimmed(realIp).empty() && parseAddress(trimmed(realIp), a)) return plain(a);
  return plain(peer);
}

// `length` is set once the line end is found, even if the line then proves invalid; `client` is
// set only when ProxyLine::client is returned.
ProxyLine parseProxyLine(std::string_view bytes, std::size_t& length, ip::address& client) {
  constexpr std::string_view kStart = "PROXY ";
  // Compares only the bytes that have arrived: "PRO" may still become a PROXY line, while "GET" is
  // refused at once.
  const std::size_t have = std::min(bytes.size(), kStart.size());
  if (bytes.substr(0, have) != kStart.substr(0, have)) return ProxyLine::invalid;
  const auto end = bytes.substr(0, kMaxProxyLine).find("\r\n");
  if (end == std::string_view::npos)
    return bytes.size() >= kMaxProxyLine ? ProxyLine::invalid : ProxyLine::incomplete;
  length = end + 2;
  std::vector<std::string_view> words;
  // Two spaces in a row yield an empty word, which fails the checks below.
  for (std::string_view rest = bytes.substr(kStart.size(), end - kStart.size()); !rest.empty();) {
    const auto space = rest.find(' ');
    words.push_back(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  // UNKNOWN is accepted whatever follows it on the line.
  if (!words.empty() && words[0] == "UNKNOWN") return ProxyLine::unknown;
  if (words.size() != 5 || (words[0] != "TCP4" && words[0] != "TCP6")) return ProxyLine::invalid;
  ip::address source, dest;
  // Both addresses must belong to the family that the first word names.
  if (!parseAddress(words[1], source) || !parseAddress(words[2], dest) ||
      source.is_v4() != (words[0] == "TCP4") || dest.is_v4() != source.is_v4())
    return ProxyLine::invalid;
  // Ports are checked but not kept: "0" and "65535" pass, "080" and "65536" do not.
  for (std::string_view port : {words[3], words[4]}) {
    unsigned value = 0;
    auto [at, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc() || at != port.data() + port.size() || value > 65535 ||
        (port.size() > 1 && port[0] == '0'))
      return ProxyLine::invalid;
  }
  client = source;
  return ProxyLine::client;
}

}  // namespace maze::http
