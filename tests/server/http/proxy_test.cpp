// Three maze-server processes on one PostgreSQL database behind nginx (upstream, keep-alive,
// each request to the next process) answer a player's session with the very replies that one
// process gives on a database of its own.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <thread>

#include "support/nginx_proxy.h"
#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

constexpr int kListCacheMs = 200;

using Fields = std::map<std::string, std::string>;

// Sends requests and keeps their replies with the random values (IDs, passwords, minutes)
// replaced by names given in order of appearance, so that two runs compare equal.
class Session {
 public:
  explicit Session(unsigned short port) : client_(port) {}

  // The reply envelope, also kept in the transcript.
  std::unique_ptr<Envelope> send(const std::string& path, const Fields& fields) {
    HttpReply r = client_.post(path, fields);
    auto e = parseEnvelope(r.body);
    for (const char* random : {"user_id", "secret_id", "pass"}) {
      std::string v = e->field(random);
      if (!v.empty() && !names_.count(v))
        names_[v] = std::string(random) + "#" + std::to_string(names_.size());
    }
    std::string body = std::regex_replace(r.body, std::regex("<created>[^<]*</created>"),
                                          "<created>minute</created>");
    for (const auto& [value, name] : names_)
      for (std::size_t at; (at = body.find(value)) != std::string::npos;)
        body.replace(at, value.size(), name);
    transcript_.push_back(path + " " + std::to_string(r.status) + " " + body);
    return e;
  }

  const std::vector<std::string>& transcript() const { return transcript_; }

 private:
  HttpClient client_;
  std::map<std::string, std::string> names_;
  std::vector<std::string> transcript_;
};

void playerSession(Session& s) {
  auto regist = [&](const char* name) {
    auto e = s.send("/regist/", {{"name", name}});
    return std::make_pair(e->field("user_id"), e->field("secret_id"));
  };
  auto [a, as] = regist("alice");
  auto [b, bs] = regist("bob");
  auto [c, cs] = regist("carol");
  s.send("/getname/", {{"secret_id", as}});
  s.send("/changename/", {{"secret_id", bs}, {"name", "bobby"}});
  s.send("/getname/", {{"secret_id", bs}});
  s.send("/friend/getname/", {{"secret_id", as}, {"user_id", b}});
  s.send("/friend/add/", {{"secret_id", as}, {"user_id", b}});
  s.send("/friend/add/", {{"secret_id", cs}, {"user_id", a}});
  s.send("/friend/add/", {{"secret_id", as}, {"user_id", b}});  // asked already
  for (const auto& who : {as, bs, cs}) s.send("/friend/list/", {{"secret_id", who}});
  s.send("/friend/change/", {{"secret_id", bs}, {"user_id", a}});
  s.send("/friend/delete/", {{"secret_id", as}, {"user_id", c}});
  for (const auto& who : {as, bs, cs}) s.send("/friend/list/", {{"secret_id", who}});
  auto play = [&](const std::string& who, int ms) {
    s.send("/ranking/maze/regist/", {{"secret_id", who},
                                     {"level", "1"},
                                     {"score", "100"},
                                     {"response", std::to_string(ms)},
                                     {"os", "Linux"}});
  };
  auto worldToday = [&] {
    for (const auto& who : {as, bs, cs})
      s.send("/ranking/maze/list/world/daily/", {{"secret_id", who}, {"level", "1"}});
  };
  auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(kListCacheMs)); };
  // Every process keeps the empty list; one of them takes a play, and once the bound has
  // passed the other two list it as well.
  worldToday();
  play(as, 70000);
  wait();
  worldToday();
  play(bs, 65000);
  play(cs, 80000);
  play(as, 62000);
  wait();
  for (const char* list : {"world/daily", "world/weekly", "world/past", "friend/daily"})
    for (const auto& who : {as, bs})
      s.send(std::string("/ranking/maze/list/") + list + "/", {{"secret_id", who}, {"level", "1"}});
  s.send("/ranking/maze/list/self/", {{"secret_id", as}, {"level", "1"}});
  const Fields note = {{"secret_id", as}, {"game_name", "maze"}, {"device_token", "tok"}};
  s.send("/notification/ios/regist/", note);
  Fields change = note;
  change["permission"] = "0";
  s.send("/notification/ios/change/", change);
  s.send("/notification/ios/regist/", note);
  s.send("/badge/ios/", {{"date", "2024-01-01 00:00:00"}, {"game_name", "maze"}});
  std::string pass = s.send("/onetimepass2/", {{"id", as}})->field("pass");
  s.send("/secret2/", {{"pass", pass}});
  s.send("/secret2/", {{"pass", pass}});  // once only
  s.send("/getname/", {{"secret_id", std::string(32, '0')}});
}

TEST(BehindNginx, ThreeProcessesAnswerAsOneDoes) {
  const std::vector<std::string> cache = {"--list-cache-ms", std::to_string(kListCacheMs)};
  std::vector<std::string> alone, proxied;
  {
    TestDb db("postgresql");
    ServerProcess server(db.spec(), cache);
    Session s(server.port());
    playerSession(s);
    alone = s.transcript();
  }
  {
    TestDb db("postgresql");
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<unsigned short> ports;
    for (int i = 0; i < 3; ++i) {
      servers.push_back(std::make_unique<ServerProcess>(db.spec(), cache));
      ports.push_back(servers.back()->port());
    }
    NginxProxy proxy(ports);
    Session s(proxy.port());
    playerSession(s);
    proxied = s.transcript();
  }
  ASSERT_EQ(proxied.size(), alone.size());
  for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(proxied[i], alone[i]) << "step " << i;
  // The session did what it says: lists with rows, a friend, a moved account.
  auto has = [&](std::size_t step, const char* text) {
    return alone[step].find(text) != std::string::npos;
  };
  EXPECT_TRUE(has(0, "<result>true</result>"));
  EXPECT_TRUE(std::any_of(alone.begin(), alone.end(), [](const std::string& t) {
    return t.find("<num>3</num>") != std::string::npos;
  }));
  EXPECT_TRUE(has(alone.size() - 3, "<result>true</result>"));  // the password moved it
  EXPECT_TRUE(has(alone.size() - 2, "<result>false</result>"));
}

}  // namespace
}  // namespace maze::testing
