// A fresh database for one test, of either store: a file in a temporary directory for SQLite,
// a new database in the test cluster for PostgreSQL. The cluster's URL comes from
// MAZE_TEST_PG, or from the file that MAZE_TEST_PG_FILE names (ctest's fixture writes it).
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace maze::testing {

inline const std::vector<std::string>& storeKinds() {
  static const std::vector<std::string> kinds = {"sqlite", "postgresql"};
  return kinds;
}

// The test cluster's maintenance URL; throws when none is configured, so that a test of the
// PostgreSQL store fails instead of passing without having run.
inline std::string testClusterUrl() {
  if (const char* url = std::getenv("MAZE_TEST_PG"); url && *url) return url;
  if (const char* file = std::getenv("MAZE_TEST_PG_FILE"); file && *file) {
    std::ifstream in(file);
    std::string url;
    if (std::getline(in, url) && !url.empty()) return url;
    throw std::runtime_error(std::string("no test cluster URL in ") + file +
                             " (did the pg_cluster_start fixture fail?)");
  }
  throw std::runtime_error(
      "no PostgreSQL test cluster: run through ctest, or set MAZE_TEST_PG to a maintenance "
      "database URL");
}

class TestDb {
 public:
  explicit TestDb(const std::string& kind) {
    if (kind == "sqlite") {
      dir_ = std::make_unique<TempDir>();
      spec_ = dir_->file("maze.db");
      return;
    }
    if (kind != "postgresql") throw std::runtime_error("unknown store kind " + kind);
    cluster_ = testClusterUrl();
    static std::atomic<int> counter{0};
    // Only digits of our own making go into the name.
    name_ = "maze_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    admin("CREATE DATABASE " + name_);
    // The cluster URL names its maintenance database last: swap in ours.
    auto slash = cluster_.rfind('/');
    auto query = cluster_.find('?', slash);
    spec_ = cluster_.substr(0, slash + 1) + name_ +
            (query == std::string::npos ? std::string() : cluster_.substr(query));
  }
  ~TestDb() {
    // WITH (FORCE) also ends the connections of a server that was killed mid-test.
    if (!name_.empty()) admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", false);
  }
  TestDb(const TestDb&) = delete;
  TestDb& operator=(const TestDb&) = delete;

  // The --db setting of this database.
  const std::string& spec() const { return spec_; }

  // PostgreSQL only: runs `sql` on this database; the first value of its first row, or empty.
  std::string query(const std::string& sql) const { return run(spec_, sql, true); }

 private:
  void admin(const std::string& sql, bool mustWork = true) const { run(cluster_, sql, mustWork); }

  static std::string run(const std::string& url, const std::string& sql, bool mustWork) {
    PGconn* c = PQconnectdb(url.c_str());
    std::string error, value;
    if (PQstatus(c) != CONNECTION_OK) {
      error = PQerrorMessage(c);
    } else {
      PQsetNoticeProcessor(
          c, [](void*, const char*) {}, nullptr);
      PGresult* r = PQexec(c, sql.c_str());
      if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        if (PQntuples(r) > 0 && PQnfields(r) > 0) value = PQgetvalue(r, 0, 0);
      } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        error = PQresultErrorMessage(r);
      }
      PQclear(r);
    }
    PQfinish(c);
    if (!error.empty() && mustWork) throw std::runtime_error("test cluster: " + error);
    return value;
  }

  std::unique_ptr<TempDir> dir_;
  std::string cluster_, name_, spec_;
};

// "sqlite" / "postgresql" as the name of a parameterised case.
struct StoreKindName {
  template <class P>
  std::string operator()(const P& info) const {
    return info.param;
  }
};

}  // namespace maze::testing
