// maze-server while its database stalls: another process holding the write lock, a database
// that does not answer at all (PostgreSQL stopped by SIGSTOP), a long outside reader, a million
// expired rows to purge, a friend cache past its budget. Cached replies and refusals keep coming
// from the I/O threads within a bound, and writes end within theirs, failing cleanly when they
// cannot be done. The bounds are generous next to the stalls (short time-outs come from the
// settings), so that a slow machine cannot fail them.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "service/messages.h"
#include "support/pg_cluster.h"
#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kReadBound = 1s;    // a reply from memory
constexpr auto kWriteBound = 10s;  // a write, whatever the database does

// Short time-outs, small pools: a stalled write fails within a few seconds, and a burst of
// writes meets a full queue. The lists outlive their 300 ms within each stall.
const std::vector<std::string> kFlags = {
    "--lock-timeout-ms",    "300",  "--statement-timeout-ms", "500",
    "--db-wait-ms",         "1500", "--db-write-threads",     "1",
    "--db-queue",           "1",    "--list-cache-ms",        "300",
    "--purge-every-ms",     "0",    "--plays-per-minute",     "0",
    "--passwords-per-hour", "1"};

std::vector<std::string> flags(std::vector<std::string> extra) {
  std::vector<std::string> all = kFlags;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// A connection of another process (this test) to the service's database.
class Outside {
 public:
  Outside(const std::string& kind, const std::string& spec) {
    if (kind == "sqlite") {
      if (sqlite3_open_v2(spec.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + spec);
      sqlite3_busy_timeout(db_, 30000);
      return;
    }
    pg_ = PQconnectdb(spec.c_str());
    if (PQstatus(pg_) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(pg_));
    PQsetNoticeProcessor(
        pg_, [](void*, const char*) {}, nullptr);
  }
  ~Outside() {
    if (db_) sqlite3_close(db_);
    if (pg_) PQfinish(pg_);
  }
  Outside(const Outside&) = delete;
  Outside& operator=(const Outside&) = delete;

  // Runs `sql`; the first value of its first row, or empty.
  std::string exec(const std::string& sql) {
    std::string value;
    if (db_) {
      char* err = nullptr;
      auto first = [](void* v, int n, char** values, char**) {
        auto& out = *static_cast<std::string*>(v);
        if (n > 0 && values[0] && out.empty()) out = values[0];
        return 0;
      };
      if (sqlite3_exec(db_, sql.c_str(), first, &value, &err) != SQLITE_OK) {
        std::string m = err ? err : "failed";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + m + ": " + sql);
      }
      return value;
    }
    PGresult* r = PQexec(pg_, sql.c_str());
    const auto st = PQresultStatus(r);
    std::string error =
        st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(r);
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) value = PQgetvalue(r, 0, 0);
    PQclear(r);
    if (!error.empty()) throw std::runtime_error("postgresql: " + error + sql);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
  PGconn* pg_ = nullptr;
};

struct Player {
  std::string secret, userId;
};

// Players, a friendship, a play and a news item, with every list the probes read in memory.
class Scene {
 public:
  explicit Scene(unsigned short port) : port_(port), c_(port) {}

  std::unique_ptr<Envelope> call(const std::string& path,
                                 const std::map<std::string, std::string>& fields) {
    return parseEnvelope(c_.post(path, fields).body);
  }
  Player player(const std::string& name) {
    auto e = call("/regist/", {{"name", name}});
    if (e->result != "true") throw std::runtime_error("cannot register: " + e->errorMsg);
    return {e->field("secret_id"), e->field("user_id")};
  }
  void befriend(const Player& a, const Player& b) {
    if (call("/friend/add/", {{"secret_id", a.secret}, {"user_id", b.userId}})->result != "true" ||
        call("/friend/change/", {{"secret_id", b.secret}, {"user_id", a.userId}})->result != "true")
      throw std::runtime_error("cannot make friends");
  }
  static std::map<std::string, std::string> play(const Player& p, int ms) {
    return {{"secret_id", p.secret},
            {"level", "2"},
            {"score", "100"},
            {"response", std::to_string(ms)},
            {"os", "t"}};
  }

  void build(Outside& db) {
    a = player("a");
    x = player("x");
    befriend(a, x);
    // Spends a's one-time password of the hour: the next are refused from memory.
    if (call("/onetimepass2/", {{"id", a.secret}})->result != "true")
      throw std::runtime_error("cannot issue a password");
    if (call("/ranking/maze/regist/", play(a, 90000))->result != "true")
      throw std::runtime_error("cannot play");
    db.exec("INSERT INTO news(game, date, comment) VALUES('maze', '2025-01-01 00:00:00', 'n')");
    // Each read once, so that memory holds it (the news for a second).
    HttpClient c(port_);
    if (!probeOnce(c)) throw std::runtime_error("a probe failed before the stall");
  }

  // Every reply that memory answers, once; false (with a test failure) on a wrong reply or
  // one slower than kReadBound.
  bool probeOnce(HttpClient& c) {
    struct Probe {
      const char* path;
      std::map<std::string, std::string> fields;
      std::string expect;  // text the reply must hold
    };
    const Probe probes[] = {
        {"/ranking/maze/list/world/daily/",
         {{"secret_id", a.secret}, {"level", "2"}},
         "<num>1</num>"},
        {"/ranking/maze/list/friend/daily/",
         {{"secret_id", a.secret}, {"level", "2"}},
         "<num>1</num>"},
        {"/friend/list/", {{"secret_id", a.secret}}, x.userId},
        {"/badge/ios/",
         {{"game_name", "maze"}, {"date", "2024-01-01 00:00:00"}},
         "<badge>1</badge>"},
        // Refusals.
        {"/ranking/maze/list/world/daily/",
         {{"secret_id", a.secret}, {"level", "9"}},
         service::msg::kBadLevel},
        {"/ranking/maze/list/world/daily/",
         {{"secret_id", "zz"}, {"level", "2"}},
         service::msg::kBadSecret},
        {"/nothing/", {}, service::msg::kNotFound},
        // A quota's refusal, judged in memory: never queued behind the stalled writes.
        {"/onetimepass2/", {{"id", a.secret}}, service::msg::kTooManyPasswords},
    };
    bool ok = true;
    auto timed = [&](const char* what, auto&& request, const std::string& expect) {
      const auto start = Clock::now();
      HttpReply r = request();
      const auto took = Clock::now() - start;
      EXPECT_NE(r.body.find(expect), std::string::npos) << what << ": " << r.body;
      EXPECT_LT(took, kReadBound) << what;
      ok = ok && r.body.find(expect) != std::string::npos && took < kReadBound;
    };
    for (const auto& p : probes)
      timed(
          p.path, [&] { return c.post(p.path, p.fields); }, p.expect);
    timed(
        "news", [&] { return c.request("GET", "/information/maze/jp.xml", ""); }, "n");
    return ok;
  }

  // Probes until `until`, from a connection of its own; the number of rounds.
  int probeUntil(Clock::time_point until) {
    HttpClient c(port_);
    int rounds = 0;
    while (Clock::now() < until && probeOnce(c)) {
      ++rounds;
      std::this_thread::sleep_for(20ms);
    }
    return rounds;
  }

  Player a, x;

 private:
  unsigned short port_;
  HttpClient c_;
};

// A write through its own connection: its envelope and how long it took.
struct Timed {
  std::unique_ptr<Envelope> reply;
  Clock::duration took;
};
Timed timedPost(unsigned short port, const std::string& path,
                const std::map<std::string, std::string>& fields) {
  HttpClient c(port);
  const auto start = Clock::now();
  auto body = c.post(path, fields).body;
  return {parseEnvelope(body), Clock::now() - start};
}

enum class StallKind { writeLock, frozen, longReader };

struct StallCase {
  const char* name;
  StallKind kind;
  const char* store;
  bool writesGoThrough;  // or fail cleanly
  std::vector<std::string> extra;
};

void PrintTo(const StallCase& c, std::ostream* os) {
  *os << c.name << " on " << c.store;
}

std::string caseName(const ::testing::TestParamInfo<StallCase>& info) {
  return std::string(info.param.name) + "_" + info.param.store;
}

class Stall : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stall, CachedRepliesAndRefusalsKeepAnsweringAndWritesEndInTime) {
  const StallCase& sc = GetParam();
  // A frozen database needs a cluster of its own: the shared one serves other tests.
  std::optional<OwnCluster> cluster;
  std::optional<TestDb> db;
  std::string spec;
  if (sc.kind == StallKind::frozen) {
    cluster.emplace();
    spec = cluster->url();
  } else {
    db.emplace(sc.store);
    spec = db->spec();
  }
  ServerProcess server(spec, flags(sc.extra));
  Outside outside(sc.store, spec);
  Scene scene(server.port());
  scene.build(outside);
  const bool sqlite = std::string(sc.store) == "sqlite";

  switch (sc.kind) {
    case StallKind::writeLock:
      if (sqlite) {
        outside.exec("BEGIN IMMEDIATE");
        outside.exec(
            "INSERT INTO news(game, date, comment) VALUES('other', '2000-01-01 00:00:00', '')");
      } else {
        outside.exec("BEGIN");
        outside.exec(
            "LOCK TABLE account, transfer, hit, friend, play, best, notification, news"
            " IN EXCLUSIVE MODE");
      }
      break;
    case StallKind::frozen:
      cluster->freeze();
      break;
    case StallKind::longReader:
      outside.exec(sqlite ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ");
      outside.exec("SELECT count(*) FROM play");
      break;
  }
  const auto stallEnds = Clock::now() + 3s;
  std::atomic<bool> released{false};

  // Writes, one after another, while the stall lasts: each ends in time, as it should.
  auto writes = std::async(std::launch::async, [&] {
    int done = 0;
    for (int i = 0; Clock::now() < stallEnds; ++i) {
      for (auto [path, fields] :
           {std::pair{"/changename/",
                      std::map<std::string, std::string>{{"secret_id", scene.a.secret},
                                                         {"name", "a" + std::to_string(i)}}},
            std::pair{"/ranking/maze/regist/", Scene::play(scene.a, 80000 + i)}}) {
        Timed t = timedPost(server.port(), path, fields);
        EXPECT_LT(t.took, kWriteBound) << path;
        EXPECT_TRUE(t.reply->wellFormed) << path;
        // One that ended after the stall did may have gone through.
        if (released) continue;
        if (sc.writesGoThrough) {
          EXPECT_EQ(t.reply->result, "true") << path << ": " << t.reply->errorMsg;
        } else {
          EXPECT_EQ(t.reply->result, "false") << path;
          EXPECT_TRUE(t.reply->errorMsg == service::msg::kServer ||
                      t.reply->errorMsg == service::msg::kBusy)
              << path << ": " << t.reply->errorMsg;
        }
        ++done;
      }
    }
    return done;
  });
  // A burst of writes past the one write thread and its one queue place: those that find the
  // queue full hear "busy" at once.
  auto burst = std::async(std::launch::async, [&] {
    if (sc.writesGoThrough) return;
    std::vector<std::future<Timed>> posts;
    for (int i = 0; i < 6; ++i)
      posts.push_back(std::async(std::launch::async, [&, i] {
        return timedPost(server.port(), "/changename/",
                         {{"secret_id", scene.x.secret}, {"name", "x" + std::to_string(i)}});
      }));
    int busyAtOnce = 0;
    for (auto& f : posts) {
      Timed t = f.get();
      EXPECT_LT(t.took, kWriteBound);
      busyAtOnce += t.reply->errorMsg == service::msg::kBusy && t.took < kReadBound;
    }
    EXPECT_GE(busyAtOnce, 3);
  });
  EXPECT_GT(scene.probeUntil(stallEnds), 0);
  burst.get();

  released = true;
  switch (sc.kind) {
    case StallKind::writeLock:
      outside.exec("ROLLBACK");
      break;
    case StallKind::frozen:
      cluster->thaw();
      break;
    case StallKind::longReader:
      outside.exec("COMMIT");
      break;
  }
  EXPECT_GT(writes.get(), 0);
  // Afterwards writes go through again (a new connection where the old one was given up).
  bool recovered = false;
  for (auto until = Clock::now() + 20s; !recovered && Clock::now() < until;) {
    recovered =
        timedPost(server.port(), "/changename/", {{"secret_id", scene.a.secret}, {"name", "b"}})
            .reply->result == "true";
    if (!recovered) std::this_thread::sleep_for(200ms);
  }
  EXPECT_TRUE(recovered);
  EXPECT_EQ(
      timedPost(server.port(), "/ranking/maze/regist/", Scene::play(scene.a, 70000)).reply->result,
      "true");
}

INSTANTIATE_TEST_SUITE_P(
    Stores, Stall,
    ::testing::Values(
        StallCase{"WriteLockHeldElsewhere", StallKind::writeLock, "sqlite", false, {}},
        StallCase{"WriteLockHeldElsewhere", StallKind::writeLock, "postgresql", false, {}},
        StallCase{"DatabaseFrozen", StallKind::frozen, "postgresql", false, {}},
        // A WAL ceiling of 32 pages, passed within a few plays.
        StallCase{"LongOutsideReader",
                  StallKind::longReader,
                  "sqlite",
                  true,
                  {"--checkpoint-frames", "4"}},
        StallCase{"LongOutsideReader", StallKind::longReader, "postgresql", true, {}}),
    caseName);

class Housekeeping : public ::testing::TestWithParam<std::string> {};

TEST_P(Housekeeping, AMillionExpiredRowsGoInBatchesWhileRequestsAreAnswered) {
  TestDb db(GetParam());
  ServerProcess server(db.spec(), flags({"--purge-every-ms", "100", "--purge-batch", "5000"}));
  Outside outside(GetParam(), db.spec());
  Scene scene(server.port());
  scene.build(outside);
  const bool sqlite = GetParam() == "sqlite";
  outside.exec(sqlite ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                        " WHERE i < 1000000) INSERT INTO hit(key, at, expires)"
                        " SELECT 'old ' || i, 0, 1 FROM n"
                      : "INSERT INTO hit(key, at, expires) SELECT 'old ' || i, 0, 1"
                        " FROM generate_series(1, 1000000) i");
  HttpClient c(server.port());
  bool sawPart = false;
  std::int64_t left = 1000000;
  for (auto until = Clock::now() + 120s; left > 0 && Clock::now() < until;) {
    ASSERT_TRUE(scene.probeOnce(c));
    Timed t =
        timedPost(server.port(), "/changename/", {{"secret_id", scene.a.secret}, {"name", "p"}});
    EXPECT_EQ(t.reply->result, "true") << t.reply->errorMsg;
    EXPECT_LT(t.took, kReadBound);
    left = std::stoll(outside.exec("SELECT count(*) FROM hit WHERE key LIKE 'old %'"));
    sawPart = sawPart || (left > 0 && left < 1000000);
  }
  EXPECT_EQ(left, 0);
  // Requests were answered while the purge was part-way through.
  EXPECT_TRUE(sawPart);
}

TEST_P(Housekeeping, TheFriendCachePastItsBudgetKeepsThePlayersInUse) {
  TestDb db(GetParam());
  ServerProcess server(db.spec(),
                       flags({"--friend-cache-players", "3", "--list-cache-ms", "600000"}));
  Outside outside(GetParam(), db.spec());
  Scene s(server.port());
  Player a = s.player("a"), fa = s.player("fa"), b = s.player("b"), fb = s.player("fb");
  s.befriend(a, fa);
  s.befriend(b, fb);
  auto friendName = [&](const Player& p) {
    auto rows = s.call("/friend/list/", {{"secret_id", p.secret}})->rows();
    return rows.size() == 1 ? rows[0]["name"] : std::string("?");
  };
  EXPECT_EQ(friendName(b), "fb");
  EXPECT_EQ(friendName(a), "fa");
  // Changed behind the service's back: only a list read afresh shows it.
  outside.exec("UPDATE account SET name = 'fa2' WHERE user_id = '" + fa.userId + "'");
  outside.exec("UPDATE account SET name = 'fb2' WHERE user_id = '" + fb.userId + "'");
  // Three more players' lists, with a's asked for between them: three players fit.
  for (const char* name : {"c", "d", "e"}) {
    Player other = s.player(name);
    EXPECT_EQ(s.call("/friend/list/", {{"secret_id", other.secret}})->result, "true");
    EXPECT_EQ(friendName(a), "fa");
  }
  EXPECT_EQ(friendName(a), "fa");   // kept, being in use
  EXPECT_EQ(friendName(b), "fb2");  // the least recently used left, and is read again
}

INSTANTIATE_TEST_SUITE_P(Stores, Housekeeping, ::testing::ValuesIn(storeKinds()), StoreKindName());

}  // namespace
}  // namespace maze::testing
