// maze-server and its PostgreSQL database at start and restart: a database it cannot reach
// stops it at once with a message that keeps the password out; after a restart of the database
// under a running service, the next requests, reads, writes and plays alike, go through on new
// connections.
#include <gtest/gtest.h>

#include <fstream>

#include "support/pg_cluster.h"
#include "support/server_process.h"

namespace maze::testing {
namespace {

// Runs maze-server with `args` to its end; its exit status and what it wrote on stderr.
std::pair<int, std::string> runServer(std::vector<std::string> args) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  args.insert(args.begin(), MAZE_SERVER_BIN);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string err;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) err.append(buf, std::size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err};
}

TEST(PostgreSQLStart, AnUnreachableDatabaseStopsItWithoutShowingThePassword) {
  // Port 1 on loopback: nothing listens there, so the connection is refused at once.
  const std::string url = "postgresql://maze:hunter2@127.0.0.1:1/maze";
  for (const auto& args : std::vector<std::vector<std::string>>{{"--port", "0", "--db", url},
                                                                {"news", "list", "--db", url}}) {
    auto [status, err] = runServer(args);
    EXPECT_EQ(status, 1) << args[0];
    EXPECT_NE(err.find("cannot connect"), std::string::npos) << err;
    EXPECT_NE(err.find("postgresql://maze@127.0.0.1:1/maze"), std::string::npos) << err;
    EXPECT_EQ(err.find("hunter2"), std::string::npos) << err;
  }
}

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
