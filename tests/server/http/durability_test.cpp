// A kill -9 in the middle of a stream of score submissions loses no play whose reply was
// "true": of one process on each store, and of several processes sharing one PostgreSQL
// database, all killed at once.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>

#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

struct KillCase {
  std::string store;
  int processes;
};

void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.store << " x" << c.processes;
}

class Durability : public ::testing::TestWithParam<KillCase> {};

TEST_P(Durability, KillDuringScoreStreamKeepsEveryConfirmedPlay) {
  TestDb db(GetParam().store);
  const int processes = GetParam().processes;
  constexpr int kPlayers = 6;
  constexpr int kPerPlayer = 45;  // below the 50 rows of the own-record list
  std::vector<std::string> secrets;
  std::vector<std::set<int>> confirmed(kPlayers);
  {
    // One player sends far more plays a minute than the quota allows anyone.
    std::vector<std::unique_ptr<ServerProcess>> servers;
    for (int i = 0; i < processes; ++i)
      servers.push_back(std::make_unique<ServerProcess>(
          db.spec(), std::vector<std::string>{"--plays-per-minute", "0"}));
    HttpClient setup(servers[0]->port());
    for (int i = 0; i < kPlayers; ++i) {
      auto e = parseEnvelope(setup.post("/regist/", {{"name", "p" + std::to_string(i)}}).body);
      ASSERT_EQ(e->result, "true");
      secrets.push_back(e->field("secret_id"));
    }
    std::atomic<int> total{0};
    std::mutex mu;
    // The kill is sent by the sender whose confirmed play crosses a third of the stream, in the
    // same step that counts it, so the rest of the stream cannot finish first however fast the
    // service answers or however the threads are scheduled.
    std::vector<pid_t> pids;
    for (auto& s : servers) pids.push_back(s->pid());
    constexpr int kKillAt = kPlayers * kPerPlayer / 3;
    std::once_flag killed;
    auto killAll = [&] {
      std::call_once(killed, [&] {
        for (pid_t p : pids) ::kill(p, SIGKILL);
      });
    };
    std::vector<std::thread> senders;
    for (int i = 0; i < kPlayers; ++i) {
      senders.emplace_back([&, i] {
        // Each sender goes through one of the processes.
        HttpClient c(servers[i % processes]->port());
        for (int n = 1; n <= kPerPlayer; ++n) {
          // Each play has its own time, so the list shows which ones survived.
          std::map<std::string, std::string> f = {{"secret_id", secrets[i]},
                                                  {"level", "3"},
                                                  {"score", "100"},
                                                  {"response", std::to_string(60000 + n)},
                                                  {"os", "test"}};
          try {
            auto e = parseEnvelope(c.post("/ranking/maze/regist/", f).body);
            if (e->result != "true") break;
            std::lock_guard lock(mu);
            confirmed[i].insert(n);
            if (++total >= kKillAt) killAll();
          } catch (const std::exception&) {
            break;  // the server is gone
          }
        }
      });
    }
    for (auto& t : senders) t.join();
    // A stream that ended early (every sender refused) still ends in the kill.
    killAll();
    for (auto& s : servers) EXPECT_EQ(s->stop(SIGKILL), 128 + SIGKILL);
    ASSERT_GE(total.load(), kKillAt);
    // Past the kill at most the replies already on their way were counted: one per sender.
    ASSERT_LE(total.load(), kKillAt + kPlayers - 1);
  }
  ServerProcess again(db.spec());
  HttpClient c(again.port());
  for (int i = 0; i < kPlayers; ++i) {
    auto e = parseEnvelope(
        c.post("/ranking/maze/list/self/", {{"secret_id", secrets[i]}, {"level", "3"}}).body);
    ASSERT_EQ(e->result, "true");
    std::set<int> stored;
    for (auto& row : e->rows()) stored.insert(std::stoi(row["response"]) - 60000);
    for (int n : confirmed[i]) EXPECT_TRUE(stored.count(n)) << "player " << i << " play " << n;
    // At most the one request in flight per sender went in without its reply.
    EXPECT_LE(stored.size(), confirmed[i].size() + 1);
  }
  // The best rows survived with the plays.
  auto world = parseEnvelope(
      c.post("/ranking/maze/list/world/past/", {{"secret_id", secrets[0]}, {"level", "3"}}).body);
  EXPECT_GE(world->rows().size(), static_cast<std::size_t>(std::count_if(
                                      confirmed.begin(), confirmed.end(),
                                      [](const std::set<int>& s) { return !s.empty(); })));
}

INSTANTIATE_TEST_SUITE_P(Stores, Durability,
                         ::testing::Values(KillCase{"sqlite", 1}, KillCase{"postgresql", 1},
                                           KillCase{"postgresql", 3}),
                         [](const auto& info) {
                           return info.param.store + "_" + std::to_string(info.param.processes);
                         });

}  // namespace
}  // namespace maze::testing
