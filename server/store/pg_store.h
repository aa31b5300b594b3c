// PostgreSQL implementation of Store on libpq, for deployments where several maze-server
// processes share one database. A pool of connections (one per thread inside a call at the
// moment), every statement prepared once per connection and run with bound parameters. Plays
// are written by a thread of their own in one transaction per batch, sent as one pipeline.
// Every call is bounded in time (see PgOptions); no lock of the store is held across one.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "store/known_best.h"
#include "store/play_queue.h"
#include "store/store.h"

namespace maze::store {

class PgConn;

struct PgOptions {
  // Bounds of every statement and of every lock wait, set on each session; a call the server
  // does not answer within the statement time-out and a second (a frozen or cut-off server)
  // closes its connection, and the next call opens a new one.
  int statementTimeoutMs = 5000;
  int lockTimeoutMs = 2000;
  int connectTimeoutMs = 5000;
  WriterLimits writer;
};

class PgStore final : public Store {
 public:
  // Connects to `url` (a libpq connection URL or key=value string; a password may also come
  // from PGPASSWORD or a password file) and creates or migrates the schema. On failure `ok()`
  // is false and `error()` says why, without the password.
  explicit PgStore(std::string url, PgOptions options = {});
  ~PgStore() override;
  PgStore(const PgStore&) = delete;
  PgStore& operator=(const PgStore&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Schema version this build creates and understands.
  static int schemaVersion();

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
  void release(std::unique_ptr<PgConn> conn);
  void dropIdle();
  template <class F>
  Err read(F&& body);
  template <class F>
  Err write(F&& body);

  std::string url_;
  PgOptions options_;
  std::string error_;
  std::mutex poolMu_;
  std::vector<std::unique_ptr<PgConn>> idle_;

  void commitPlays(std::vector<PlayQueue::Pending>& batch, std::vector<Err>& results);
  std::unique_ptr<PgConn> writerConn_;
  std::vector<std::size_t> order_;  // the writer's batch in lock order
  std::vector<int> bestRows_;       // which best rows each play of the batch may win

  // The best rows this writer has committed (the database holds at least these, whatever
  // other processes write). Starts cold; only the writer thread touches it.
  KnownBest known_;
  int bestRowsToWrite(const NewPlay& p);
  void learnBest(const NewPlay& p);
  PlayQueue plays_;  // last: its thread stops before what it uses goes away
};

// `url` with any password left out, for messages.
std::string redactedUrl(std::string_view url);

}  // namespace maze::store
