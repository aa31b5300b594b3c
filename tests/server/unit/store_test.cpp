// The stores below the service: play writers whose batches hold a failing play keep the others;
// best rows and friend caps stay right when several processes write at once; the PostgreSQL
// schema's versions; the SQLite store's WAL stays bounded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

#include "service/crypto.h"
#include "store/known_best.h"
#include "store/open.h"
#include "store/pg_store.h"
#include "support/test_db.h"

namespace maze::store {
namespace {

NewPlay playOf(std::int64_t account, std::int64_t score) {
  NewPlay p;
  p.account = account;
  p.game = "maze";
  p.level = 1;
  p.score = score;
  p.response = 1000;
  p.os = std::string(1, 't');  // not a literal: GCC 12 warns falsely on it
  p.dayKey = 20000;
  p.weekKey = 19998;
  return p;
}

class EachStore : public ::testing::TestWithParam<std::string> {
 protected:
  // Each store opened on one database stands for a process of its own.
  static std::unique_ptr<Store> open(const maze::testing::TestDb& db, WriterLimits writer = {}) {
    StoreSpec spec;
    std::string error;
    std::unique_ptr<Store> opened;
    SqliteOptions sqlite;
    PgOptions pg;
    sqlite.writer = pg.writer = writer;
    if (parseStoreSpec(db.spec(), spec)) opened = openStore(spec, sqlite, pg, error);
    if (!opened) throw std::runtime_error("cannot open the store: " + error);
    return opened;
  }
};

// A batch job handed to the writer runs on its thread, between batches of plays: the plays
// queued before it have committed when it runs, and its own writes commit like any other.
TEST_P(EachStore, WriterJobsRunOnTheWriterBetweenBatches) {
  maze::testing::TestDb db(GetParam());
  auto opened = open(db);
  Store& store = *opened;
  Account a;
  ASSERT_EQ(store.createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  std::atomic<int> committed{0};
  for (int i = 0; i < 50; ++i)
    store.submitPlay(playOf(a.id, i), [&](Err e) { committed += e == Err::none; });
  struct Ran {
    std::thread::id thread;
    Err hit = Err::failed;
    std::size_t playsBefore = 0;
  };
  std::promise<Ran> ran;
  std::function<void()> job = [&] {
    Ran r{std::this_thread::get_id()};
    std::vector<OwnPlay> own;
    if (store.ownBest(a.id, "maze", 1, 1000, own) == Err::none) r.playsBefore = own.size();
    std::vector<HitSync> hits{{"batch", 1000, {10}}};
    int processes = 0;
    r.hit = store.syncHits(hits, "job", 10, 1000, false, processes);
    ran.set_value(r);
  };
  ASSERT_TRUE(store.runOnWriter(job));
  Ran r = ran.get_future().get();
  EXPECT_NE(r.thread, std::this_thread::get_id());
  EXPECT_EQ(r.playsBefore, 50u);
  EXPECT_EQ(r.hit, Err::none);
  std::vector<HitSync> read{{"batch", 1000, {}}};
  int processes = 0;
  ASSERT_EQ(store.syncHits(read, "reader", 11, 1000, false, processes), Err::none);
  EXPECT_EQ(read[0].count, 1);  // the job's hit is there
  store.stopPlayWriter();
  EXPECT_EQ(committed.load(), 50);
  std::function<void()> late = [] {};
  EXPECT_FALSE(store.runOnWriter(late));  // no writer any more
  EXPECT_TRUE(late);                      // left with the caller
}

TEST_P(EachStore, QueuedPlaysSurviveAFailingNeighbour) {
  maze::testing::TestDb db(GetParam());
  auto opened = open(db);
  Store& store = *opened;
  Account a;
  ASSERT_EQ(store.createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  // Submitted without waiting, so they queue up behind each other and share transactions;
  // every tenth names no account, which the store refuses.
  constexpr int kPlays = 300;
  std::mutex mu;
  std::vector<Err> results(kPlays, Err::failed);
  std::atomic<int> answers{0};
  for (int i = 0; i < kPlays; ++i)
    store.submitPlay(playOf(i % 10 == 9 ? a.id + 1000 : a.id, i), [&, i](Err e) {
      std::lock_guard lock(mu);
      results[i] = e;
      ++answers;
    });
  store.stopPlayWriter();
  ASSERT_EQ(answers.load(), kPlays);
  for (int i = 0; i < kPlays; ++i) EXPECT_EQ(results[i] == Err::none, i % 10 != 9) << "play " << i;
  std::vector<OwnPlay> own;
  ASSERT_EQ(store.ownBest(a.id, "maze", 1, 1000, own), Err::none);
  EXPECT_EQ(own.size(), std::size_t(kPlays - kPlays / 10));
  std::vector<RankEntry> top;
  ASSERT_EQ(store.topRanking("maze", 1, PeriodKind::daily, 20000, 10, top), Err::none);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].score, kPlays - 2);  // the best of the plays that went in
}

// One batch keeps the order in which a player's plays came (own records that tie list in that
// order) and every value as it was: texts that an array's text form would have to quote, the
// ends of the integer ranges.
TEST_P(EachStore, ABatchKeepsThePlaysInOrderAndTheirValues) {
  maze::testing::TestDb db(GetParam());
  auto opened = open(db);
  Store& store = *opened;
  Account a;
  ASSERT_EQ(store.createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  const std::string texts[] = {
      "",  "\"q\"", "back\\slash", "{a,b}", "NULL", "x y", "\xe3\x81\x82\xe3\x81\x84",
      "'", ",",     "\t"};
  std::vector<NewPlay> plays;
  for (int i = 0; i < 40; ++i) {
    NewPlay p = playOf(a.id, 100);
    p.os = texts[i % std::size(texts)];
    p.createdMs = i % 3 == 0 ? std::numeric_limits<std::int64_t>::max() - i : 1000 + i;
    p.level = i % 2;
    plays.push_back(p);
  }
  plays[5].score = std::numeric_limits<std::int64_t>::min();
  plays[6].response = -1;
  // Held behind a job, so that they all go in one batch.
  std::promise<void> queued;
  std::function<void()> hold = [wait = queued.get_future().share()] { wait.wait(); };
  ASSERT_TRUE(store.runOnWriter(hold));
  std::atomic<int> stored{0};
  for (const NewPlay& p : plays) store.submitPlay(p, [&](Err e) { stored += e == Err::none; });
  queued.set_value();
  store.stopPlayWriter();
  ASSERT_EQ(stored.load(), int(plays.size()));
  for (int level = 0; level < 2; ++level) {
    std::vector<std::int64_t> want, got;
    for (const NewPlay& p : plays)
      if (p.level == level && p.score == 100 && p.response == 1000) want.push_back(p.createdMs);
    std::vector<OwnPlay> own;
    ASSERT_EQ(store.ownBest(a.id, "maze", level, 100, own), Err::none);
    for (const OwnPlay& o : own)
      if (o.score == 100 && o.response == 1000) got.push_back(o.createdMs);
    EXPECT_EQ(got, want) << "level " << level;
  }
  if (GetParam() == "postgresql") {
    // A player's plays of one level in the order they came; levels apart may go in any order.
    std::string want;
    for (int level = 0; level < 2; ++level)
      for (const NewPlay& p : plays)
        if (p.level == level)
          want += p.os + "|" + std::to_string(p.score) + "|" + std::to_string(p.response) + "|" +
                  std::to_string(p.createdMs) + "|" + std::to_string(p.level) + ";";
    EXPECT_EQ(db.query("SELECT string_agg(os || '|' || score || '|' || response || '|' || created"
                       " || '|' || level, ';' ORDER BY level, id) || ';' FROM play"),
              want);
  }
}

// A writer that skips the best-row upserts a play cannot win must judge by what the database
// holds at least, never by what it wrote itself alone.
TEST_P(EachStore, BestRowsStayRightWhenAnotherProcessWritesBetterPlays) {
  maze::testing::TestDb db(GetParam());
  auto one = open(db), two = open(db);
  Account a;
  ASSERT_EQ(one->createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  auto play = [&](Store& s, std::int64_t score, std::int64_t response, std::int64_t day = 20000) {
    NewPlay p = playOf(a.id, score);
    p.response = response;
    p.dayKey = day;
    ASSERT_EQ(s.addPlay(p), Err::none);
  };
  // The best row of each kind as "score/response", through the other store.
  auto best = [&](PeriodKind kind, std::int64_t period) {
    std::vector<RankEntry> top;
    EXPECT_EQ(two->topRanking("maze", 1, kind, period, 10, top), Err::none);
    EXPECT_LE(top.size(), 1u);
    return top.empty() ? std::string("none")
                       : std::to_string(top[0].score) + "/" + std::to_string(top[0].response);
  };
  auto all = [&] {
    return best(PeriodKind::daily, 20000) + " " + best(PeriodKind::weekly, 19998) + " " +
           best(PeriodKind::past, 0);
  };
  play(*one, 50, 5000);
  play(*two, 80, 5000);
  play(*one, 60, 5000);  // better than what `one` wrote, worse than what is stored
  EXPECT_EQ(all(), "80/5000 80/5000 80/5000");
  play(*one, 80, 4000);  // the same score, faster
  EXPECT_EQ(all(), "80/4000 80/4000 80/4000");
  play(*two, 80, 4000);  // a tie keeps the earlier play
  play(*two, 70, 1);
  EXPECT_EQ(all(), "80/4000 80/4000 80/4000");
  play(*one, 90, 9000);
  EXPECT_EQ(all(), "90/9000 90/9000 90/9000");
  play(*one, 10, 9000, 20001);  // the next day starts its own row
  EXPECT_EQ(best(PeriodKind::daily, 20001), "10/9000");
  EXPECT_EQ(all(), "90/9000 90/9000 90/9000");
}

// Asks that reach a player at the same moment through several processes cannot together go
// past the cap on requests waiting for its answer.
TEST_P(EachStore, LinkCapHoldsWhenProcessesAskAtOnce) {
  maze::testing::TestDb db(GetParam());
  constexpr int kStores = 6, kAskers = 16, kTargets = 6, kMaxPending = 3;
  std::vector<std::unique_ptr<Store>> stores;
  for (int i = 0; i < kStores; ++i) stores.push_back(open(db));
  int next = 100000000;
  auto account = [&] {
    Account a;
    std::string id = std::to_string(next++);
    EXPECT_EQ(stores[0]->createAccount(id, service::sha256(id), "a", 0, a), Err::none);
    return a;
  };
  std::vector<Account> askers;
  for (int i = 0; i < kAskers; ++i) askers.push_back(account());
  // Each round: every asker asks one new player at the same moment.
  for (int round = 0; round < kTargets; ++round) {
    Account target = account();
    std::atomic<int> ready{0};
    std::vector<Err> results(kAskers, Err::failed);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAskers; ++i)
      threads.emplace_back([&, i] {
        ++ready;
        while (ready.load() < kAskers) std::this_thread::yield();
        FriendAskOutcome out;
        results[i] =
            stores[i % kStores]->friendAsk(askers[i].id, target.id, 200, kMaxPending, 0, out);
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), Err::none), kMaxPending) << round;
    EXPECT_EQ(std::count(results.begin(), results.end(), Err::limited), kAskers - kMaxPending);
    std::vector<FriendLink> links;
    ASSERT_EQ(stores[1]->friendLinks(target.id, links), Err::none);
    EXPECT_EQ(links.size(), std::size_t(kMaxPending)) << round;
  }
}

// Keeps the disk busy the way other processes on a shared machine do: large writes, each
// flushed, so that every fsync of the store waits behind them.
class DiskPressure {
 public:
  explicit DiskPressure(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] { run(); });
  }
  ~DiskPressure() {
    stop_ = true;
    thread_.join();
    std::filesystem::remove(path_);
  }
  int flushes() const { return flushes_.load(); }

 private:
  void run() {
    const std::vector<char> chunk(8 << 20, 'x');
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    // Rewrites the same 64 MiB, so the file never grows past that.
    for (int i = 0; !stop_; i = (i + 1) % 8) {
      if (::pwrite(fd, chunk.data(), chunk.size(), off_t(i) * off_t(chunk.size())) < 0) break;
      ::fdatasync(fd);
      ++flushes_;
    }
    ::close(fd);
  }
  std::string path_;
  std::atomic<bool> stop_{false};
  std::atomic<int> flushes_{0};
  std::thread thread_;
};

TEST(SqliteStore, WalStaysSmallUnderSteadyWritesAndReads) {
  maze::testing::TempDir dir;
  SqliteOptions options;
  options.checkpointFrames = 64;
  SqliteStore store(dir.file("maze.db"), options);
  ASSERT_TRUE(store.ok()) << store.error();
  Account a;
  ASSERT_EQ(store.createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  DiskPressure pressure(dir.file("ballast"));
  // Readers keep snapshots open all the time, so passive checkpoints alone would never let
  // the WAL start anew; the busy disk stalls each checkpoint's fsync. One commit per play,
  // several frames each: over 200 MiB of WAL if it never started anew.
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      std::vector<RankEntry> top;
      while (writing.load()) {
        EXPECT_EQ(store.topRanking("maze", 1, PeriodKind::daily, 20000, 10, top), Err::none);
        ++reads;
      }
    });
  constexpr int kPlays = 12000;
  std::uintmax_t largest = 0;
  const auto wal = std::filesystem::path(dir.file("maze.db") + "-wal");
  for (int i = 0; i < kPlays; ++i) {
    ASSERT_EQ(store.addPlay(playOf(a.id, i)), Err::none);
    std::error_code ec;
    if (auto size = std::filesystem::file_size(wal, ec); !ec) largest = std::max(largest, size);
  }
  writing = false;
  for (auto& t : readers) t.join();
  EXPECT_GT(reads.load(), 0);
  // The ceiling is 8 x 64 frames of about 4 KiB; one play's transaction adds a few more.
  EXPECT_LT(largest, std::uintmax_t(4) << 20) << "the WAL grew past its ceiling";
  std::vector<OwnPlay> own;
  ASSERT_EQ(store.ownBest(a.id, "maze", 1, kPlays + 1, own), Err::none);
  EXPECT_EQ(own.size(), std::size_t(kPlays));
}

// Processes that start together against a new database take turns: one creates the schema,
// the others find it, and every one of them starts.
TEST(PgStore, SchemaIsCreatedOnceWhenManyStartTogether) {
  maze::testing::TestDb db("postgresql");
  constexpr int kStarts = 6;
  std::vector<std::string> errors(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.emplace_back([&, i] {
      PgStore store(db.spec());
      errors[i] = store.ok() ? "" : store.error();
    });
  for (auto& t : starts) t.join();
  for (int i = 0; i < kStarts; ++i) EXPECT_EQ(errors[i], "") << "start " << i;
  EXPECT_EQ(db.query("SELECT string_agg(version::text, ',' ORDER BY version) FROM maze_schema"),
            "1,2,3");
  EXPECT_EQ(PgStore::schemaVersion(), 3);
}

// A play's account is checked once per statement rather than by a foreign key, on a new
// database and on one migrated with plays in it: a statement that names a missing account
// fails whole, with the foreign key's code, and an account that has plays cannot go.
TEST(PgStore, PlaysNeedTheirAccountWithoutAForeignKey) {
  maze::testing::TestDb db("postgresql");
  Account a, b;
  {
    PgStore store(db.spec());
    ASSERT_TRUE(store.ok()) << store.error();
    ASSERT_EQ(store.createAccount("100000001", service::sha256("a"), "a", 0, a), Err::none);
    ASSERT_EQ(store.createAccount("100000002", service::sha256("b"), "b", 0, b), Err::none);
    ASSERT_EQ(store.addPlay(playOf(a.id, 10)), Err::none);
  }
  // Back to the schema before the check, the play kept: the next start migrates it again.
  db.query(
      "DROP TRIGGER play_account_insert ON play; DROP TRIGGER play_account_update ON play;"
      " DROP TRIGGER account_keeps_plays ON account; DROP FUNCTION play_accounts_exist();"
      " DROP FUNCTION account_without_plays();"
      " ALTER TABLE play ADD CONSTRAINT play_account_fkey FOREIGN KEY (account)"
      " REFERENCES account(id); DELETE FROM maze_schema WHERE version = 3");
  for (const char* when : {"migrated", "new"}) {
    SCOPED_TRACE(when);
    std::unique_ptr<maze::testing::TestDb> fresh;
    if (std::string(when) == "new") {
      fresh = std::make_unique<maze::testing::TestDb>("postgresql");
      PgStore store(fresh->spec());
      ASSERT_TRUE(store.ok()) << store.error();
      ASSERT_EQ(store.createAccount("100000001", service::sha256("a"), "a", 0, a), Err::none);
      ASSERT_EQ(store.createAccount("100000002", service::sha256("b"), "b", 0, b), Err::none);
      ASSERT_EQ(store.addPlay(playOf(a.id, 10)), Err::none);
    }
    const maze::testing::TestDb& on = fresh ? *fresh : db;
    PgStore store(on.spec());
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_EQ(on.query("SELECT count(*) FROM pg_constraint WHERE conname = 'play_account_fkey'"),
              "0");
    // Through the store: alone, and in a batch beside a good play.
    EXPECT_EQ(store.addPlay(playOf(b.id + 1000, 10)), Err::conflict);
    EXPECT_EQ(store.addPlays({playOf(b.id, 20), playOf(b.id + 1000, 30)}), Err::conflict);
    EXPECT_EQ(store.addPlay(playOf(b.id, 40)), Err::none);
    auto refused = [&](const std::string& sql) {
      try {
        on.query(sql);
      } catch (const std::runtime_error& e) {
        return std::string(e.what());
      }
      return std::string("done");
    };
    const std::string ida = std::to_string(a.id), idb = std::to_string(b.id);
    const std::string missing = std::to_string(b.id + 1000);
    EXPECT_NE(refused("INSERT INTO play(account, game, level, score, response, os, created)"
                      " VALUES(" +
                      ida + ", 'maze', 1, 5, 1000, 't', 0), (" + missing +
                      ", 'maze', 1, 5, 1000, 't', 0)")
                  .find("names no account"),
              std::string::npos);
    EXPECT_NE(refused("UPDATE play SET account = " + missing + " WHERE account = " + ida)
                  .find("names no account"),
              std::string::npos);
    EXPECT_NE(refused("DELETE FROM account WHERE id = " + ida).find("has plays"),
              std::string::npos);
    std::vector<OwnPlay> own;
    ASSERT_EQ(store.ownBest(a.id, "maze", 1, 10, own), Err::none);
    EXPECT_EQ(own.size(), 1u);  // nothing of the refused statements went in
    ASSERT_EQ(store.ownBest(b.id, "maze", 1, 10, own), Err::none);
    EXPECT_EQ(own.size(), 1u);
    // Plays moved to another account that exists, and an account without plays, may go.
    EXPECT_EQ(refused("UPDATE play SET account = " + idb + " WHERE account = " + ida), "done");
    EXPECT_EQ(refused("DELETE FROM account WHERE id = " + ida), "done");
  }
}

TEST(PgStore, RefusesASchemaNewerThanItKnowsAndKeepsTheData) {
  maze::testing::TestDb db("postgresql");
  {
    PgStore store(db.spec());
    ASSERT_TRUE(store.ok()) << store.error();
    Account a;
    ASSERT_EQ(store.createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  }
  db.query("INSERT INTO maze_schema(version) VALUES(" +
           std::to_string(PgStore::schemaVersion() + 1) + ")");
  PgStore newer(db.spec());
  EXPECT_FALSE(newer.ok());
  EXPECT_NE(newer.error().find("newer"), std::string::npos) << newer.error();
  EXPECT_EQ(db.query("SELECT count(*) FROM account"), "1");
}

TEST(StoreSetting, KindAndTargetAndWhatMessagesShow) {
  struct Case {
    const char* setting;
    bool ok;
    StoreKind kind;
    const char* target;
    const char* shown;
  };
  const Case cases[] = {
      {"maze.db", true, StoreKind::sqlite, "maze.db", "maze.db"},
      {"sqlite:/var/lib/maze.db", true, StoreKind::sqlite, "/var/lib/maze.db", "/var/lib/maze.db"},
      {"sqlite:", false, StoreKind::sqlite, "", ""},
      {"", false, StoreKind::sqlite, "", ""},
      {"postgresql://maze@db:5432/maze", true, StoreKind::postgresql,
       "postgresql://maze@db:5432/maze", "postgresql://maze@db:5432/maze"},
      {"postgres://maze:hunter2@db/maze", true, StoreKind::postgresql,
       "postgres://maze:hunter2@db/maze", "postgres://maze@db/maze"},
      {"postgresql://db/maze?user=m&password=hunter2", true, StoreKind::postgresql,
       "postgresql://db/maze?user=m&password=hunter2", "postgresql://db/maze?..."},
  };
  for (const auto& c : cases) {
    StoreSpec spec;
    EXPECT_EQ(parseStoreSpec(c.setting, spec), c.ok) << c.setting;
    if (!c.ok) continue;
    EXPECT_EQ(spec.kind, c.kind) << c.setting;
    EXPECT_EQ(spec.target, c.target) << c.setting;
    EXPECT_EQ(describe(spec), c.shown) << c.setting;
  }
}

// What the database file and its WAL hold, as bytes.
std::string fileBytes(const std::string& db) {
  std::string all;
  for (const std::string& path : {db, db + "-wal"}) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    all += bytes.str();
  }
  return all;
}

// A transfer's sealed secret opens with a short password: once used, replaced or expired it
// must not stay readable in free space of the file.
TEST(SqliteStore, DeletedTransfersLeaveNoBytesBehind) {
  maze::testing::TempDir dir;
  const std::string db = dir.file("maze.db");
  const std::string used = "USED-SECRET-0001", replaced = "REPL-SECRET-0002",
                    expired = "EXPD-SECRET-0003";
  {
    SqliteStore store(db);
    ASSERT_TRUE(store.ok()) << store.error();
    Account a, b;
    ASSERT_EQ(store.createAccount("100000001", service::sha256("a"), "a", 0, a), Err::none);
    ASSERT_EQ(store.createAccount("100000002", service::sha256("b"), "b", 0, b), Err::none);
    auto transfer = [](std::int64_t account, const std::string& sealed) {
      Transfer t;
      t.account = account;
      t.bucket = 7;
      t.salt.assign(16, 0x5A);
      t.sealed.assign(sealed.begin(), sealed.end());
      return t;
    };
    ASSERT_EQ(store.putTransfer(transfer(a.id, replaced), 1000, 0), Err::none);
    ASSERT_EQ(store.putTransfer(transfer(b.id, expired), 500, 0), Err::none);
    const std::string before = fileBytes(db);
    for (const auto& secret : {replaced, expired})
      ASSERT_NE(before.find(secret), std::string::npos);

    ASSERT_EQ(store.putTransfer(transfer(a.id, used), 1000, 0), Err::none);  // replaces
    std::vector<Transfer> open;
    ASSERT_EQ(store.transferCandidates(7, 600, open), Err::none);  // b's has expired by 600
    ASSERT_EQ(open.size(), 1u);
    Transfer taken;
    ASSERT_EQ(store.takeTransfer(open[0].id, 600, taken), Err::none);
    EXPECT_EQ(std::string(taken.sealed.begin(), taken.sealed.end()), used);
    EXPECT_EQ(store.takeTransfer(open[0].id, 600, taken), Err::notFound);  // works once
    ASSERT_EQ(store.purgeExpired(600), Err::none);
    ASSERT_EQ(store.transferCandidates(7, 0, open), Err::none);
    EXPECT_TRUE(open.empty());
  }  // closing copies the WAL back into the file
  const std::string after = fileBytes(db);
  for (const auto& secret : {used, replaced, expired})
    EXPECT_EQ(after.find(secret), std::string::npos) << secret;
}

// Hits shared in batches: each counts for one window, whichever process wrote it, and purging
// forgets only those past their window.
TEST_P(EachStore, SharedHitsCountWithinTheirWindow) {
  maze::testing::TestDb db(GetParam());
  auto one = open(db), two = open(db);
  auto sync = [](Store& store, const char* process, std::int64_t now,
                 std::vector<std::int64_t> hits) {
    std::vector<HitSync> keys{{"k", 100, std::move(hits)}, {"other", 100, {}}};
    int processes = 0;
    EXPECT_EQ(store.syncHits(keys, process, now, 1000, false, processes), Err::none);
    EXPECT_EQ(keys[1].count, 0);
    return keys[0].count;
  };
  EXPECT_EQ(sync(*one, "one", 10, {0, 10}), 2);
  EXPECT_EQ(sync(*two, "two", 100, {100}), 2);  // the hit at 0 has left the window
  EXPECT_EQ(sync(*one, "one", 110, {}), 1);
  ASSERT_EQ(one->purgeExpired(150), Err::none);
  EXPECT_EQ(sync(*two, "two", 199, {}), 1);  // the hit at 100 is kept until its window ends
  EXPECT_EQ(sync(*two, "two", 200, {}), 0);
}

// Transfers by bucket: only unexpired ones are candidates, and one is taken once however many
// processes try.
TEST_P(EachStore, TransfersAreFoundByBucketAndTakenOnce) {
  maze::testing::TestDb db(GetParam());
  auto one = open(db), two = open(db);
  Account a, b;
  ASSERT_EQ(one->createAccount("100000001", service::sha256("a"), "a", 0, a), Err::none);
  ASSERT_EQ(one->createAccount("100000002", service::sha256("b"), "b", 0, b), Err::none);
  auto transfer = [](std::int64_t account, int bucket, unsigned char mark) {
    Transfer t;
    t.account = account;
    t.bucket = bucket;
    t.salt.assign(16, mark);
    t.tag.fill(mark);
    t.sealed.assign(32, mark);
    return t;
  };
  ASSERT_EQ(one->putTransfer(transfer(a.id, 7, 1), 1000, 0), Err::none);
  ASSERT_EQ(one->putTransfer(transfer(b.id, 7, 2), 500, 0), Err::none);
  ASSERT_EQ(one->putTransfer(transfer(a.id, 7, 3), 1000, 0), Err::none);  // replaces a's
  std::vector<Transfer> open7, open8;
  ASSERT_EQ(two->transferCandidates(7, 400, open7), Err::none);
  ASSERT_EQ(two->transferCandidates(8, 400, open8), Err::none);
  EXPECT_TRUE(open8.empty());
  ASSERT_EQ(open7.size(), 2u);
  std::sort(open7.begin(), open7.end(),
            [](const Transfer& x, const Transfer& y) { return x.account < y.account; });
  EXPECT_EQ(open7[0].account, a.id);
  EXPECT_EQ(open7[0].salt, std::vector<unsigned char>(16, 3));
  EXPECT_EQ(open7[0].tag[0], 3);
  EXPECT_EQ(open7[0].sealed, std::vector<unsigned char>(32, 3));
  ASSERT_EQ(two->transferCandidates(7, 600, open7), Err::none);  // b's has expired
  ASSERT_EQ(open7.size(), 1u);
  const std::int64_t id = open7[0].id;
  std::atomic<int> taken{0}, missed{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      Transfer t;
      Err e = (i % 2 ? *one : *two).takeTransfer(id, 600, t);
      if (e == Err::none && t.account == a.id) ++taken;
      if (e == Err::notFound) ++missed;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), 1);
  EXPECT_EQ(missed.load(), 7);
}

// The writers' memory of best rows keeps the players used last, and a rollback gives back what
// the database still holds, also of a player pushed out meanwhile.
TEST(KnownBest, KeepsThePlayersUsedLastAndRollsBack) {
  KnownBest known(2);
  std::uint64_t a = 0, b = 0, c = 0;
  ASSERT_TRUE(known.key(playOf(1, 0), a));
  ASSERT_TRUE(known.key(playOf(2, 0), b));
  ASSERT_TRUE(known.key(playOf(3, 0), c));
  NewPlay otherGame = playOf(1, 0);
  otherGame.game = "other";
  std::uint64_t d = 0;
  ASSERT_TRUE(known.key(otherGame, d));
  EXPECT_NE(a, d);
  NewPlay outside = playOf(1, 0);
  outside.level = 4;
  std::uint64_t unused = 0;
  EXPECT_FALSE(known.key(outside, unused));

  auto scoreOf = [&](std::uint64_t key) { return known.find(key).kinds[0].score; };
  known.learn(a, 0, {20000, 10, 100});
  known.learn(b, 0, {20000, 20, 100});
  EXPECT_EQ(scoreOf(a), 10);  // a is now the one used last
  known.learn(c, 0, {20000, 30, 100});
  EXPECT_EQ(known.size(), 2u);
  EXPECT_EQ(known.find(b).kinds[0].period, -1);  // b went
  EXPECT_EQ(scoreOf(a), 10);
  EXPECT_EQ(scoreOf(c), 30);

  // Within a period the better row stays; a later period replaces it; an earlier one does not.
  known.learn(a, 0, {20000, 5, 100});
  EXPECT_EQ(scoreOf(a), 10);
  known.learn(a, 0, {20000, 10, 90});
  EXPECT_EQ(known.find(a).kinds[0].response, 90);
  known.learn(a, 0, {20001, 1, 100});
  known.learn(a, 0, {20000, 50, 100});
  EXPECT_EQ(known.find(a).kinds[0].period, 20001);
  EXPECT_TRUE(KnownBest::mayWin(known.find(a), 0, 20001, 2, 100));
  EXPECT_FALSE(KnownBest::mayWin(known.find(a), 0, 20001, 1, 100));  // a tie wins nothing
  EXPECT_TRUE(KnownBest::mayWin(known.find(a), 0, 20002, 0, 100));
  EXPECT_TRUE(KnownBest::mayWin(known.find(a), 1, 19998, 0, 100));

  // c, then a, are changed in a transaction; b comes in and pushes c out; all rolls back.
  known.begin();
  known.learn(c, 0, {20000, 40, 100});
  known.learn(a, 0, {20001, 9, 100});
  known.learn(b, 0, {20000, 70, 100});
  EXPECT_EQ(known.find(c).kinds[0].period, -1);
  known.rollback();
  EXPECT_EQ(known.size(), 2u);
  EXPECT_EQ(known.find(b).kinds[0].period, -1);
  EXPECT_EQ(scoreOf(c), 30);
  EXPECT_EQ(scoreOf(a), 1);
  // Committed, it stays.
  known.begin();
  known.learn(b, 0, {20000, 70, 100});
  known.commit();
  known.rollback();
  EXPECT_EQ(scoreOf(b), 70);
}

// The writer runs above the threads that hand it plays, where the process may raise it, so
// that busy I/O threads cannot starve it; where it may not, it runs level with them.
TEST(SqliteStore, WriterRunsAboveTheOtherThreads) {
  auto niceOfThisThread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
  const int mine = niceOfThisThread();
  bool mayRaise = false;
  std::thread([&] {
    mayRaise = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), mine - 1) == 0;
  }).join();
  maze::testing::TempDir dir;
  SqliteStore store(dir.file("maze.db"));
  ASSERT_TRUE(store.ok()) << store.error();
  std::promise<int> seen;
  std::function<void()> job = [&] { seen.set_value(niceOfThisThread()); };
  ASSERT_TRUE(store.runOnWriter(job));
  const int writer = seen.get_future().get();
  EXPECT_EQ(writer, mayRaise ? std::max(mine - WriterLimits{}.priorityBoost, -20) : mine);
  EXPECT_EQ(niceOfThisThread(), mine);
}

// Plays that cannot beat a best row skip its upsert. Whatever the store knows or has forgotten
// (a restart, a second store writing to the same database, plays of earlier periods, a
// transaction that rolls back, a memory too small for the players, one batch holding many plays
// of each player), every list must read as if each play had been written in full, one by one.
TEST_P(EachStore, BestRowsAreThoseOfEveryPlayWhateverTheStoreRemembers) {
  maze::testing::TestDb db(GetParam());
  auto first = open(db);
  std::vector<Account> accounts(6);
  for (std::size_t i = 0; i < accounts.size(); ++i)
    ASSERT_EQ(
        first->createAccount(std::to_string(100000001 + i), service::sha256(std::to_string(i)),
                             "p" + std::to_string(i), 0, accounts[i]),
        Err::none);
  auto second = open(db);

  // The expected best of each (level, kind, period, account): score, then time, then the
  // earlier play.
  using Key = std::tuple<int, int, std::int64_t, std::int64_t>;
  struct Best {
    std::int64_t score, response, order;
  };
  std::map<Key, Best> expected;
  std::int64_t order = 0;
  auto expect = [&](const NewPlay& p) {
    ++order;
    const std::pair<int, std::int64_t> periods[] = {{0, p.dayKey}, {1, p.weekKey}, {2, 0}};
    for (auto [kind, period] : periods) {
      auto [it, added] = expected.try_emplace({p.level, kind, period, p.account},
                                              Best{p.score, p.response, order});
      Best& b = it->second;
      if (!added && (p.score > b.score || (p.score == b.score && p.response < b.response)))
        b = {p.score, p.response, order};
    }
  };
  std::mt19937 rng(7);
  auto randomPlay = [&] {
    NewPlay p = playOf(accounts[rng() % accounts.size()].id, std::int64_t(rng() % 8));
    p.level = int(rng() % 2);
    p.response = 1000 + std::int64_t(rng() % 3) * 100;  // ties on both keys are common
    p.dayKey = 20000 + std::int64_t(rng() % 4);         // days in any order
    p.weekKey = p.dayKey < 20002 ? 19998 : 20002;
    return p;
  };
  // Plays queued behind a job that holds the writer, so that they all go in one batch.
  auto oneBatch = [&](Store& store, std::vector<NewPlay> plays) {
    std::promise<void> queued;
    std::function<void()> hold = [wait = queued.get_future().share()] { wait.wait(); };
    ASSERT_TRUE(store.runOnWriter(hold));
    std::mutex mu;
    std::condition_variable cv;
    std::size_t answered = 0, stored = 0;
    for (NewPlay& p : plays)
      store.submitPlay(p, [&](Err e) {
        std::lock_guard lock(mu);
        ++answered;
        stored += e == Err::none;
        cv.notify_all();
      });
    queued.set_value();
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return answered == plays.size(); });
    EXPECT_EQ(stored, plays.size());
  };
  struct Phase {
    const char* what;
    int plays;
    std::function<void(NewPlay&)> write;
  };
  const Phase phases[] = {
      {"one store", 400,
       [&](NewPlay& p) {
         ASSERT_EQ(first->addPlay(p), Err::none);
         expect(p);
       }},
      {"after a restart", 200,
       [&](NewPlay& p) {
         ASSERT_EQ(first->addPlay(p), Err::none);
         expect(p);
       }},
      {"two stores on one database", 400,
       [&](NewPlay& p) {
         ASSERT_EQ((order % 2 ? first : second)->addPlay(p), Err::none);
         expect(p);
       }},
      {"transactions that roll back", 200,
       [&](NewPlay& p) {
         // A strong play and one that names no account: neither is stored.
         NewPlay strong = p, broken = p;
         strong.score = 1000;
         broken.account = accounts.back().id + 1000;
         EXPECT_NE(first->addPlays({strong, broken}), Err::none);
         ASSERT_EQ(first->addPlay(p), Err::none);
         expect(p);
       }},
      {"a memory of two players", 300,
       [&](NewPlay& p) {
         ASSERT_EQ(first->addPlay(p), Err::none);
         expect(p);
       }},
      {"one batch, each player many times", 0, nullptr},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    const std::string what = phase.what;
    if (what == "after a restart" || what == "a memory of two players") {
      first.reset();
      WriterLimits small;
      if (what == "a memory of two players") small.knownBest = 2;
      first = open(db, small);
    }
    for (int i = 0; i < phase.plays; ++i) {
      NewPlay p = randomPlay();
      phase.write(p);
    }
    if (what == "one batch, each player many times") {
      // Times of one player's own, so that ties between players cannot hang on the order in
      // which one batch numbers its plays; ties within a player's plays are common.
      for (int round = 0; round < 3; ++round) {
        std::vector<NewPlay> plays;
        for (int i = 0; i < 120; ++i) {
          NewPlay p = randomPlay();
          const auto who = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const Account& a) { return a.id == p.account; });
          p.response = 1001 + (who - accounts.begin()) + std::int64_t(rng() % 2) * 100;
          plays.push_back(p);
          expect(p);
        }
        oneBatch(round == 1 ? *second : *first, plays);
      }
    }
    for (int level = 0; level < 2; ++level)
      for (int kind = 0; kind < 3; ++kind)
        for (std::int64_t period : kind == 0 ? std::vector<std::int64_t>{20000, 20001, 20002, 20003}
                                   : kind == 1 ? std::vector<std::int64_t>{19998, 20002}
                                               : std::vector<std::int64_t>{0}) {
          std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> want;
          for (const auto& [key, b] : expected)
            if (std::get<0>(key) == level && std::get<1>(key) == kind && std::get<2>(key) == period)
              want.emplace_back(-b.score, b.response, b.order, std::get<3>(key));
          std::sort(want.begin(), want.end());
          std::vector<std::string> wantRows, gotRows;
          for (const auto& [score, response, o, account] : want)
            for (const Account& a : accounts)
              if (a.id == account)
                wantRows.push_back(a.userId + "/" + std::to_string(-score) + "/" +
                                   std::to_string(response));
          std::vector<RankEntry> got;
          ASSERT_EQ(first->topRanking("maze", level, PeriodKind(kind), period, 100, got),
                    Err::none);
          for (const auto& r : got)
            gotRows.push_back(r.userId + "/" + std::to_string(r.score) + "/" +
                              std::to_string(r.response));
          EXPECT_EQ(gotRows, wantRows)
              << "level " << level << " kind " << kind << " period " << period;
        }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, EachStore, ::testing::ValuesIn(maze::testing::storeKinds()),
                         maze::testing::StoreKindName());

}  // namespace
}  // namespace maze::store
