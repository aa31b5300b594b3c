// The client's address of a request: the peer's, or behind a trusted proxy the one the proxy
// forwards (X-Forwarded-For, X-Real-IP). Headers from anyone else are ignored, so a client
// cannot choose the address its quotas count under.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace maze::http {

class TrustedProxies {
 public:
  // A comma-separated list of addresses and prefixes ("127.0.0.1", "10.0.0.0/8", "::1",
  // "fd00::/8"); false with `error` set for an entry that is neither. Empty trusts nobody.
  bool parse(std::string_view list, std::string& error);
  bool empty() const { return nets_.empty(); }
  bool trusts(const boost::asio::ip::address& a) const;

 private:
  struct Net {
    boost::asio::ip::address_v6 base;  // IPv4 as mapped into IPv6
    int bits = 128;
  };
  std::vector<Net> nets_;
};

// The client of a request that came from `peer`. Only from a trusted peer are the forwarded
// headers read: of X-Forwarded-For (all its lines joined by commas), the rightmost entry that
// is not itself a trusted proxy, as each proxy appends the address it was reached from; else
// X-Real-IP. An entry that is not an address leaves the peer's own address.
std::string clientAddress(const boost::asio::ip::address& peer, std::string_view forwardedFor,
                          std::string_view realIp, const TrustedProxies& trusted);

// The PROXY protocol (version 1) line a proxy may send before the first request of a
// connection: "PROXY TCP4|TCP6 SOURCE DEST SPORT DPORT\r\n", or "PROXY UNKNOWN ...\r\n".
enum class ProxyLine {
  incomplete,  // no "\r\n" yet within the line's 107 bytes: read more
  client,      // `client` is the source address; `length` bytes are the line
  unknown,     // the proxy does not know the client: the peer stands for it
  invalid,     // not such a line: close the connection
};
ProxyLine parseProxyLine(std::string_view bytes, std::size_t& length,
                         boost::asio::ip::address& client);
inline constexpr std::size_t kMaxProxyLine = 107;

}  // namespace maze::http
