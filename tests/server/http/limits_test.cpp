// Limits that hold as an attacker and an operator meet them: behind a trusted proxy, with two
// processes on one database, under floods of refused requests, wrong one-time passwords and
// friend requests from throwaway accounts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <thread>

#include "service/messages.h"
#include "support/nginx_proxy.h"
#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

namespace msg = maze::service::msg;
using Fields = std::map<std::string, std::string>;

std::string answer(HttpClient& c, const std::string& path, const Fields& f) {
  auto e = parseEnvelope(c.post(path, f).body);
  return e->result == "true" ? "true" : e->errorMsg;
}

// An idle process counts the processes on its database again every second (QuotaBook).
constexpr int kProcessesCountedMs = 1300;

void pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Registrations per address count the forwarded client only when a trusted proxy sends it.
TEST(ClientAddress, AForwardedAddressCountsOnlyFromATrustedProxy) {
  TestDb db("sqlite");
  ServerProcess server(
      db.spec(), {"--registrations-per-hour", "2", "--trusted-proxy", "127.0.0.1, 127.0.0.64/30"});
  const Fields reg = {{"name", "p"}};
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> expect;
  };
  const std::string ok = "true", refused = msg::kTooManyRegistrations;
  const Case cases[] = {
      {"a client forwarded by the proxy",
       "127.0.0.1",
       {{"X-Forwarded-For", "203.0.113.5"}},
       {ok, ok, refused}},
      {"another client of the same proxy",
       "127.0.0.1",
       {{"X-Forwarded-For", "203.0.113.6"}},
       {ok, ok, refused}},
      {"a forged entry before the proxy's own counts as nothing",
       "127.0.0.1",
       {{"X-Forwarded-For", "198.51.100.1, 203.0.113.5"}},
       {refused}},
      {"two proxies in a row, both trusted: the client before them",
       "127.0.0.65",
       {{"X-Forwarded-For", "203.0.113.6, 127.0.0.1"}},
       {refused}},
      {"X-Real-IP when there is no X-Forwarded-For",
       "127.0.0.1",
       {{"X-Real-IP", "203.0.113.7"}},
       {ok, ok, refused}},
      {"a header line that is not an address leaves the proxy's",
       "127.0.0.1",
       {{"X-Forwarded-For", "not-an-address"}},
       {ok, ok, refused}},
      {"from anyone else the headers are ignored",
       "127.0.0.9",
       {{"X-Forwarded-For", "203.0.113.8"}, {"X-Real-IP", "203.0.113.8"}},
       {ok, ok, refused}},
      {"the same untrusted peer naming yet another client",
       "127.0.0.9",
       {{"X-Forwarded-For", "203.0.113.9"}},
       {refused}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpClient client(server.port(), c.source);
    client.headers = c.headers;
    for (std::size_t i = 0; i < c.expect.size(); ++i)
      EXPECT_EQ(answer(client, "/regist/", reg), c.expect[i]) << i;
  }
}

// One request on a new connection that begins with `prefix` (a PROXY line); its answer, or
// empty when the server closed the connection without one.
std::string rawRequest(unsigned short port, const std::string& prefix, const std::string& body) {
  namespace asio = boost::asio;
  namespace http = boost::beast::http;
  asio::io_context ioc;
  boost::beast::tcp_stream s(ioc);
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  s.expires_after(std::chrono::seconds(20));
  http::request<http::string_body> req(http::verb::post, "/regist/", 11);
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::content_type, "application/x-www-form-urlencoded");
  req.body() = body;
  req.prepare_payload();
  std::ostringstream text;
  text << req;
  boost::beast::error_code ec;
  asio::write(s, asio::buffer(prefix + text.str()), ec);
  boost::beast::flat_buffer buf;
  http::response<http::string_body> res;
  if (!ec) http::read(s, buf, res, ec);
  if (ec) return {};
  auto e = parseEnvelope(res.body());
  return e->result == "true" ? "true" : e->errorMsg;
}

// With the PROXY protocol, the line's source is the client of the connection.
TEST(ClientAddress, AProxyProtocolLineNamesTheClient) {
  TestDb db("sqlite");
  ServerProcess server(db.spec(), {"--registrations-per-hour", "1", "--trusted-proxy", "127.0.0.1",
                                   "--proxy-protocol", "--admin-address", "127.0.0.1:0"});
  const std::string from5 = "PROXY TCP4 203.0.113.5 127.0.0.1 40000 80\r\n",
                    from6 = "PROXY TCP4 203.0.113.6 127.0.0.1 40001 80\r\n";
  EXPECT_EQ(rawRequest(server.port(), from5, "name=p"), "true");
  EXPECT_EQ(rawRequest(server.port(), from5, "name=p"), msg::kTooManyRegistrations);
  EXPECT_EQ(rawRequest(server.port(), from6, "name=p"), "true");
  EXPECT_EQ(rawRequest(server.port(), "PROXY UNKNOWN\r\n", "name=p"), "true");  // the proxy's
  EXPECT_EQ(rawRequest(server.port(), "PROXY UNKNOWN\r\n", "name=p"), msg::kTooManyRegistrations);
  // From the trusted proxy, a connection without the line is closed unanswered.
  EXPECT_EQ(rawRequest(server.port(), "", "name=p"), "");
  // The admin listener takes no PROXY line: the operator's tools reach it as they are.
  EXPECT_EQ(HttpClient(server.adminPort()).request("GET", "/healthz", "").status, 200u);
}

// Behind nginx with the README's configuration, two processes that trust it count each client
// apart: the per-address quotas stay on.
TEST(ClientAddress, BehindNginxEachClientIsCountedApart) {
  TestDb db("postgresql");
  const std::vector<std::string> flags = {
      "--registrations-per-hour", "2", "--trusted-proxy", "127.0.0.1", "--quota-flush-ms", "50"};
  ServerProcess a(db.spec(), flags), b(db.spec(), flags);
  NginxProxy proxy({a.port(), b.port()});
  pause(kProcessesCountedMs);  // both count two processes
  const Fields reg = {{"name", "p"}};
  int allowed[2] = {0, 0};
  for (int i = 0; i < 12; ++i) {
    for (int client = 0; client < 2; ++client) {
      HttpClient c(proxy.port(), "127.0.0." + std::to_string(30 + client));
      const std::string r = answer(c, "/regist/", reg);
      if (r == "true") {
        ++allowed[client];
      } else {
        EXPECT_EQ(r, msg::kTooManyRegistrations);
      }
    }
    pause(20);
  }
  // Each client its own 2 (the two processes' shares may add one: quota.h), not 2 for all.
  for (int n : allowed) {
    EXPECT_GE(n, 2);
    EXPECT_LE(n, 3);
  }
}

// Two processes on one database allow a quota's limit once: at most L + ⌈L/2⌉ in the worst
// timing (service/quota.h), and at least L, whichever process the requests reach.
class TwoProcesses : public ::testing::TestWithParam<std::string> {};

TEST_P(TwoProcesses, QuotasHoldOnceAcrossProcesses) {
  TestDb db(GetParam());
  constexpr int kLimit = 10;
  const std::vector<std::string> flags = {"--registrations-per-hour", std::to_string(kLimit),
                                          "--quota-flush-ms", "50"};
  ServerProcess a(db.spec(), flags), b(db.spec(), flags);
  pause(kProcessesCountedMs);  // both count two processes
  HttpClient ca(a.port(), "127.0.0.20"), cb(b.port(), "127.0.0.20");
  int allowed = 0, refused = 0;
  // Alternately, for longer than several flush intervals, so that the shares are spent.
  for (int i = 0; i < 60; ++i) {
    const std::string r = answer(i % 2 ? cb : ca, "/regist/", {{"name", "p"}});
    (r == "true" ? allowed : refused)++;
    if (r != "true") {
      EXPECT_EQ(r, msg::kTooManyRegistrations);
    }
    pause(10);
  }
  EXPECT_GE(allowed, kLimit);
  EXPECT_LE(allowed, kLimit + (kLimit + 1) / 2);
  // Once both have flushed, both refuse.
  pause(300);
  EXPECT_EQ(answer(ca, "/regist/", {{"name", "p"}}), msg::kTooManyRegistrations);
  EXPECT_EQ(answer(cb, "/regist/", {{"name", "p"}}), msg::kTooManyRegistrations);
  // Another address is counted apart.
  HttpClient other(b.port(), "127.0.0.21");
  EXPECT_EQ(answer(other, "/regist/", {{"name", "p"}}), "true");
}

// A flood of wrong one-time passwords from many addresses, each within its own limit, does
// not lock the owner out: the right password still redeems.
TEST_P(TwoProcesses, AGuessFloodFromManyAddressesLeavesTheOwnersPasswordWorking) {
  TestDb db(GetParam());
  ServerProcess server(db.spec(), {"--redeem-tries-per-minute", "5", "--kdf-queue", "256"});
  HttpClient c(server.port());
  auto reg = parseEnvelope(c.post("/regist/", {{"name", "owner"}}).body);
  auto issued = parseEnvelope(c.post("/onetimepass2/", {{"id", reg->field("secret_id")}}).body);
  ASSERT_EQ(issued->result, "true");
  const std::string right = issued->field("pass");
  ASSERT_EQ(right.size(), 12u);
  // 40 addresses, 5 guesses each and one past their limit: 200 guesses in a minute, twice
  // what the old limit across all addresses allowed before it refused everyone.
  int judged = 0, limited = 0;
  for (int a = 0; a < 40; ++a) {
    HttpClient guesser(server.port(), "127.0.1." + std::to_string(a + 1));
    for (int i = 0; i < 6; ++i) {
      const std::string r =
          answer(guesser, "/secret2/", {{"pass", std::to_string(100000000000 + a * 6 + i)}});
      if (r == msg::kBadPass) ++judged;
      if (r == msg::kTooManyTries) ++limited;
    }
  }
  EXPECT_EQ(judged, 200);
  EXPECT_EQ(limited, 40);
  HttpClient owner(server.port(), "127.0.2.1");
  auto redeemed = parseEnvelope(owner.post("/secret2/", {{"pass", right}}).body);
  EXPECT_EQ(redeemed->result, "true") << redeemed->errorMsg;
  EXPECT_EQ(redeemed->field("secret_id"), reg->field("secret_id"));
}

// Throwaway accounts fill a player's pending requests from many addresses; a real player (one
// who has played) can still ask, and the target sees it.
TEST_P(TwoProcesses, AFriendRequestFloodFromThrowawaysLeavesRoomForPlayers) {
  TestDb db(GetParam());
  ServerProcess server(db.spec(), {"--max-pending-requests", "5"});
  auto registerFrom = [&](const std::string& source) {
    HttpClient c(server.port(), source);
    auto e = parseEnvelope(c.post("/regist/", {{"name", "p"}}).body);
    EXPECT_EQ(e->result, "true") << e->errorMsg;
    return std::make_pair(e->field("user_id"), e->field("secret_id"));
  };
  auto target = registerFrom("127.0.3.1");
  HttpClient c(server.port());
  int accepted = 0;
  for (int i = 0; i < 12; ++i) {
    auto t = registerFrom("127.0.4." + std::to_string(i + 1));
    const std::string r =
        answer(c, "/friend/add/", {{"secret_id", t.second}, {"user_id", target.first}});
    if (r == "true") {
      ++accepted;
    } else {
      EXPECT_EQ(r, msg::kRequestsFull);
    }
  }
  EXPECT_EQ(accepted, 5);
  auto real = registerFrom("127.0.5.1");
  ASSERT_EQ(
      answer(c, "/ranking/maze/regist/",
             {{"secret_id", real.second}, {"level", "0"}, {"score", "100"}, {"response", "30000"}}),
      "true");
  EXPECT_EQ(answer(c, "/friend/add/", {{"secret_id", real.second}, {"user_id", target.first}}),
            "true");
  auto list = parseEnvelope(c.post("/friend/list/", {{"secret_id", target.second}}).body);
  int waiting = 0;
  bool realWaits = false;
  for (const auto& row : list->rows()) {
    if (row.at("status") != "2") continue;
    ++waiting;
    realWaits = realWaits || row.at("user_id") == real.first;
  }
  EXPECT_EQ(waiting, 5);
  EXPECT_TRUE(realWaits);
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoProcesses, ::testing::ValuesIn(storeKinds()), StoreKindName());

// A flood of requests that their quotas refuse writes nothing to the database.
TEST(Refusals, ARefusedRequestWritesNothing) {
  TestDb db("sqlite");
  // Many refusals in a row on one connection: not slowed here.
  ServerProcess server(db.spec(), {"--passwords-per-hour", "1", "--redeem-tries-per-minute", "1",
                                   "--registrations-per-hour", "1", "--quota-flush-ms", "20",
                                   "--refusal-pause-ms", "0"});
  HttpClient c(server.port());
  auto reg = parseEnvelope(c.post("/regist/", {{"name", "p"}}).body);
  const std::string secret = reg->field("secret_id");
  ASSERT_EQ(answer(c, "/onetimepass2/", {{"id", secret}}), "true");
  ASSERT_EQ(answer(c, "/secret2/", {{"pass", "100000000000"}}), msg::kBadPass);
  pause(300);  // the allowed hits are flushed

  sqlite3* watch = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.spec().c_str(), &watch, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // data_version moves whenever another connection commits to the file.
  auto version = [&] {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(watch, "PRAGMA data_version", -1, &st, nullptr);
    std::int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
  };
  const std::int64_t before = version();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(answer(c, "/onetimepass2/", {{"id", secret}}), msg::kTooManyPasswords);
    EXPECT_EQ(answer(c, "/secret2/", {{"pass", "100000000001"}}), msg::kTooManyTries);
    EXPECT_EQ(answer(c, "/regist/", {{"name", "p"}}), msg::kTooManyRegistrations);
  }
  pause(300);  // several flushes
  EXPECT_EQ(version(), before);
  sqlite3_close(watch);
}

// The value of an unlabelled counter on the admin listener's /metrics (0 when not listed).
long counter(HttpClient& admin, const std::string& name) {
  const std::string body = admin.request("GET", "/metrics", "").body;
  const std::string line = "\n" + name + " ";
  auto at = body.find(line);
  return at == std::string::npos ? 0L : std::stol(body.substr(at + line.size()));
}

// A connection that keeps being refused by a quota waits before its next request is read; an
// answer that is not a quota's refusal starts its count again, and each connection counts
// its own.
TEST(Refusals, AConnectionKeptRefusedIsSlowed) {
  TestDb db("sqlite");
  ServerProcess server(db.spec(), {"--passwords-per-hour", "1", "--refusals-before-pause", "3",
                                   "--refusal-pause-ms", "40", "--admin-address", "127.0.0.1:0"});
  HttpClient setup(server.port());
  const std::string secret =
      parseEnvelope(setup.post("/regist/", {{"name", "p"}}).body)->field("secret_id");
  ASSERT_EQ(answer(setup, "/onetimepass2/", {{"id", secret}}), "true");

  HttpClient admin(server.adminPort());
  auto pauses = [&] { return counter(admin, "maze_refusal_pauses_total"); };
  // R: a refused password; A: the news, which no quota refuses; B: a form that does not
  // decode, refused but not by a quota.
  struct Case {
    const char* name;
    std::string steps;
    long pauses;
  };
  const Case cases[] = {
      {"up to the refusals allowed", "RRR", 0},
      {"each refusal past them", "RRRRRR", 3},
      {"an answer between starts the count again", "RRRARRRARRR", 0},
      {"a bad form is not a quota's refusal", "RRRBRRR", 0},
      {"a new connection starts at zero", "RRRR", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpClient client(server.port());
    const long before = pauses();
    for (char step : c.steps) {
      if (step == 'R')
        EXPECT_EQ(answer(client, "/onetimepass2/", {{"id", secret}}), msg::kTooManyPasswords);
      else if (step == 'B')
        EXPECT_EQ(parseEnvelope(client.request("POST", "/onetimepass2/", "id=%zz").body)->errorMsg,
                  msg::kBadRequest);
      else
        EXPECT_EQ(client.request("GET", "/information/maze/jp.xml", "").status, 200u);
    }
    EXPECT_EQ(pauses() - before, c.pauses);
  }

  // The wait is real: the request after a paused refusal is read no sooner than 10 ms on, and
  // it is still answered.
  HttpClient client(server.port());
  for (int i = 0; i < 4; ++i) answer(client, "/onetimepass2/", {{"id", secret}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(answer(client, "/onetimepass2/", {{"id", secret}}), msg::kTooManyPasswords);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

// A flood that opens a new connection for each request is slowed as well: a new connection
// from a client address past the refusals allowed waits before its request is read. Other
// addresses are not slowed, and behind a trusted proxy the address is the forwarded client's.
TEST(Refusals, AnAddressKeptRefusedIsSlowedOnNewConnections) {
  TestDb db("sqlite");
  ServerProcess server(
      db.spec(), {"--passwords-per-hour", "1", "--refusals-before-pause", "3", "--refusal-pause-ms",
                  "200", "--trusted-proxy", "127.0.0.1", "--admin-address", "127.0.0.1:0"});
  HttpClient setup(server.port(), "127.0.0.9");
  const std::string secret =
      parseEnvelope(setup.post("/regist/", {{"name", "p"}}).body)->field("secret_id");
  ASSERT_EQ(answer(setup, "/onetimepass2/", {{"id", secret}}), "true");

  HttpClient admin(server.adminPort());
  auto pauses = [&] { return counter(admin, "maze_refusal_address_pauses_total"); };
  // One request on a new connection each: R a refused password, N the news.
  auto step = [&](const std::string& source, const std::string& forwarded, char what) {
    HttpClient c(server.port(), source);
    if (!forwarded.empty()) c.headers = {{"X-Forwarded-For", forwarded}};
    if (what == 'R')
      EXPECT_EQ(answer(c, "/onetimepass2/", {{"id", secret}}), msg::kTooManyPasswords);
    else
      EXPECT_EQ(c.request("GET", "/information/maze/jp.xml", "").status, 200u);
  };
  // In order: each case finds the streaks the ones before it left.
  struct Case {
    const char* name;
    const char* source;
    const char* forwarded;
    const char* steps;
    long pauses;
  };
  const Case cases[] = {
      {"short connections from one address: those past the refusals allowed wait", "127.0.0.5", "",
       "RRRRRR", 2},
      {"another address meanwhile", "127.0.0.6", "", "RRR", 0},
      {"an answer ends the streak (its own connection still waits)", "127.0.0.5", "", "NRRRR", 1},
      {"through a trusted proxy: the forwarded client's streak", "127.0.0.1", "203.0.113.5",
       "RRRRRR", 2},
      {"another client of the same proxy", "127.0.0.1", "203.0.113.6", "RRR", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long before = pauses();
    for (const char* s = c.steps; *s; ++s) step(c.source, c.forwarded, *s);
    EXPECT_EQ(pauses() - before, c.pauses);
  }

  // The wait is real and grows to the longest pause: far past the refusals allowed, a new
  // connection's request is answered no sooner than 200 ms on.
  for (int i = 0; i < 10; ++i) step("127.0.0.7", "", 'R');
  const auto start = std::chrono::steady_clock::now();
  step("127.0.0.7", "", 'R');
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

// With no addresses kept, only a kept-alive connection is slowed.
TEST(Refusals, NoAddressesKeptSlowsNoNewConnection) {
  TestDb db("sqlite");
  ServerProcess server(db.spec(), {"--passwords-per-hour", "1", "--refusals-before-pause", "3",
                                   "--refusal-addresses", "0", "--admin-address", "127.0.0.1:0"});
  HttpClient setup(server.port(), "127.0.0.9");
  const std::string secret =
      parseEnvelope(setup.post("/regist/", {{"name", "p"}}).body)->field("secret_id");
  ASSERT_EQ(answer(setup, "/onetimepass2/", {{"id", secret}}), "true");
  for (int i = 0; i < 6; ++i) {
    HttpClient c(server.port(), "127.0.0.5");
    EXPECT_EQ(answer(c, "/onetimepass2/", {{"id", secret}}), msg::kTooManyPasswords);
  }
  HttpClient admin(server.adminPort());
  const std::string metrics = admin.request("GET", "/metrics", "").body;
  EXPECT_NE(metrics.find("\nmaze_refusal_address_pauses_total 0"), std::string::npos);
}

}  // namespace
}  // namespace maze::testing
