// A hostile client against a real maze-server on loopback: guessing one-time passwords from
// many connections and addresses (127.0.0.N) into one password bucket, running into the
// quotas, implausible plays; on each store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/messages.h"
#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

namespace msg = maze::service::msg;

// Lets threads go at once, so that their requests race.
class StartLine {
 public:
  explicit StartLine(int n) : waiting_(n) {}
  void arriveAndWait() {
    std::unique_lock lock(mu_);
    if (--waiting_ == 0) cv_.notify_all();
    cv_.wait(lock, [&] { return waiting_ == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int waiting_;
};

// Answers of requests sent at once, `perSource` connections from each of `sources`.
std::vector<std::string> burst(unsigned short port, const std::vector<std::string>& sources,
                               int perSource, const std::string& path,
                               const std::map<std::string, std::string>& fields) {
  const int n = int(sources.size()) * perSource;
  std::vector<std::string> answers(static_cast<std::size_t>(n));
  StartLine start(n);
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i)
    threads.emplace_back([&, i] {
      HttpClient c(port, sources[std::size_t(i / perSource)]);
      c.post("/badge/ios/", {{"date", ""}, {"game_name", "maze"}});  // connected before the start
      start.arriveAndWait();
      auto e = parseEnvelope(c.post(path, fields).body);
      answers[std::size_t(i)] = e->result == "true" ? "true" : e->errorMsg;
    });
  for (auto& t : threads) t.join();
  return answers;
}

int count(const std::vector<std::string>& v, const std::string& what) {
  return int(std::count(v.begin(), v.end(), what));
}

class Attack : public ::testing::TestWithParam<std::string> {};

TEST_P(Attack, OneTimePasswordGuessesAreLimitedPerAddressAndPerBucket) {
  TestDb db(GetParam());
  ServerProcess server(
      db.spec(), {"--redeem-tries-per-minute", "5", "--redeem-tries-per-bucket-per-minute", "12",
                  "--kdf-queue", "256"});
  HttpClient c(server.port());
  auto reg = parseEnvelope(c.post("/regist/", {{"name", "owner"}}).body);
  auto issued = parseEnvelope(c.post("/onetimepass2/", {{"id", reg->field("secret_id")}}).body);
  ASSERT_EQ(issued->result, "true");
  const std::string right = issued->field("pass");
  // Its bucket is another than the right one's but for a chance of 2^-20.
  const std::string wrong = right == "123456789012" ? "210987654321" : "123456789012";
  const auto began = std::chrono::steady_clock::now();

  // 24 connections from one address at once: 5 guesses are judged.
  auto one = burst(server.port(), {"127.0.0.1"}, 24, "/secret2/", {{"pass", wrong}});
  // Then 8 more addresses, 3 connections each, guessing into the same bucket: the 7 left of
  // the bucket's 12 are judged.
  std::vector<std::string> many;
  for (int a = 2; a < 10; ++a) many.push_back(std::string("127.0.0.").append(std::to_string(a)));
  auto spread = burst(server.port(), many, 3, "/secret2/", {{"pass", wrong}});
  // The owner's right password, from a fresh address, is not held up by them.
  auto owner = parseEnvelope(
      HttpClient(server.port(), "127.0.0.42").post("/secret2/", {{"pass", right}}).body);

  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(count(one, msg::kBadPass) + count(one, msg::kTooManyTries), 24);
  EXPECT_EQ(count(spread, msg::kBadPass) + count(spread, msg::kTooManyTries), 24);
  EXPECT_EQ(owner->result, "true") << owner->errorMsg;
  if (took < std::chrono::seconds(60)) {
    EXPECT_EQ(count(one, msg::kBadPass), 5);
    EXPECT_EQ(count(spread, msg::kBadPass), 7);
  } else {  // a machine so slow that the window moved: still no more than its limit per minute
    const int minutes = int(std::chrono::duration_cast<std::chrono::minutes>(took).count()) + 1;
    EXPECT_LE(count(one, msg::kBadPass) + count(spread, msg::kBadPass), 12 * minutes);
  }
}

TEST_P(Attack, QuotaFlagsReachTheService) {
  TestDb db(GetParam());
  ServerProcess server(db.spec(),
                       {"--registrations-per-hour", "2", "--passwords-per-hour", "1",
                        "--plays-per-minute", "2", "--friend-requests-per-day", "1",
                        "--max-pending-requests", "2", "--admin-address", "127.0.0.1:0"});
  auto post = [&](const std::string& source, const std::string& path,
                  const std::map<std::string, std::string>& f) {
    return parseEnvelope(HttpClient(server.port(), source).post(path, f).body);
  };
  struct P {
    std::string userId, secretId;
  };
  auto registerFrom = [&](const std::string& source) {
    auto e = post(source, "/regist/", {{"name", "p"}});
    EXPECT_EQ(e->result, "true") << source << ": " << e->errorMsg;
    return P{e->field("user_id"), e->field("secret_id")};
  };
  P a = registerFrom("127.0.0.5"), b = registerFrom("127.0.0.5");
  EXPECT_EQ(post("127.0.0.5", "/regist/", {{"name", "p"}})->errorMsg, msg::kTooManyRegistrations);
  P victim = registerFrom("127.0.0.6"), c = registerFrom("127.0.0.6");
  P d = registerFrom("127.0.0.7"), e = registerFrom("127.0.0.7");

  EXPECT_EQ(post("127.0.0.1", "/onetimepass2/", {{"id", a.secretId}})->result, "true");
  EXPECT_EQ(post("127.0.0.1", "/onetimepass2/", {{"id", a.secretId}})->errorMsg,
            msg::kTooManyPasswords);

  const std::map<std::string, std::string> play = {
      {"secret_id", a.secretId}, {"level", "0"}, {"score", "100"}, {"response", "30000"}};
  EXPECT_EQ(post("127.0.0.1", "/ranking/maze/regist/", play)->result, "true");
  EXPECT_EQ(post("127.0.0.1", "/ranking/maze/regist/", play)->result, "true");
  EXPECT_EQ(post("127.0.0.1", "/ranking/maze/regist/", play)->errorMsg, msg::kTooManyPlays);

  auto ask = [&](const P& from, const P& to) {
    return post("127.0.0.1", "/friend/add/",
                {{"secret_id", from.secretId}, {"user_id", to.userId}});
  };
  EXPECT_EQ(ask(a, victim)->result, "true");
  EXPECT_EQ(ask(a, c)->errorMsg, msg::kTooManyFriendRequests);
  EXPECT_EQ(ask(b, victim)->result, "true");
  EXPECT_EQ(ask(d, victim)->errorMsg, msg::kRequestsFull);
  // The player asked can still ask others.
  EXPECT_EQ(ask(victim, e)->result, "true");

  // Each refusal above is counted under its quota.
  auto metrics = HttpClient(server.adminPort()).request("GET", "/metrics", "").body;
  for (const char* quota :
       {"registrations", "passwords", "plays", "friend_requests", "pending_requests"})
    EXPECT_NE(metrics.find("maze_quota_refusals_total{quota=\"" + std::string(quota) + "\"} 1\n"),
              std::string::npos)
        << quota << "\n"
        << metrics;
}

TEST_P(Attack, ImplausiblePlaysDoNotRank) {
  TestDb db(GetParam());
  ServerProcess server(db.spec());
  HttpClient c(server.port());
  auto reg = parseEnvelope(c.post("/regist/", {{"name", "cheat"}}).body);
  const std::string secret = reg->field("secret_id");
  auto submit = [&](const char* level, const char* score, const char* response) {
    return parseEnvelope(c.post("/ranking/maze/regist/", {{"secret_id", secret},
                                                          {"level", level},
                                                          {"score", score},
                                                          {"response", response},
                                                          {"os", "x"}})
                             .body)
        ->result;
  };
  EXPECT_EQ(submit("0", "999999999", "1"), "false");
  EXPECT_EQ(submit("3", "100", "1"), "false");
  EXPECT_EQ(submit("3", "100", "6687"), "false");  // a frame under the fastest route
  EXPECT_EQ(submit("5", "100", "60000"), "false");
  EXPECT_EQ(submit("3", "100", "6688"), "true");
  auto list = parseEnvelope(
      c.post("/ranking/maze/list/world/daily/", {{"secret_id", secret}, {"level", "3"}}).body);
  auto rows = list->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["score"], "100");
  EXPECT_EQ(rows[0]["response"], "6688");
  EXPECT_TRUE(
      parseEnvelope(
          c.post("/ranking/maze/list/world/daily/", {{"secret_id", secret}, {"level", "0"}}).body)
          ->rows()
          .empty());
}

// With one derivation thread and no queue, a burst of password requests is partly turned away,
// each with the envelope, while other requests are answered.
TEST_P(Attack, PasswordBurstBeyondThePoolIsRefusedAsBusy) {
  TestDb db(GetParam());
  ServerProcess server(db.spec(),
                       {"--kdf-threads", "1", "--kdf-queue", "0", "--passwords-per-hour", "100"});
  HttpClient c(server.port());
  auto reg = parseEnvelope(c.post("/regist/", {{"name", "mover"}}).body);
  const std::string secret = reg->field("secret_id");
  auto answers = burst(server.port(), {"127.0.0.1"}, 12, "/onetimepass2/", {{"id", secret}});
  EXPECT_GE(count(answers, "true"), 1);
  EXPECT_EQ(count(answers, "true") + count(answers, msg::kBusy), 12);
  EXPECT_EQ(parseEnvelope(c.post("/getname/", {{"secret_id", secret}}).body)->field("name"),
            "mover");
}

}  // namespace
INSTANTIATE_TEST_SUITE_P(Stores, Attack, ::testing::ValuesIn(storeKinds()), StoreKindName());

}  // namespace maze::testing
