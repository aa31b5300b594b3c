// The SQLite store's play writer: batches that hold a failing play keep the others.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <mutex>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "service/crypto.h"
#include "store/sqlite_store.h"
#include "support/temp_dir.h"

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

TEST(SqliteStore, QueuedPlaysSurviveAFailingNeighbour) {
  maze::testing::TempDir dir;
  SqliteStore store(dir.file("maze.db"));
  ASSERT_TRUE(store.ok()) << store.error();
  Account a;
  ASSERT_EQ(store.createAccount("100000001", service::sha256("s"), "a", 0, a), Err::none);
  // Submitted without waiting, so they queue up behind each other and share transactions;
  // every tenth names no account and breaks its foreign key.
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

// Plays that cannot beat a best row skip its upsert. Whatever the store knows or has forgotten
// (a restart, a second store writing to the same file, plays of earlier periods, a transaction
// that rolls back), every list must read as if each play had been written in full.
TEST(SqliteStore, BestRowsAreThoseOfEveryPlayWhateverTheStoreRemembers) {
  maze::testing::TempDir dir;
  const std::string path = dir.file("maze.db");
  auto first = std::make_unique<SqliteStore>(path);
  ASSERT_TRUE(first->ok()) << first->error();
  std::vector<Account> accounts(6);
  for (std::size_t i = 0; i < accounts.size(); ++i)
    ASSERT_EQ(
        first->createAccount(std::to_string(100000001 + i), service::sha256(std::to_string(i)),
                             "p" + std::to_string(i), 0, accounts[i]),
        Err::none);
  auto second = std::make_unique<SqliteStore>(path);
  ASSERT_TRUE(second->ok()) << second->error();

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
      {"two stores on one file", 400,
       [&](NewPlay& p) {
         ASSERT_EQ((order % 2 ? first : second)->addPlay(p), Err::none);
         expect(p);
       }},
      {"transactions that roll back", 200,
       [&](NewPlay& p) {
         // A strong play and one that breaks a foreign key: neither is stored.
         NewPlay strong = p, broken = p;
         strong.score = 1000;
         broken.account = accounts.back().id + 1000;
         EXPECT_NE(first->addPlays({strong, broken}), Err::none);
         ASSERT_EQ(first->addPlay(p), Err::none);
         expect(p);
       }},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    if (std::string(phase.what) == "after a restart") {
      first.reset();
      first = std::make_unique<SqliteStore>(path);
      ASSERT_TRUE(first->ok()) << first->error();
    }
    for (int i = 0; i < phase.plays; ++i) {
      NewPlay p = randomPlay();
      phase.write(p);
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

TEST(SqliteStore, HitsAreCountedInASlidingWindow) {
  maze::testing::TempDir dir;
  SqliteStore store(dir.file("maze.db"));
  ASSERT_TRUE(store.ok()) << store.error();
  auto hit = [&](const char* key, std::int64_t now) {
    bool allowed = false;
    EXPECT_EQ(store.countHit(key, now - 100, now, 3, allowed), Err::none);
    return allowed;
  };
  // Three in any 100 ms; a refused hit is not counted, and each hit leaves on its own.
  const std::pair<std::int64_t, bool> steps[] = {{0, true},   {10, true},   {20, true},
                                                 {30, false}, {100, true},  {105, false},
                                                 {110, true}, {119, false}, {120, true}};
  for (auto [now, allowed] : steps) EXPECT_EQ(hit("k", now), allowed) << now;
  EXPECT_TRUE(hit("other", 120));
  // Purging at 205 forgets the hit at 100, whose window has passed, and keeps 110 and 120.
  ASSERT_EQ(store.purgeExpired(205), Err::none);
  EXPECT_TRUE(hit("k", 205));
  EXPECT_FALSE(hit("k", 206));
}

}  // namespace
}  // namespace maze::store
