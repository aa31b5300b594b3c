// What a proxy (or anyone pretending to be one) sends about the client: a PROXY protocol line,
// X-Forwarded-For and X-Real-IP. The answer is always an address, a line's length stays within
// its bytes and ends at its "\r\n", and an untrusted peer is always its own client.
#include <boost/asio/ip/address.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/client_address.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ip = boost::asio::ip;
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t length = 0;
  ip::address client;
  const auto line = maze::http::parseProxyLine(in, length, client);
  if (line == maze::http::ProxyLine::client || line == maze::http::ProxyLine::unknown) {
    if (length > in.size() || length > maze::http::kMaxProxyLine || length < 2 ||
        in.substr(length - 2, 2) != "\r\n")
      std::abort();
  }
  // The input split at its first NUL into X-Forwarded-For and X-Real-IP.
  const auto cut = in.find('\0');
  std::string_view forwarded = in.substr(0, cut),
                   realIp = cut == std::string_view::npos ? std::string_view{} : in.substr(cut + 1);
  static const maze::http::TrustedProxies trusted = [] {
    maze::http::TrustedProxies t;
    std::string error;
    if (!t.parse("127.0.0.1,10.0.0.0/8,fd00::/8", error)) std::abort();
    return t;
  }();
  boost::system::error_code ec;
  const std::string a =
      maze::http::clientAddress(ip::make_address("127.0.0.1"), forwarded, realIp, trusted);
  ip::make_address(a, ec);
  if (ec) std::abort();
  if (maze::http::clientAddress(ip::make_address("192.0.2.1"), forwarded, realIp, trusted) !=
      "192.0.2.1")
    std::abort();
  // Any list at all either parses or says why.
  maze::http::TrustedProxies any;
  std::string error;
  if (!any.parse(in, error) && error.empty()) std::abort();
  return 0;
}
