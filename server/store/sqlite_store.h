// SQLite implementation of Store: one database file in WAL mode, a pool of connections (one per
// thread that is inside a call at the moment), every statement prepared once per connection and
// run with bound parameters. Writes of this process are serialised by a mutex, so they never
// spin in SQLite's busy handler; other processes (the news admin command) meet busy_timeout,
// which bounds how long a write waits for them. The calls block: the service makes them off
// its I/O threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/known_best.h"
#include "store/play_queue.h"
#include "store/store.h"

namespace maze::store {

class SqliteConn;

struct SqliteOptions {
  // "normal": a commit survives a crash of the process (kill -9), the usual WAL setting.
  // "full": a commit also survives a power cut, at an fsync per commit.
  std::string synchronous = "normal";
  // When > 0, a thread of its own copies the WAL back into the database once it holds this
  // many frames, instead of SQLite doing it in whichever commit crosses its threshold, and
  // starts the WAL anew so that it does not grow without bound. 0: SQLite's own checkpoints.
  int checkpointFrames = 0;
  // With checkpointFrames > 0: a WAL this many frames long holds the writers off until it has
  // been copied back and started anew, whatever the disk's speed; the background checkpointer
  // keeps it well below that on an idle disk. 0: eight times checkpointFrames.
  int walCeilingFrames = 0;
  // Longest wait for the write lock that another process holds (busy_timeout); a write then
  // fails. The wait at the WAL ceiling is bounded by it too.
  int lockTimeoutMs = 5000;
  WriterLimits writer;
};

class SqliteStore final : public Store {
 public:
  // Opens (creating when missing) the database and its schema. On failure `ok()` is false and
  // `error()` says why.
  explicit SqliteStore(std::string path, SqliteOptions options = {});
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  Err ping() override;

  Err createAccount(std::string_view userId, const Hash& secretHash, std::string_view name,
                    std::int64_t nowMs, Account& out) override;
  Err accountBySecret(const Hash& secretHash, Account& out) override;
  Err accountByUserId(std::string_view userId, Account& out) override;
  Err setName(std::int64_t account, std::string_view name) override;

  Err putTransfer(const Transfer& t, std::int64_t expiresMs, std::int64_t nowMs) override;
  Err transferCandidates(int bucket, std::int64_t nowMs, std::vector<Transfer>& out) override;
  Err openTransfers(std::int64_t nowMs, std::int64_t account, std::int64_t& count) override;
  Err takeTransfer(std::int64_t id, std::int64_t nowMs, Transfer& out) override;

  Err syncHits(std::vector<HitSync>& keys, std::string_view process, std::int64_t nowMs,
               std::int64_t aliveMs, bool announce, int& processes) override;
  using Store::purgeExpired;
  Err purgeExpired(std::int64_t nowMs, int batch, std::int64_t& deleted) override;

  Err friendLinks(std::int64_t account, std::vector<FriendLink>& out) override;
  Err friendIds(std::int64_t account, std::vector<std::int64_t>& out) override;
  Err friendAsk(std::int64_t account, std::int64_t other, int maxLinks, int maxPending,
                std::int64_t nowMs, FriendAskOutcome& out) override;
  Err friendApprove(std::int64_t account, std::int64_t other, int maxLinks) override;
  Err friendRemove(std::int64_t account, std::int64_t other) override;

  Err addPlay(const NewPlay& play) override;
  void submitPlay(NewPlay play, PlayDone done) override;
  void stopPlayWriter() override;
  bool runOnWriter(std::function<void()>& job) override;
  Err addPlays(const std::vector<NewPlay>& plays) override;
  Err topRanking(std::string_view game, int level, PeriodKind kind, std::int64_t period, int limit,
                 std::vector<RankEntry>& out) override;
  Err friendRanking(std::int64_t account, std::string_view game, int level, PeriodKind kind,
                    std::int64_t period, int limit, std::vector<RankEntry>& out) override;
  Err ownBest(std::int64_t account, std::string_view game, int level, int limit,
              std::vector<OwnPlay>& out) override;

  Err addNews(std::string_view game, std::string_view date, std::string_view comment,
              std::int64_t& id) override;
  Err listNews(std::string_view game, std::vector<NewsItem>& out) override;
  Err removeNews(std::int64_t id) override;

  Err registerPermission(std::int64_t account, std::string_view game, std::string_view deviceToken,
                         int initial, int& permission) override;
  Err setPermission(std::int64_t account, std::string_view game, std::string_view deviceToken,
                    int permission) override;

 private:
  class Lease;
  Lease acquire();
  void release(std::unique_ptr<SqliteConn> conn);
  template <class F>
  Err write(F&& body);
  Err insertPlay(SqliteConn& c, const NewPlay& p);

  // The best rows the file is known to hold, learnt from the rows a play writes or reads (cold
  // after a restart). Guarded by writeMu_; what a transaction that rolls back learnt is undone.
  KnownBest best_;

  std::string path_;
  SqliteOptions options_;
  std::string error_;
  std::mutex poolMu_;
  std::vector<std::unique_ptr<SqliteConn>> idle_;
  std::mutex writeMu_;
  void commitPlays(SqliteConn& c, std::vector<PlayQueue::Pending>& batch,
                   std::vector<Err>& results);
  std::unique_ptr<SqliteConn> writerConn_;
  PlayQueue plays_;
  // Frames in the WAL after the latest commit of any connection of this store.
  std::atomic<int> walFrames_{0};
  void checkpointLoop();
  bool checkpointOnce();
  void holdWalCeiling(SqliteConn& c);
  int walCeiling_ = 0;
  // After a ceiling checkpoint kept busy (by a long reader of another process), writers go on
  // past the ceiling until this moment instead of waiting again at every commit.
  std::atomic<std::int64_t> ceilingRetryNs_{0};
  std::unique_ptr<SqliteConn> checkpointConn_;
  std::mutex checkpointMu_;
  std::condition_variable checkpointWake_;
  bool checkpointStopping_ = false;
  std::thread checkpointer_;
};

}  // namespace maze::store
