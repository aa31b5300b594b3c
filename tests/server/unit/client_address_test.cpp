// Which address a request counts under: the peer's, or a trusted proxy's forwarded client.
#include "http/client_address.h"

#include <gtest/gtest.h>

namespace maze::http {
namespace {

namespace ip = boost::asio::ip;

TEST(ClientAddress, TrustedProxiesAreAddressesAndPrefixes) {
  TrustedProxies t;
  std::string error;
  ASSERT_TRUE(t.parse(" 127.0.0.1, 10.1.0.0/16,fd00::/8,  ::1 ", error)) << error;
  struct Case {
    const char* address;
    bool trusted;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.0.0.2", false},
      {"10.1.200.3", true},
      {"10.2.0.1", false},
      {"fd12::5", true},
      {"fe80::1", false},
      {"::1", true},
      {"::ffff:10.1.0.9", true},  // mapped IPv4 as itself
      {"::ffff:127.0.0.2", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(t.trusts(ip::make_address(c.address)), c.trusted) << c.address;
  for (const char* bad : {"127.0.0", "10.0.0.0/33", "::1/129", "10.0.0.0/x", "host.example"}) {
    TrustedProxies p;
    EXPECT_FALSE(p.parse(bad, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  // An empty setting is valid and means no proxy at all, so even loopback is not trusted.
  TrustedProxies none;
  ASSERT_TRUE(none.parse("", error));
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.trusts(ip::make_address("127.0.0.1")));
}

TEST(ClientAddress, TheClientIsTheRightmostUntrustedForwardedEntry) {
  TrustedProxies t;
  std::string error;
  ASSERT_TRUE(t.parse("127.0.0.1,10.0.0.0/8", error));
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* realIp;
    const char* client;
  };
  const Case cases[] = {
      {"127.0.0.1", "203.0.113.5", "", "203.0.113.5"},
      {"127.0.0.1", "198.51.100.1, 203.0.113.5", "", "203.0.113.5"},
      {"127.0.0.1", "203.0.113.5, 10.0.0.7", "", "203.0.113.5"},
      {"127.0.0.1", "10.0.0.8, 10.0.0.7", "", "10.0.0.8"},  // proxies all the way
      {"127.0.0.1", "2001:db8::1", "", "2001:db8::1"},
      {"127.0.0.1", "[2001:db8::2]", "", "2001:db8::2"},
      {"127.0.0.1", "::ffff:203.0.113.9", "", "203.0.113.9"},
      {"127.0.0.1", "", "203.0.113.6", "203.0.113.6"},
      {"127.0.0.1", "203.0.113.5", "203.0.113.6", "203.0.113.5"},
      {"127.0.0.1", "junk, 203.0.113.5", "", "203.0.113.5"},
      {"127.0.0.1", "203.0.113.5, junk", "", "127.0.0.1"},
      {"127.0.0.1", "203.0.113.5:4000", "", "127.0.0.1"},
      {"127.0.0.1", "", "junk", "127.0.0.1"},
      {"192.0.2.1", "203.0.113.5", "203.0.113.6", "192.0.2.1"},  // not a trusted peer
      {"::ffff:127.0.0.1", "203.0.113.5", "", "203.0.113.5"},
      {"::ffff:192.0.2.1", "", "", "192.0.2.1"},
  };
  // The result is compared as text, so a mapped IPv4 address has to come back in dotted form, or
  // one client would count under two keys.
  for (const Case& c : cases)
    EXPECT_EQ(clientAddress(ip::make_address(c.peer), c.forwardedFor, c.realIp, t), c.client)
        << c.peer << " / " << c.forwardedFor << " / " << c.realIp;
}

TEST(ClientAddress, ProxyProtocolLines) {
  struct Case {
    std::string bytes;
    ProxyLine result;
    // Counts the line with its CRLF: "PROXY UNKNOWN" is 13 characters, so 15 bytes. In the first
    // case the length stops before "POST", which leaves the request for the HTTP parser.
    std::size_t length;  // when a client or unknown
    const char* client;
  };
  const std::string v4 = "PROXY TCP4 203.0.113.5 127.0.0.1 56324 443\r\n";
  const std::string v6 = "PROXY TCP6 2001:db8::5 ::1 56324 443\r\n";
  // Incomplete means more bytes could still make a valid line, as with "PRO". The last case has no
  // line end either, but its 126 bytes exceed the 107 that a version 1 line may take, so waiting
  // for more would be pointless.
  const Case cases[] = {
      {v4 + "POST / HTTP/1.1\r\n", ProxyLine::client, v4.size(), "203.0.113.5"},
      {v6, ProxyLine::client, v6.size(), "2001:db8::5"},
      {"PROXY UNKNOWN\r\n", ProxyLine::unknown, 15, ""},
      {"PROXY UNKNOWN ffff::1 ffff::2 1 2\r\n", ProxyLine::unknown, 35, ""},
      {"PRO", ProxyLine::incomplete, 0, ""},
      {"PROXY TCP4 203.0.113.5 127.0.0.1 56324", ProxyLine::incomplete, 0, ""},
      {"POST / HTTP/1.1\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY TCP4 2001:db8::5 127.0.0.1 1 2\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY TCP6 203.0.113.5 ::1 1 2\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY TCP4 203.0.113.5 127.0.0.1 65536 2\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY TCP4 203.0.113.5 127.0.0.1 01 2\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY TCP4 203.0.113.5 127.0.0.1 1\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY TCP4 host 127.0.0.1 1 2\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY UDP4 203.0.113.5 127.0.0.1 1 2\r\n", ProxyLine::invalid, 0, ""},
      {"PROXY " + std::string(120, '1'), ProxyLine::invalid, 0, ""},
  };
  for (const Case& c : cases) {
    std::size_t length = 0;
    ip::address client;
    EXPECT_EQ(parseProxyLine(c.bytes, length, client), c.result) << c.bytes;
    // The length is checked only for the two results that consume a line, and the address only for
    // a client, since an UNKNOWN line yields none.
    if (c.result == ProxyLine::client || c.result == ProxyLine::unknown) {
      EXPECT_EQ(length, c.length) << c.bytes;
    }
    if (c.result == ProxyLine::client) {
      EXPECT_EQ(client.to_string(), c.client);
    }
  }
}

}  // namespace
}  // namespace maze::http
