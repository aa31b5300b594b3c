// Storage interface of maze-server. Everything the service keeps goes through here, so that
// the SQLite implementation can be joined by a PostgreSQL one without touching the service.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/ranking_period.h"

namespace maze::store {

// Outcome of a store operation. No exceptions leave the store.
enum class Err {
  none,      // done
  notFound,  // the row the operation needs does not exist (or is no longer valid)
  conflict,  // a uniqueness or state rule refused the change
  full,      // a size limit refused the change
  failed,    // the database failed; already logged
  limited,   // a second limit, kept apart from `full`, refused the change (see the method)
  busy,      // not tried: the queue in front of the database was full or waited too long
};

using Hash = std::array<unsigned char, 32>;

struct Account {
  std::int64_t id = 0;
  std::string userId;
  std::string name;
};

// One end of a friend link as seen by `account`: 0 it asked, 1 friends, 2 the other asked.
struct FriendLink {
  std::string userId;
  std::string name;
  int status = 0;
};

enum class FriendAskOutcome { asked, becameFriends };

// Ranking periods: the calendar day, the week from Monday, all time.
using PeriodKind = rules::RankPeriod;

struct NewPlay {
  std::int64_t account = 0;
  std::string game;
  int level = 0;
  std::int64_t score = 0;
  std::int64_t response = 0;
  std::string os;
  std::int64_t createdMs = 0;  // Unix time in milliseconds
  std::int64_t dayKey = 0;     // local calendar day (days since 1970-01-01) of the play
  std::int64_t weekKey = 0;    // local calendar day of the Monday that starts the play's week
};

struct RankEntry {
  std::string userId;
  std::string name;
  std::int64_t score = 0;
  std::int64_t response = 0;
};

struct OwnPlay {
  std::int64_t score = 0;
  std::int64_t response = 0;
  std::int64_t createdMs = 0;
};

struct NewsItem {
  std::int64_t id = 0;
  std::string game;
  std::string date;  // "YYYY-MM-DD hh:mm:ss", so text order is time order
  std::string comment;
};

// A pending transfer: the secret ID sealed under a key derived from the one-time password
// with the row's own salt. `tag` (derived the same way) tells which row a password opens;
// `bucket` is a short, fast hash of the password that narrows the rows to try.
struct Transfer {
  std::int64_t id = 0;
  std::int64_t account = 0;
  int bucket = 0;
  std::vector<unsigned char> salt;
  Hash tag{};
  std::vector<unsigned char> sealed;
};

// One quota key's part of a batch (Store::syncHits).
struct HitSync {
  std::string key;                 // at most 200 bytes of text
  std::int64_t windowMs = 0;       // the quota's window
  std::vector<std::int64_t> hits;  // new hits to record, each kept for one window
  std::int64_t count = 0;          // answered: the key's hits in its window, every process's
};

class Store {
 public:
  virtual ~Store() = default;

  // Reaches the database with a read; for readiness checks.
  virtual Err ping() = 0;

  // Accounts. `conflict` when the user ID or the secret hash is taken.
  virtual Err createAccount(std::string_view userId, const Hash& secretHash, std::string_view name,
                            std::int64_t nowMs, Account& out) = 0;
  virtual Err accountBySecret(const Hash& secretHash, Account& out) = 0;
  virtual Err accountByUserId(std::string_view userId, Account& out) = 0;
  virtual Err setName(std::int64_t account, std::string_view name) = 0;

  // One pending transfer per account: in one transaction, deletes the account's previous row
  // and every row with expiresMs <= nowMs, then stores `t` (its `id` is ignored) until
  // `expiresMs`. Deleted rows should not stay readable in the database file where the engine
  // allows it (SQLite: secure_delete; PostgreSQL keeps dead rows until they are vacuumed).
  virtual Err putTransfer(const Transfer& t, std::int64_t expiresMs, std::int64_t nowMs) = 0;
  // The unexpired transfers (expiresMs > nowMs) whose bucket is `bucket`, in any order; `id`
  // and every field filled. Empty `out` (and Err::none) when there are none.
  virtual Err transferCandidates(int bucket, std::int64_t nowMs, std::vector<Transfer>& out) = 0;
  // The unexpired transfers (expiresMs > nowMs) of accounts other than `account` in `count`.
  virtual Err openTransfers(std::int64_t nowMs, std::int64_t account, std::int64_t& count) = 0;
  // Deletes the transfer with this id and, when it had not expired, answers it in `out`, so a
  // password works once even when two redemptions race. `notFound` when no row had the id or
  // the row had expired (it is deleted all the same).
  virtual Err takeTransfer(std::int64_t id, std::int64_t nowMs, Transfer& out) = 0;

  // Quotas, shared by every process on the database: counted in memory and shared in batches.
  // In one transaction records every key's new hits and answers in `count` each key's hits after
  // nowMs - windowMs. A process that records hits (or `announce`s itself) is noted as running at
  // `nowMs` under the name `process`; `processes` answers how many were noted within `aliveMs` (at
  // least 1). Writes nothing when there are no hits and no announcement.
  virtual Err syncHits(std::vector<HitSync>& keys, std::string_view process, std::int64_t nowMs,
                       std::int64_t aliveMs, bool announce, int& processes) = 0;
  // Deletes what has expired by `nowMs`: transfers (expiresMs <= nowMs) and hits past their
  // window, at most `batch` rows of each in one short transaction, and adds the rows deleted to
  // `deleted`; fewer than `batch` deleted of each means nothing expired is left. Called now and
  // then; the other methods stay correct without it.
  virtual Err purgeExpired(std::int64_t nowMs, int batch, std::int64_t& deleted) = 0;
  // All of it, batch after batch.
  Err purgeExpired(std::int64_t nowMs) {
    constexpr int kBatch = 1000;
    for (;;) {
      std::int64_t deleted = 0;
      if (Err e = purgeExpired(nowMs, kBatch, deleted); e != Err::none) return e;
      if (deleted < kBatch) return Err::none;
    }
  }

  // Friends. Links are kept from both ends in one transaction.
  virtual Err friendLinks(std::int64_t account, std::vector<FriendLink>& out) = 0;
  // Account ids of the confirmed friends of `account`.
  virtual Err friendIds(std::int64_t account, std::vector<std::int64_t>& out) = 0;
  // A player's links count in two parts: its confirmed friends plus the requests it sent
  // (status 1 and 0 from its side), at most `maxLinks`; and the requests waiting for its answer
  // (status 2), at most `maxPending`, so that requests from strangers cannot fill the first.
  //
  // Asks `other`, or confirms when `other` had asked already. `conflict` when the pair is
  // linked already. Asking: `full` when the first part of either side has reached `maxLinks`;
  // `limited` when `other` already has `maxPending` requests waiting. Confirming: `full` when
  // the first part of `account` has reached `maxLinks`.
  virtual Err friendAsk(std::int64_t account, std::int64_t other, int maxLinks, int maxPending,
                        std::int64_t nowMs, FriendAskOutcome& out) = 0;
  // Confirms a request that `other` sent to `account`; `notFound` when there is none; `full`
  // when the first part of `account` (above) has reached `maxLinks`.
  virtual Err friendApprove(std::int64_t account, std::int64_t other, int maxLinks) = 0;
  // Removes the link in whatever state; `notFound` when there is none.
  virtual Err friendRemove(std::int64_t account, std::int64_t other) = 0;

  // Rankings. Adding a play also updates the best rows of its day, week and all time.
  virtual Err addPlay(const NewPlay& play) = 0;
  // Queues the play and calls `done` once it has committed (or failed), possibly on another
  // thread and possibly before returning. `done` must not call back into the store's writes.
  // `Err::busy` at once when the writer's queue is full.
  using PlayDone = std::function<void(Err)>;
  virtual void submitPlay(NewPlay play, PlayDone done) { done(addPlay(play)); }
  // Runs `job` on the store's writer thread, between its batches of plays (after the plays
  // queued before it, up to a batch of them), and takes it; false,
  // leaving it alone, when that queue is full or there is no writer. For batch work that must
  // neither run on the caller's thread nor race the plays (persisting counts kept in memory,
  // say): the job calls the store's methods as any caller does, and its writes are serialised
  // with the plays'. A job must be short and must not wait for another writer job.
  virtual bool runOnWriter(std::function<void()>& job) {
    (void)job;
    return false;
  }
  // Commits the plays still queued and stops a writer thread, if the store has one; later plays
  // are written on the caller's thread. For shutting down before what the callbacks refer to
  // goes away.
  virtual void stopPlayWriter() {}
  virtual Err addPlays(const std::vector<NewPlay>& plays) = 0;  // one transaction
  virtual Err topRanking(std::string_view game, int level, PeriodKind kind, std::int64_t period,
                         int limit, std::vector<RankEntry>& out) = 0;
  // The best rows of `account` and its confirmed friends.
  virtual Err friendRanking(std::int64_t account, std::string_view game, int level, PeriodKind kind,
                            std::int64_t period, int limit, std::vector<RankEntry>& out) = 0;
  virtual Err ownBest(std::int64_t account, std::string_view game, int level, int limit,
                      std::vector<OwnPlay>& out) = 0;

  // News, in date order.
  virtual Err addNews(std::string_view game, std::string_view date, std::string_view comment,
                      std::int64_t& id) = 0;
  virtual Err listNews(std::string_view game, std::vector<NewsItem>& out) = 0;
  virtual Err removeNews(std::int64_t id) = 0;

  // Notification permission per account and game. `registerPermission` creates the row with
  // `initial` when missing and answers the permission held.
  virtual Err registerPermission(std::int64_t account, std::string_view game,
                                 std::string_view deviceToken, int initial, int& permission) = 0;
  virtual Err setPermission(std::int64_t account, std::string_view game,
                            std::string_view deviceToken, int permission) = 0;
};

}  // namespace maze::store
