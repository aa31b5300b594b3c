// A PostgreSQL cluster of one test's own (scripts/pg-cluster), for tests that restart or freeze
// it while the shared cluster serves other tests.
#pragma once

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace maze::testing {

class OwnCluster {
 public:
  OwnCluster() {
    if (runCommand({MAZE_PG_CLUSTER, "start", state_.file("")}) != 0)
      throw std::runtime_error("cannot start a PostgreSQL cluster");
    std::ifstream in(state_.file("url"));
    std::getline(in, url_);
  }
  ~OwnCluster() {
    thaw();
    runCommand({MAZE_PG_CLUSTER, "stop", state_.file("")});
  }
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  const std::string& url() const { return url_; }
  bool restart() const { return runCommand({MAZE_PG_CLUSTER, "restart", state_.file("")}) == 0; }

  // Stops the server and every process of it (SIGSTOP): connections stay open and nothing
  // answers, as on a machine that hangs.
  void freeze() {
    const pid_t postmaster = postmasterPid();
    frozen_ = {postmaster};
    ::kill(postmaster, SIGSTOP);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // pid (comm) state ppid ...: the command may hold spaces, so read after its ')'.
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state = 0;
      long ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
      if (ppid != postmaster) continue;
      const pid_t child = pid_t(std::stol(name));
      ::kill(child, SIGSTOP);
      frozen_.push_back(child);
    }
  }
  void thaw() {
    for (pid_t p : frozen_) ::kill(p, SIGCONT);
    frozen_.clear();
  }

 private:
  pid_t postmasterPid() const {
    std::ifstream dir(state_.file("datadir"));
    std::string data;
    std::getline(dir, data);
    std::ifstream pidFile(data + "/db/postmaster.pid");
    std::string first;
    if (!std::getline(pidFile, first) || first.empty())
      throw std::runtime_error("no postmaster.pid in " + data);
    return pid_t(std::stol(first));
  }

  TempDir state_;
  std::string url_;
  std::vector<pid_t> frozen_;
};

}  // namespace maze::testing
