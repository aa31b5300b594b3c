// A restart of PostgreSQL under a running maze-server: the connections it held are gone, and
// the next requests, reads, writes and plays alike, go through on new ones.
#include <gtest/gtest.h>

#include <fstream>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace maze::testing {
namespace {

// A cluster of this test's own, since the shared one serves other tests meanwhile.
class OwnCluster {
 public:
  OwnCluster() {
    if (runCommand({MAZE_PG_CLUSTER, "start", state_.file("")}) != 0)
      throw std::runtime_error("cannot start a PostgreSQL cluster");
    std::ifstream in(state_.file("url"));
    std::getline(in, url_);
  }
  ~OwnCluster() { runCommand({MAZE_PG_CLUSTER, "stop", state_.file("")}); }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  const std::string& url() const { return url_; }
  bool restart() const { return runCommand({MAZE_PG_CLUSTER, "restart", state_.file("")}) == 0; }

 private:
  TempDir state_;
  std::string url_;
};

TEST(PostgreSQLRestart, RequestsAfterItGoThrough) {
  OwnCluster cluster;
  ServerProcess server(cluster.url());
  HttpClient c(server.port());
  auto call = [&](const std::string& path, const std::map<std::string, std::string>& f) {
    return parseEnvelope(c.post(path, f).body);
  };
  auto play = [&](const std::string& secret, int ms) {
    return call("/ranking/maze/regist/", {{"secret_id", secret},
                                          {"level", "2"},
                                          {"score", "100"},
                                          {"response", std::to_string(ms)},
                                          {"os", "t"}})
        ->result;
  };
  // Enough at once that several pooled connections are open, and the writer's.
  std::vector<std::string> secrets;
  for (int i = 0; i < 4; ++i) {
    auto e = call("/regist/", {{"name", "p" + std::to_string(i)}});
    ASSERT_EQ(e->result, "true");
    secrets.push_back(e->field("secret_id"));
    ASSERT_EQ(play(secrets.back(), 90000), "true");
  }
  ASSERT_TRUE(cluster.restart());
  // Each kind of request once: a read, a write, a play.
  EXPECT_EQ(call("/getname/", {{"secret_id", secrets[0]}})->field("name"), "p0");
  EXPECT_EQ(call("/changename/", {{"secret_id", secrets[1]}, {"name", "q1"}})->result, "true");
  EXPECT_EQ(play(secrets[2], 80000), "true");
  auto own = call("/ranking/maze/list/self/", {{"secret_id", secrets[2]}, {"level", "2"}});
  EXPECT_EQ(own->rows().size(), 2u);
  EXPECT_EQ(call("/getname/", {{"secret_id", secrets[1]}})->field("name"), "q1");
}

}  // namespace
}  // namespace maze::testing
