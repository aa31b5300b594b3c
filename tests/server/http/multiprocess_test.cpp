// Several maze-server processes on one PostgreSQL database: what is written through one is
// read through every other, at once where nothing is cached, and within the list cache's
// bound for the friend and ranking lists and the news.
#include <gtest/gtest.h>

#include <thread>

#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

// Short, so the test waits little; the default is 1000 ms.
constexpr int kListCacheMs = 300;
// News are re-read at most this often, whatever the list setting.
constexpr int kNewsCacheMs = 1000;

struct Player {
  std::string userId, secretId;
};

class SeveralProcesses : public ::testing::TestWithParam<int> {
 protected:
  SeveralProcesses() : db_("postgresql") {
    for (int i = 0; i < GetParam(); ++i) {
      servers_.push_back(std::make_unique<ServerProcess>(
          db_.spec(), std::vector<std::string>{"--list-cache-ms", std::to_string(kListCacheMs)}));
      clients_.push_back(std::make_unique<HttpClient>(servers_.back()->port()));
    }
  }

  int count() const { return GetParam(); }

  std::string body(int server, const std::string& path,
                   const std::map<std::string, std::string>& fields) {
    HttpReply r = clients_[std::size_t(server)]->post(path, fields);
    EXPECT_EQ(r.status, 200u) << path;
    return r.body;
  }
  std::unique_ptr<Envelope> call(int server, const std::string& path,
                                 const std::map<std::string, std::string>& fields) {
    auto e = parseEnvelope(body(server, path, fields));
    EXPECT_TRUE(e->wellFormed) << path;
    return e;
  }

  Player registerThrough(int server, const std::string& name) {
    auto e = call(server, "/regist/", {{"name", name}});
    EXPECT_EQ(e->result, "true");
    return {e->field("user_id"), e->field("secret_id")};
  }

  // The same request through every process: the replies, which must all be the same.
  std::string everywhere(const std::string& path,
                         const std::map<std::string, std::string>& fields) {
    std::string first = body(0, path, fields);
    for (int i = 1; i < count(); ++i) EXPECT_EQ(body(i, path, fields), first) << path << " #" << i;
    return first;
  }

  static void wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  TestDb db_;
  std::vector<std::unique_ptr<ServerProcess>> servers_;
  std::vector<std::unique_ptr<HttpClient>> clients_;
};

TEST_P(SeveralProcesses, AccountsAndFriendsAreSeenAtOnceThroughEveryProcess) {
  const int last = count() - 1;
  Player a = registerThrough(0, "alice"), b = registerThrough(last, "bob");
  EXPECT_NE(everywhere("/getname/", {{"secret_id", a.secretId}}).find("<name>alice</name>"),
            std::string::npos);
  ASSERT_EQ(call(1, "/changename/", {{"secret_id", a.secretId}, {"name", "alicia"}})->result,
            "true");
  EXPECT_NE(everywhere("/getname/", {{"secret_id", a.secretId}}).find("<name>alicia</name>"),
            std::string::npos);

  ASSERT_EQ(call(0, "/friend/add/", {{"secret_id", a.secretId}, {"user_id", b.userId}})->result,
            "true");
  // Asking again through another process meets the same link.
  EXPECT_EQ(call(last, "/friend/add/", {{"secret_id", a.secretId}, {"user_id", b.userId}})->result,
            "false");
  ASSERT_EQ(
      call(last, "/friend/change/", {{"secret_id", b.secretId}, {"user_id", a.userId}})->result,
      "true");
  EXPECT_EQ(call(0, "/friend/change/", {{"secret_id", b.secretId}, {"user_id", a.userId}})->result,
            "false");  // approved already

  // A one-time password issued through one process is redeemed through another, once.
  auto pass = call(0, "/onetimepass2/", {{"id", a.secretId}});
  ASSERT_EQ(pass->result, "true");
  auto moved = call(last, "/secret2/", {{"pass", pass->field("pass")}});
  ASSERT_EQ(moved->result, "true");
  EXPECT_EQ(moved->field("secret_id"), a.secretId);
  EXPECT_EQ(call(0, "/secret2/", {{"pass", pass->field("pass")}})->result, "false");
}

TEST_P(SeveralProcesses, ListsAndNewsFollowWritesElsewhereWithinTheBound) {
  Player a = registerThrough(0, "alice"), b = registerThrough(count() - 1, "bob");
  // Friend lists: every process keeps them; each change shows everywhere once the bound has
  // passed after its reply.
  auto friendStatus = [&](const Player& p) {
    auto rows = parseEnvelope(everywhere("/friend/list/", {{"secret_id", p.secretId}}))->rows();
    return rows.empty() ? std::string("none") : rows[0]["status"];
  };
  EXPECT_EQ(friendStatus(b), "none");
  EXPECT_EQ(friendStatus(a), "none");
  ASSERT_EQ(call(0, "/friend/add/", {{"secret_id", a.secretId}, {"user_id", b.userId}})->result,
            "true");
  wait(kListCacheMs);
  EXPECT_EQ(friendStatus(b), "2");
  EXPECT_EQ(friendStatus(a), "0");
  ASSERT_EQ(call(count() - 1, "/friend/change/", {{"secret_id", b.secretId}, {"user_id", a.userId}})
                ->result,
            "true");
  wait(kListCacheMs);
  EXPECT_EQ(friendStatus(b), "1");
  EXPECT_EQ(friendStatus(a), "1");
  const std::map<std::string, std::string> byB = {{"secret_id", b.secretId}, {"level", "1"}};
  const char* kLists[] = {"/ranking/maze/list/world/daily/", "/ranking/maze/list/friend/daily/",
                          "/ranking/maze/list/world/past/", "/ranking/maze/list/friend/past/"};
  // Every process now holds each list, still empty, in its cache.
  for (const char* list : kLists)
    EXPECT_EQ(parseEnvelope(everywhere(list, byB))->rows().size(), 0u) << list;

  // Each process in turn takes a play; once the bound has passed after its reply, every
  // process lists it, and all of them the same.
  for (int writer = 0; writer < count(); ++writer) {
    const std::string response = std::to_string(90000 - 1000 * writer);  // each one faster
    auto e = call(writer, "/ranking/maze/regist/",
                  {{"secret_id", a.secretId},
                   {"level", "1"},
                   {"score", "100"},
                   {"response", response},
                   {"os", "t"}});
    ASSERT_EQ(e->result, "true");
    wait(kListCacheMs);
    for (const char* list : kLists) {
      auto rows = parseEnvelope(everywhere(list, byB))->rows();
      ASSERT_EQ(rows.size(), 1u) << list;
      EXPECT_EQ(rows[0]["response"], response) << list << " after a play through #" << writer;
    }
  }
  // A new name shows in the lists of the other processes as well.
  ASSERT_EQ(call(0, "/changename/", {{"secret_id", a.secretId}, {"name", "alicia"}})->result,
            "true");
  wait(kListCacheMs);
  for (const char* list : kLists)
    EXPECT_EQ(parseEnvelope(everywhere(list, byB))->rows()[0]["name"], "alicia") << list;

  // News written by the admin command reach every process's badge.
  const std::map<std::string, std::string> badge = {{"date", "2024-01-01 00:00:00"},
                                                    {"game_name", "maze"}};
  EXPECT_EQ(parseEnvelope(everywhere("/badge/ios/", badge))->top("badge"), "0");
  ASSERT_EQ(runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db_.spec(), "--date",
                        "2024-02-01 10:00:00", "--comment", "new levels"}),
            0);
  wait(kNewsCacheMs);
  EXPECT_EQ(parseEnvelope(everywhere("/badge/ios/", badge))->top("badge"), "1");
}

INSTANTIATE_TEST_SUITE_P(PostgreSQL, SeveralProcesses, ::testing::Values(2, 3),
                         [](const auto& info) {
                           return std::to_string(info.param) + "_processes";
                         });

}  // namespace
}  // namespace maze::testing
