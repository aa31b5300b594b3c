#include "store/sqlite_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

#include "ops/metrics.h"
#include "store/friend_rules.h"
#include "store/sqlite_vfs.h"

namespace maze::store {
namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS account(
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  secret_hash BLOB NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS transfer(
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL UNIQUE REFERENCES account(id),
  bucket INTEGER NOT NULL,
  salt BLOB NOT NULL,
  tag BLOB NOT NULL,
  sealed BLOB NOT NULL,
  expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS transfer_bucket ON transfer(bucket, expires);
CREATE INDEX IF NOT EXISTS transfer_expires ON transfer(expires);
CREATE TABLE IF NOT EXISTS hit(
  key TEXT NOT NULL,
  at INTEGER NOT NULL,
  expires INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS hit_key ON hit(key, at);
CREATE INDEX IF NOT EXISTS hit_expires ON hit(expires);
CREATE TABLE IF NOT EXISTS quota_process(
  name TEXT PRIMARY KEY,
  seen INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS friend(
  account INTEGER NOT NULL REFERENCES account(id),
  other INTEGER NOT NULL REFERENCES account(id),
  status INTEGER NOT NULL,
  since INTEGER NOT NULL,
  PRIMARY KEY(account, other)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS play(
  id INTEGER PRIMARY KEY,
  account INTEGER NOT NULL REFERENCES account(id),
  game TEXT NOT NULL,
  level INTEGER NOT NULL,
  score INTEGER NOT NULL,
  response INTEGER NOT NULL,
  os TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS play_own ON play(account, game, level, score DESC, response, id);
CREATE TABLE IF NOT EXISTS best(
  game TEXT NOT NULL,
  level INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  period INTEGER NOT NULL,
  account INTEGER NOT NULL,
  score INTEGER NOT NULL,
  response INTEGER NOT NULL,
  play INTEGER NOT NULL,
  PRIMARY KEY(game, level, kind, period, account)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS best_order ON best(game, level, kind, period, score DESC, response, play);
CREATE TABLE IF NOT EXISTS notification(
  account INTEGER NOT NULL REFERENCES account(id),
  game TEXT NOT NULL,
  permission INTEGER NOT NULL,
  device_token TEXT NOT NULL,
  PRIMARY KEY(account, game)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS news(
  id INTEGER PRIMARY KEY,
  game TEXT NOT NULL,
  date TEXT NOT NULL,
  comment TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS news_order ON news(game, date, id);
)sql";

void logSqlite(sqlite3* db, const char* what) {
  // Only the statement and SQLite's message: bound values (secrets among them) never appear.
  std::fprintf(stderr, "maze-server: sqlite: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no db");
}

}  // namespace

// One connection and its prepared statements, keyed by the address of their SQL text.
class SqliteConn {
 public:
  sqlite3* db = nullptr;

  ~SqliteConn() {
    for (auto& [sql, st] : stmts_) sqlite3_finalize(st);
    if (db) sqlite3_close_v2(db);
  }

  bool exec(const char* sql) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
      std::fprintf(stderr, "maze-server: sqlite: %s\n", msg ? msg : "exec failed");
      sqlite3_free(msg);
      return false;
    }
    return true;
  }

  sqlite3_stmt* prepare(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
      logSqlite(db, "prepare");
      return nullptr;
    }
    stmts_.emplace(sql, st);
    return st;
  }

 private:
  std::unordered_map<const char*, sqlite3_stmt*> stmts_;
};

namespace {

// A prepared statement in use: binds by position, steps, and resets on scope exit so the next
// user of the connection finds it clean.
class Query {
 public:
  Query(SqliteConn& c, const char* sql) : c_(c), st_(c.prepare(sql)) {}
  ~Query() {
    if (st_) {
      sqlite3_reset(st_);
      sqlite3_clear_bindings(st_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  explicit operator bool() const { return st_ != nullptr; }

  Query& bind(std::int64_t v) {
    if (st_) sqlite3_bind_int64(st_, ++n_, v);
    return *this;
  }
  Query& bind(std::string_view v) {
    if (st_) sqlite3_bind_text(st_, ++n_, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& bind(const Hash& h) {
    if (st_) sqlite3_bind_blob(st_, ++n_, h.data(), static_cast<int>(h.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Query& bind(const std::vector<unsigned char>& b) {
    if (st_) sqlite3_bind_blob(st_, ++n_, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    return *this;
  }

  // SQLITE_ROW, SQLITE_DONE, or an error code (already logged).
  int step() {
    if (!st_) return SQLITE_ERROR;
    int rc = sqlite3_step(st_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE && rc != SQLITE_CONSTRAINT) logSqlite(c_.db, "step");
    return rc;
  }

  std::int64_t i64(int col) const { return sqlite3_column_int64(st_, col); }
  std::string text(int col) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
             : std::string();
  }
  std::vector<unsigned char> blob(int col) const {
    auto p = static_cast<const unsigned char*>(sqlite3_column_blob(st_, col));
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
  }

 private:
  SqliteConn& c_;
  sqlite3_stmt* st_;
  int n_ = 0;
};

// Runs a statement that returns no rows; true when it ran.
bool run(Query& q) {
  return q && q.step() == SQLITE_DONE;
}

Err stepDone(Query& q) {
  if (!q) return Err::failed;
  int rc = q.step();
  if (rc == SQLITE_DONE) return Err::none;
  if (rc == SQLITE_CONSTRAINT) return Err::conflict;
  return Err::failed;
}

}  // namespace

class SqliteStore::Lease {
 public:
  Lease(SqliteStore& s, std::unique_ptr<SqliteConn> c) : s_(s), c_(std::move(c)) {}
  ~Lease() {
    if (c_) s_.release(std::move(c_));
  }
  Lease(Lease&& o) noexcept : s_(o.s_), c_(std::move(o.c_)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;
  explicit operator bool() const { return c_ != nullptr; }
  SqliteConn& operator*() const { return *c_; }
  // A connection that failed mid-transaction is not given back to the pool.
  void discard() { c_.reset(); }

 private:
  SqliteStore& s_;
  std::unique_ptr<SqliteConn> c_;
};

namespace {

// Frames left for the checkpoint that holds the writers off, whose pause grows with them.
constexpr int kCheckpointTail = 256;
// The longest tail taken when the rounds no longer shorten it.
constexpr int kCheckpointLongTail = 2048;
// Copy rounds of one checkpoint before it gives up for now.
constexpr int kCheckpointRounds = 12;

// Times a checkpoint that starts the WAL anew while this process's writers wait for it.
class WritersHeld {
 public:
  WritersHeld() = default;
  WritersHeld(const WritersHeld&) = delete;
  WritersHeld& operator=(const WritersHeld&) = delete;
  ~WritersHeld() {
    ops::observeWritersHeld(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count());
  }

 private:
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// Busy handler of the checkpointer: it waits for readers that take well under a millisecond,
// so it polls often instead of sleeping in growing steps, and gives up after about 50 ms
// (the next round tries again).
int waitBriefly(void*, int count) {
  if (count >= 1000) return 0;
  if (count < 20)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  return 1;
}

// Keeps the WAL size of the latest commit where the checkpointer can see it.
int noteWalFrames(void* frames, sqlite3*, const char*, int n) {
  static_cast<std::atomic<int>*>(frames)->store(n, std::memory_order_relaxed);
  return SQLITE_OK;
}

// Transfers from before each row had its own salt: they live ten minutes, so they are dropped
// rather than converted (their owners ask for a new password).
bool dropUnsaltedTransfers(SqliteConn& c) {
  Query q(c, "SELECT count(*) FROM pragma_table_info('transfer') WHERE name = 'salt'");
  Query t(c, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'transfer'");
  if (!q || !t || q.step() != SQLITE_ROW || t.step() != SQLITE_ROW) return false;
  if (t.i64(0) == 0 || q.i64(0) == 1) return true;
  return c.exec("DROP TABLE transfer");
}

std::unique_ptr<SqliteConn> openConn(const std::string& path, const SqliteOptions& o,
                                     std::atomic<int>& walFrames, std::string& error) {
  auto c = std::make_unique<SqliteConn>();
  int rc = sqlite3_open_v2(path.c_str(), &c->db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           gatheringVfs());
  if (rc != SQLITE_OK) {
    error = std::string("cannot open database: ") + (c->db ? sqlite3_errmsg(c->db) : "no memory");
    return nullptr;
  }
  sqlite3_busy_timeout(c->db, o.lockTimeoutMs);
  // No memory map: a connection unmaps the whole file whenever it starts reading after another
  // connection's commit, so under a stream of commits every read paid an unmap, a TLB
  // shoot-down across the process's threads and page faults to map it again.
  std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=" +
                        std::string(o.synchronous == "full" ? "FULL" : "NORMAL") +
                        "; PRAGMA cache_size=-32768; PRAGMA mmap_size=0;"
                        " PRAGMA temp_store=MEMORY; PRAGMA journal_size_limit=67108864;"
                        // Deleted transfers must not stay readable in free pages.
                        " PRAGMA secure_delete=ON;";
  if (o.checkpointFrames > 0) pragmas += " PRAGMA wal_autocheckpoint=0;";
  if (!c->exec(pragmas.c_str())) {
    error = "cannot configure database";
    return nullptr;
  }
  // A checkpoint that extends the database would otherwise set its exact new size every time,
  // and a size change makes the checkpoint's fsync wait for a file-system journal commit.
  int chunk = 32 << 20;
  sqlite3_file_control(c->db, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk);
  // After the pragma, which would clear it.
  if (o.checkpointFrames > 0) sqlite3_wal_hook(c->db, noteWalFrames, &walFrames);
  return c;
}

}  // namespace

SqliteStore::SqliteStore(std::string path, SqliteOptions options)
    : best_(options.writer.knownBest), path_(std::move(path)), options_(std::move(options)) {
  if (options_.checkpointFrames > 0)
    walCeiling_ =
        options_.walCeilingFrames > 0 ? options_.walCeilingFrames : 8 * options_.checkpointFrames;
  // Memory statistics take a process-wide mutex on every allocation, which serialises the
  // connections of all threads. Must precede the first use of SQLite in the process.
  static std::once_flag configured;
  std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  auto c = openConn(path_, options_, walFrames_, error_);
  if (!c) return;
  // Check that WAL really took (it cannot on some file systems).
  {
    Query q(*c, "PRAGMA journal_mode");
    if (!q || q.step() != SQLITE_ROW || q.text(0) != "wal") {
      error_ = "database is not in WAL mode";
      return;
    }
  }
  if (!c->exec("BEGIN IMMEDIATE") || !dropUnsaltedTransfers(*c) || !c->exec(kSchema) ||
      !c->exec("COMMIT")) {
    error_ = "cannot create schema";
    return;
  }
  idle_.push_back(std::move(c));
  writerConn_ = openConn(path_, options_, walFrames_, error_);
  if (!writerConn_) return;
  // Every commit walks the hash table of the writer's page cache (SQLite drops what lies past
  // the end of the file), so its cost grows with the cache: a small one is cheaper per play than
  // keeping more of the index pages that plays touch all over the file (the OS caches those).
  writerConn_->exec("PRAGMA cache_size=-8192");
  plays_.start(
      [this](std::vector<PlayQueue::Pending>& batch, std::vector<Err>& results) {
        commitPlays(*writerConn_, batch, results);
        if (sqlite3_get_autocommit(writerConn_->db) == 0) {
          // A rollback that failed leaves the transaction open: start over on a new connection.
          std::string err;
          if (auto fresh = openConn(path_, options_, walFrames_, err))
            writerConn_ = std::move(fresh);
        }
      },
      options_.writer);
  if (options_.checkpointFrames > 0) {
    checkpointConn_ = openConn(path_, options_, walFrames_, error_);
    if (!checkpointConn_) return;
    sqlite3_busy_handler(checkpointConn_->db, waitBriefly, nullptr);
    checkpointer_ = std::thread([this] { checkpointLoop(); });
  }
}

SqliteStore::~SqliteStore() {
  stopPlayWriter();
  if (checkpointer_.joinable()) {
    {
      std::lock_guard lock(checkpointMu_);
      checkpointStopping_ = true;
    }
    checkpointWake_.notify_all();
    checkpointer_.join();
  }
}

void SqliteStore::checkpointLoop() {
  // After a round that could not finish (another process's reader holds old frames, or its
  // checkpoint runs), the next waits longer, up to a second: a long reader only slows the
  // checkpoint, and the writers are not held off again and again meanwhile.
  auto pause = std::chrono::milliseconds(10);
  std::unique_lock lock(checkpointMu_);
  while (!checkpointStopping_) {
    checkpointWake_.wait_for(lock, pause);
    if (checkpointStopping_ ||
        walFrames_.load(std::memory_order_relaxed) < options_.checkpointFrames)
      continue;
    lock.unlock();
    const bool done = checkpointOnce();
    lock.lock();
    pause = done ? std::chrono::milliseconds(10)
                 : std::min<std::chrono::milliseconds>(pause * 2, std::chrono::seconds(1));
  }
}

namespace {

// Busy handler for a RESTART checkpoint taken with the writers held off: readers of this
// process take well under a millisecond, so it gives up after about 2 ms rather than holding
// the writers while another process's reader keeps its snapshot.
int waitVeryBriefly(void*, int count) {
  if (count >= 40) return 0;
  if (count < 20)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

}  // namespace

bool SqliteStore::checkpointOnce() {
  sqlite3* db = checkpointConn_->db;
  // The bulk of the copy runs beside the writers. Under a steady stream of commits it never
  // catches up with the end of the WAL, so the WAL would never start anew by itself. Each
  // round copies what the writers appended during the one before, which takes less time than
  // that one took, so a few rounds leave a short tail.
  // A round leaves the pages it copied unsynced, and the RESTART below must sync them while it
  // holds the writers off: some 20 ms for a few thousand pages, where a short tail takes a
  // few. So after each round that copied more than a tail, those pages go to the disk here,
  // beside the writers, and the last round before the RESTART is one that copied little.
  int log = 0, done = 0, lastTail = std::numeric_limits<int>::max();
  for (int round = 0; round < kCheckpointRounds; ++round) {
    const int before = done;
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
    if (rc != SQLITE_OK) {
      if (rc != SQLITE_BUSY) logSqlite(db, "checkpoint");  // busy: another process's
      return false;
    }
    const int tail = walFrames_.load(std::memory_order_relaxed) - done;
    if (tail <= kCheckpointTail && done - before <= kCheckpointTail) break;
    // At a high rate of commits the rounds stop gaining on the writers, each bounded by its two
    // syncs: the tail is then as short as it gets, so take it now rather than let the WAL run
    // into its ceiling, which costs the writers far more.
    if (tail <= kCheckpointLongTail && std::int64_t(tail) * 4 > std::int64_t(lastTail) * 3) break;
    lastTail = tail;
    sqlite3_file_control(db, "main", kSyncDataOp, nullptr);
  }
  // A reader's snapshot keeps the frames after it from being copied: holding the writers off
  // could not help.
  if (walFrames_.load(std::memory_order_relaxed) - done > kCheckpointLongTail) return false;
  // The rest with this process's writers held off; RESTART then waits (very briefly) for
  // readers of the old frames to finish, so that the next commit writes from the start of the
  // WAL. On busy the WAL keeps growing until a later round.
  // Past half the ceiling it may wait longer (some 50 ms), as the writers will soon hold off
  // anyway; below it, the writers go on unless the readers finish at once.
  const bool pressing =
      walCeiling_ > 0 && walFrames_.load(std::memory_order_relaxed) * 2 >= walCeiling_;
  std::lock_guard lock(writeMu_);
  int rc;
  {
    WritersHeld held;
    sqlite3_busy_handler(db, pressing ? waitBriefly : waitVeryBriefly, nullptr);
    rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, &log, &done);
    sqlite3_busy_handler(db, waitBriefly, nullptr);
  }
  if (rc == SQLITE_OK) walFrames_.store(0, std::memory_order_relaxed);
  return rc == SQLITE_OK;
}

// Called by a writer holding writeMu_, before its transaction. On a busy disk a single fsync
// of the background checkpoint can stall for seconds while commits keep appending, so past the
// ceiling the writer copies the WAL back itself and restarts it before it writes more. It waits
// for a checkpoint already running (SQLite lets one run at a time) and for readers of the old
// frames, which finish quickly, at most the lock time-out. Another process holding a snapshot
// for long defeats it: the write then goes ahead, and the next writers go on past the ceiling
// for a second before they try again, so that such a reader slows the checkpoint and never
// stops the writes.
void SqliteStore::holdWalCeiling(SqliteConn& c) {
  if (walCeiling_ <= 0 || walFrames_.load(std::memory_order_relaxed) < walCeiling_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now.time_since_epoch().count() < ceilingRetryNs_.load(std::memory_order_relaxed)) return;
  const auto giveUp =
      now + std::chrono::milliseconds(std::min(std::max(options_.lockTimeoutMs, 1), 1000));
  sqlite3_busy_handler(c.db, waitBriefly, nullptr);
  WritersHeld held;
  for (;;) {
    int log = 0, done = 0;
    int rc = sqlite3_wal_checkpoint_v2(c.db, nullptr, SQLITE_CHECKPOINT_RESTART, &log, &done);
    if (rc == SQLITE_OK) {
      walFrames_.store(0, std::memory_order_relaxed);
      break;
    }
    if (rc != SQLITE_BUSY) {
      logSqlite(c.db, "checkpoint at the WAL ceiling");
      break;
    }
    if (std::chrono::steady_clock::now() > giveUp) {
      std::fprintf(stderr, "maze-server: sqlite: WAL past its ceiling, checkpoint kept busy\n");
      ceilingRetryNs_.store(
          (std::chrono::steady_clock::now() + std::chrono::seconds(1)).time_since_epoch().count(),
          std::memory_order_relaxed);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sqlite3_busy_timeout(c.db, options_.lockTimeoutMs);
}

SqliteStore::Lease SqliteStore::acquire() {
  {
    std::lock_guard lock(poolMu_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
  }
  std::string err;
  auto c = openConn(path_, options_, walFrames_, err);
  if (!c) std::fprintf(stderr, "maze-server: %s\n", err.c_str());
  return Lease(*this, std::move(c));
}

void SqliteStore::release(std::unique_ptr<SqliteConn> conn) {
  std::lock_guard lock(poolMu_);
  idle_.push_back(std::move(conn));
}

// Runs `body(conn)` in one write transaction. The body's Err decides commit (none) or rollback.
template <class F>
Err SqliteStore::write(F&& body) {
  std::lock_guard lock(writeMu_);
  Lease lease = acquire();
  if (!lease) return Err::failed;
  SqliteConn& c = *lease;
  holdWalCeiling(c);
  {
    Query begin(c, "BEGIN IMMEDIATE");
    if (!run(begin)) return Err::failed;
  }
  best_.begin();
  Err e = body(c);
  if (e == Err::none) {
    Query commit(c, "COMMIT");
    if (run(commit)) {
      best_.commit();
      return Err::none;
    }
    e = Err::failed;
  }
  Query rollback(c, "ROLLBACK");
  if (!run(rollback) && sqlite3_get_autocommit(c.db) == 0) lease.discard();
  best_.rollback();
  return e;
}

// --- accounts -------------------------------------------------------------------------------

Err SqliteStore::createAccount(std::string_view userId, const Hash& secretHash,
                               std::string_view name, std::int64_t nowMs, Account& out) {
  return write([&](SqliteConn& c) {
    Query q(c, "INSERT INTO account(user_id, secret_hash, name, created) VALUES(?, ?, ?, ?)");
    q.bind(userId).bind(secretHash).bind(name).bind(nowMs);
    Err e = stepDone(q);
    if (e == Err::none) {
      out.id = sqlite3_last_insert_rowid(c.db);
      out.userId = std::string(userId);
      out.name = std::string(name);
    }
    return e;
  });
}

Err SqliteStore::accountBySecret(const Hash& secretHash, Account& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease, "SELECT id, user_id, name FROM account WHERE secret_hash = ?");
  q.bind(secretHash);
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    out = {q.i64(0), q.text(1), q.text(2)};
    return Err::none;
  }
  return rc == SQLITE_DONE ? Err::notFound : Err::failed;
}

Err SqliteStore::ping() {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  // Reads the schema page: a read transaction that looks at the file and its WAL.
  Query q(*lease, "SELECT count(*) FROM sqlite_schema");
  return q && q.step() == SQLITE_ROW ? Err::none : Err::failed;
}

Err SqliteStore::accountByUserId(std::string_view userId, Account& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease, "SELECT id, user_id, name FROM account WHERE user_id = ?");
  q.bind(userId);
  int rc = q.step();
  if (rc == SQLITE_ROW) {
    out = {q.i64(0), q.text(1), q.text(2)};
    return Err::none;
  }
  return rc == SQLITE_DONE ? Err::notFound : Err::failed;
}

Err SqliteStore::setName(std::int64_t account, std::string_view name) {
  return write([&](SqliteConn& c) {
    Query q(c, "UPDATE account SET name = ? WHERE id = ?");
    q.bind(name).bind(account);
    Err e = stepDone(q);
    if (e == Err::none && sqlite3_changes(c.db) == 0) e = Err::notFound;
    return e;
  });
}

// --- transfers ------------------------------------------------------------------------------

namespace {

Err readTransfer(Query& q, Transfer& t) {
  t.id = q.i64(0);
  t.account = q.i64(1);
  t.bucket = int(q.i64(2));
  t.salt = q.blob(3);
  auto tag = q.blob(4);
  if (tag.size() != t.tag.size()) return Err::failed;
  std::copy(tag.begin(), tag.end(), t.tag.begin());
  t.sealed = q.blob(5);
  return Err::none;
}

}  // namespace

Err SqliteStore::putTransfer(const Transfer& t, std::int64_t expiresMs, std::int64_t nowMs) {
  return write([&](SqliteConn& c) {
    Query purge(c, "DELETE FROM transfer WHERE expires <= ? OR account = ?");
    purge.bind(nowMs).bind(t.account);
    if (!run(purge)) return Err::failed;
    Query q(c,
            "INSERT INTO transfer(account, bucket, salt, tag, sealed, expires)"
            " VALUES(?, ?, ?, ?, ?, ?)");
    q.bind(t.account).bind(t.bucket).bind(t.salt).bind(t.tag).bind(t.sealed).bind(expiresMs);
    return stepDone(q);
  });
}

Err SqliteStore::transferCandidates(int bucket, std::int64_t nowMs, std::vector<Transfer>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease,
          "SELECT id, account, bucket, salt, tag, sealed FROM transfer"
          " WHERE bucket = ? AND expires > ?");
  q.bind(bucket).bind(nowMs);
  out.clear();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) {
    Transfer t;
    if (readTransfer(q, t) != Err::none) return Err::failed;
    out.push_back(std::move(t));
  }
  return rc == SQLITE_DONE ? Err::none : Err::failed;
}

Err SqliteStore::openTransfers(std::int64_t nowMs, std::int64_t account, std::int64_t& count) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease, "SELECT count(*) FROM transfer WHERE expires > ? AND account <> ?");
  q.bind(nowMs).bind(account);
  if (q.step() != SQLITE_ROW) return Err::failed;
  count = q.i64(0);
  return Err::none;
}

Err SqliteStore::takeTransfer(std::int64_t id, std::int64_t nowMs, Transfer& out) {
  return write([&](SqliteConn& c) {
    Query q(c,
            "DELETE FROM transfer WHERE id = ?"
            " RETURNING id, account, bucket, salt, tag, sealed, expires");
    q.bind(id);
    int rc = q.step();
    if (rc == SQLITE_DONE) return Err::notFound;
    if (rc != SQLITE_ROW) return Err::failed;
    if (readTransfer(q, out) != Err::none) return Err::failed;
    std::int64_t expires = q.i64(6);
    while ((rc = q.step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return Err::failed;
    // An expired transfer is gone as well, but does not count as found.
    return expires > nowMs ? Err::none : Err::notFound;
  });
}

// --- limits ---------------------------------------------------------------------------------

namespace {

// The counts and the running processes of Store::syncHits.
Err readHits(SqliteConn& c, std::vector<HitSync>& keys, std::int64_t nowMs, std::int64_t aliveMs,
             int& processes) {
  for (HitSync& h : keys) {
    Query count(c, "SELECT count(*) FROM hit WHERE key = ? AND at > ?");
    count.bind(h.key).bind(nowMs - h.windowMs);
    if (count.step() != SQLITE_ROW) return Err::failed;
    h.count = count.i64(0);
  }
  Query alive(c, "SELECT count(*) FROM quota_process WHERE seen > ?");
  alive.bind(nowMs - aliveMs);
  if (alive.step() != SQLITE_ROW) return Err::failed;
  processes = int(std::max<std::int64_t>(1, alive.i64(0)));
  return Err::none;
}

}  // namespace

Err SqliteStore::syncHits(std::vector<HitSync>& keys, std::string_view process, std::int64_t nowMs,
                          std::int64_t aliveMs, bool announce, int& processes) {
  processes = 1;
  bool writes = announce;
  for (const HitSync& h : keys) writes = writes || !h.hits.empty();
  if (!writes) {
    // Refusals alone: a read, so that a flood of them writes nothing.
    Lease lease = acquire();
    if (!lease) return Err::failed;
    return readHits(*lease, keys, nowMs, aliveMs, processes);
  }
  return write([&](SqliteConn& c) {
    for (const HitSync& h : keys)
      for (std::int64_t at : h.hits) {
        Query add(c, "INSERT INTO hit(key, at, expires) VALUES(?, ?, ?)");
        add.bind(h.key).bind(at).bind(at + h.windowMs);
        if (stepDone(add) != Err::none) return Err::failed;
      }
    Query seen(c,
               "INSERT INTO quota_process(name, seen) VALUES(?, ?)"
               " ON CONFLICT(name) DO UPDATE SET seen = max(seen, excluded.seen)");
    seen.bind(process).bind(nowMs);
    Query gone(c, "DELETE FROM quota_process WHERE seen <= ?");
    gone.bind(nowMs - 10 * aliveMs);
    if (stepDone(seen) != Err::none || !run(gone)) return Err::failed;
    return readHits(c, keys, nowMs, aliveMs, processes);
  });
}

Err SqliteStore::purgeExpired(std::int64_t nowMs, int batch, std::int64_t& deleted) {
  return write([&](SqliteConn& c) {
    Query transfers(c,
                    "DELETE FROM transfer WHERE id IN"
                    " (SELECT id FROM transfer WHERE expires <= ? LIMIT ?)");
    transfers.bind(nowMs).bind(batch);
    if (!run(transfers)) return Err::failed;
    std::int64_t n = sqlite3_changes(c.db);
    Query hits(c,
               "DELETE FROM hit WHERE rowid IN (SELECT rowid FROM hit WHERE expires <= ? LIMIT ?)");
    hits.bind(nowMs).bind(batch);
    if (!run(hits)) return Err::failed;
    // The larger of the two tells whether a table may hold more.
    deleted += std::max<std::int64_t>(n, sqlite3_changes(c.db));
    return Err::none;
  });
}

// --- friends --------------------------------------------------------------------------------

Err SqliteStore::friendLinks(std::int64_t account, std::vector<FriendLink>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  // Requests waiting for this player first, then friends, then its own requests.
  Query q(*lease,
          "SELECT a.user_id, a.name, f.status FROM friend f JOIN account a ON a.id = f.other"
          " WHERE f.account = ? ORDER BY f.status DESC, f.since, a.id");
  q.bind(account);
  out.clear();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.text(0), q.text(1), int(q.i64(2))});
  return rc == SQLITE_DONE ? Err::none : Err::failed;
}

Err SqliteStore::friendIds(std::int64_t account, std::vector<std::int64_t>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease, "SELECT other FROM friend WHERE account = ? AND status = 1");
  q.bind(account);
  out.clear();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out.push_back(q.i64(0));
  return rc == SQLITE_DONE ? Err::none : Err::failed;
}

namespace {

// Status of the link as seen from `a`, -1 when there is none, -2 on failure.
int linkStatus(SqliteConn& c, std::int64_t a, std::int64_t b) {
  Query q(c, "SELECT status FROM friend WHERE account = ? AND other = ?");
  q.bind(a).bind(b);
  int rc = q.step();
  if (rc == SQLITE_ROW) return int(q.i64(0));
  return rc == SQLITE_DONE ? -1 : -2;
}

// Links of `a` in the part that `maxLinks` bounds (friends and its own requests) or in the
// part that `maxPending` bounds (requests waiting for its answer); -1 on failure.
std::int64_t linkCount(SqliteConn& c, std::int64_t a, bool waiting) {
  Query q(c, waiting ? "SELECT count(*) FROM friend WHERE account = ? AND status = 2"
                     : "SELECT count(*) FROM friend WHERE account = ? AND status <> 2");
  q.bind(a);
  return q.step() == SQLITE_ROW ? q.i64(0) : -1;
}

Err setLink(SqliteConn& c, std::int64_t a, std::int64_t b, int status, std::int64_t now) {
  Query q(c,
          "INSERT INTO friend(account, other, status, since) VALUES(?, ?, ?, ?)"
          " ON CONFLICT(account, other) DO UPDATE SET status = excluded.status");
  q.bind(a).bind(b).bind(status).bind(now);
  return stepDone(q);
}

Err confirmPair(SqliteConn& c, std::int64_t a, std::int64_t b) {
  Query q(c,
          "UPDATE friend SET status = 1 WHERE (account = ?1 AND other = ?2)"
          " OR (account = ?2 AND other = ?1)");
  q.bind(a).bind(b);
  return stepDone(q);
}

// Both ends of the pair's link: the rows removed, -1 on failure.
std::int64_t unlinkPair(SqliteConn& c, std::int64_t a, std::int64_t b) {
  Query q(c,
          "DELETE FROM friend WHERE (account = ?1 AND other = ?2)"
          " OR (account = ?2 AND other = ?1)");
  q.bind(a).bind(b);
  return stepDone(q) == Err::none ? sqlite3_changes(c.db) : -1;
}

// askFriend's giveWay: 1 when `asker` has played and a request to `a` from an account without
// plays was removed.
int giveWay(SqliteConn& c, std::int64_t a, std::int64_t asker) {
  Query played(c, "SELECT EXISTS (SELECT 1 FROM play WHERE account = ?)");
  played.bind(asker);
  if (played.step() != SQLITE_ROW) return -1;
  if (played.i64(0) == 0) return 0;
  Query q(c,
          "SELECT f.other FROM friend f WHERE f.account = ? AND f.status = 2"
          " AND NOT EXISTS (SELECT 1 FROM play p WHERE p.account = f.other)"
          " ORDER BY f.since, f.other LIMIT 1");
  q.bind(a);
  int rc = q.step();
  if (rc == SQLITE_DONE) return 0;
  if (rc != SQLITE_ROW) return -1;
  return unlinkPair(c, a, q.i64(0)) < 0 ? -1 : 1;
}

// The link rows as the shared friend rules read and write them.
struct LinkRows {
  SqliteConn& c;
  int giveWay(std::int64_t a, std::int64_t asker) { return store::giveWay(c, a, asker); }
  int status(std::int64_t a, std::int64_t b) { return linkStatus(c, a, b); }
  std::int64_t count(std::int64_t a, bool waiting) { return linkCount(c, a, waiting); }
  Err set(std::int64_t a, std::int64_t b, int st, std::int64_t now) {
    return setLink(c, a, b, st, now);
  }
  Err confirm(std::int64_t a, std::int64_t b) { return confirmPair(c, a, b); }
  std::int64_t unlink(std::int64_t a, std::int64_t b) { return unlinkPair(c, a, b); }
};

}  // namespace

Err SqliteStore::friendAsk(std::int64_t account, std::int64_t other, int maxLinks, int maxPending,
                           std::int64_t nowMs, FriendAskOutcome& out) {
  return write([&](SqliteConn& c) {
    LinkRows links{c};
    return askFriend(links, account, other, maxLinks, maxPending, nowMs, out);
  });
}

Err SqliteStore::friendApprove(std::int64_t account, std::int64_t other, int maxLinks) {
  return write([&](SqliteConn& c) {
    LinkRows links{c};
    return approveFriend(links, account, other, maxLinks);
  });
}

Err SqliteStore::friendRemove(std::int64_t account, std::int64_t other) {
  return write([&](SqliteConn& c) {
    LinkRows links{c};
    return removeFriend(links, account, other);
  });
}

// --- rankings -------------------------------------------------------------------------------

Err SqliteStore::insertPlay(SqliteConn& c, const NewPlay& p) {
  Query ins(c,
            "INSERT INTO play(account, game, level, score, response, os, created)"
            " VALUES(?, ?, ?, ?, ?, ?, ?)");
  ins.bind(p.account)
      .bind(p.game)
      .bind(p.level)
      .bind(p.score)
      .bind(p.response)
      .bind(p.os)
      .bind(p.createdMs);
  if (Err e = stepDone(ins); e != Err::none) return e;
  std::int64_t playId = sqlite3_last_insert_rowid(c.db);
  std::uint64_t key = 0;
  const bool keyed = best_.key(p, key);
  const KnownBest::Rows known = keyed ? best_.find(key) : KnownBest::Rows{};
  // The best row of each period is replaced only by a strictly better play, so on a tie the
  // earlier play keeps its place.
  const std::pair<PeriodKind, std::int64_t> periods[] = {
      {PeriodKind::daily, p.dayKey}, {PeriodKind::weekly, p.weekKey}, {PeriodKind::past, 0}};
  for (auto [kind, period] : periods) {
    if (!KnownBest::mayWin(known, int(kind), period, p.score, p.response)) continue;
    Query up(c,
             "INSERT INTO best(game, level, kind, period, account, score, response, play)"
             " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"
             " ON CONFLICT(game, level, kind, period, account) DO UPDATE SET"
             " score = excluded.score, response = excluded.response, play = excluded.play"
             " WHERE excluded.score > best.score"
             " OR (excluded.score = best.score AND excluded.response < best.response)");
    up.bind(p.game)
        .bind(p.level)
        .bind(int(kind))
        .bind(period)
        .bind(p.account)
        .bind(p.score)
        .bind(p.response)
        .bind(playId);
    if (Err e = stepDone(up); e != Err::none) return e;
    if (!keyed) continue;
    if (sqlite3_changes(c.db) > 0) {
      best_.learn(key, int(kind), {period, p.score, p.response});
      continue;
    }
    // The row in the file beat the play: learn it, so the next plays that it beats skip.
    Query row(c,
              "SELECT score, response FROM best"
              " WHERE game = ? AND level = ? AND kind = ? AND period = ? AND account = ?");
    row.bind(p.game).bind(p.level).bind(int(kind)).bind(period).bind(p.account);
    int rc = row.step();
    if (rc == SQLITE_ROW)
      best_.learn(key, int(kind), {period, row.i64(0), row.i64(1)});
    else if (rc != SQLITE_DONE)
      return Err::failed;
  }
  return Err::none;
}

Err SqliteStore::addPlay(const NewPlay& play) {
  std::promise<Err> result;
  auto stored = result.get_future();
  submitPlay(play, [&result](Err e) { result.set_value(e); });
  return stored.get();
}

void SqliteStore::submitPlay(NewPlay play, PlayDone done) {
  switch (plays_.offer(play, done)) {
    case PlayQueue::Offer::queued:
      return;
    case PlayQueue::Offer::busy:
      return done(Err::busy);
    case PlayQueue::Offer::noWriter:
      done(write([&](SqliteConn& c) { return insertPlay(c, play); }));
  }
}

void SqliteStore::stopPlayWriter() {
  plays_.stop();
}

bool SqliteStore::runOnWriter(std::function<void()>& job) {
  return plays_.runOnWriter(job);
}

void SqliteStore::commitPlays(SqliteConn& c, std::vector<PlayQueue::Pending>& batch,
                              std::vector<Err>& results) {
  results.assign(batch.size(), Err::failed);
  std::lock_guard lock(writeMu_);
  auto transaction = [&](std::size_t from, std::size_t to) {
    holdWalCeiling(c);
    {
      Query begin(c, "BEGIN IMMEDIATE");
      if (!run(begin)) return Err::failed;
    }
    best_.begin();
    Err e = Err::none;
    for (std::size_t i = from; e == Err::none && i < to; ++i) e = insertPlay(c, batch[i].play);
    if (e == Err::none) {
      Query commit(c, "COMMIT");
      if (run(commit)) {
        best_.commit();
        return Err::none;
      }
      e = Err::failed;
    }
    Query rollback(c, "ROLLBACK");
    run(rollback);
    best_.rollback();
    return e;
  };
  Err all = transaction(0, batch.size());
  if (all == Err::none || batch.size() == 1) {
    results.assign(batch.size(), all);
    return;
  }
  // A play that fails must not take the others with it: write them one by one.
  for (std::size_t i = 0; i < batch.size(); ++i) results[i] = transaction(i, i + 1);
}

Err SqliteStore::addPlays(const std::vector<NewPlay>& plays) {
  return write([&](SqliteConn& c) {
    for (const auto& p : plays)
      if (Err e = insertPlay(c, p); e != Err::none) return e;
    return Err::none;
  });
}

namespace {

Err readRanks(Query& q, std::vector<RankEntry>& out) {
  out.clear();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.text(0), q.text(1), q.i64(2), q.i64(3)});
  return rc == SQLITE_DONE ? Err::none : Err::failed;
}

}  // namespace

Err SqliteStore::topRanking(std::string_view game, int level, PeriodKind kind, std::int64_t period,
                            int limit, std::vector<RankEntry>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  // Walks best_order from the top: cost grows with `limit`, not with the number of plays.
  Query q(*lease,
          "SELECT a.user_id, a.name, b.score, b.response FROM best b"
          " CROSS JOIN account a ON a.id = b.account"
          " WHERE b.game = ? AND b.level = ? AND b.kind = ? AND b.period = ?"
          " ORDER BY b.score DESC, b.response, b.play LIMIT ?");
  q.bind(game).bind(level).bind(int(kind)).bind(period).bind(limit);
  return readRanks(q, out);
}

Err SqliteStore::friendRanking(std::int64_t account, std::string_view game, int level,
                               PeriodKind kind, std::int64_t period, int limit,
                               std::vector<RankEntry>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  // Starts from the player and its friends and looks up each one's best row by key.
  Query q(*lease,
          "WITH member(id) AS (SELECT ?1 UNION SELECT other FROM friend"
          " WHERE account = ?1 AND status = 1)"
          " SELECT a.user_id, a.name, b.score, b.response FROM member m"
          " CROSS JOIN best b ON b.game = ?2 AND b.level = ?3 AND b.kind = ?4 AND b.period = ?5"
          " AND b.account = m.id"
          " CROSS JOIN account a ON a.id = m.id"
          " ORDER BY b.score DESC, b.response, b.play LIMIT ?6");
  q.bind(account).bind(game).bind(level).bind(int(kind)).bind(period).bind(limit);
  return readRanks(q, out);
}

Err SqliteStore::ownBest(std::int64_t account, std::string_view game, int level, int limit,
                         std::vector<OwnPlay>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease,
          "SELECT score, response, created FROM play WHERE account = ? AND game = ? AND level = ?"
          " ORDER BY score DESC, response, id LIMIT ?");
  q.bind(account).bind(game).bind(level).bind(limit);
  out.clear();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.i64(0), q.i64(1), q.i64(2)});
  return rc == SQLITE_DONE ? Err::none : Err::failed;
}

// --- news -----------------------------------------------------------------------------------

Err SqliteStore::addNews(std::string_view game, std::string_view date, std::string_view comment,
                         std::int64_t& id) {
  return write([&](SqliteConn& c) {
    Query q(c, "INSERT INTO news(game, date, comment) VALUES(?, ?, ?)");
    q.bind(game).bind(date).bind(comment);
    Err e = stepDone(q);
    if (e == Err::none) id = sqlite3_last_insert_rowid(c.db);
    return e;
  });
}

Err SqliteStore::listNews(std::string_view game, std::vector<NewsItem>& out) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  Query q(*lease, "SELECT id, game, date, comment FROM news WHERE game = ? ORDER BY date, id");
  q.bind(game);
  out.clear();
  int rc;
  while ((rc = q.step()) == SQLITE_ROW) out.push_back({q.i64(0), q.text(1), q.text(2), q.text(3)});
  return rc == SQLITE_DONE ? Err::none : Err::failed;
}

Err SqliteStore::removeNews(std::int64_t id) {
  return write([&](SqliteConn& c) {
    Query q(c, "DELETE FROM news WHERE id = ?");
    q.bind(id);
    Err e = stepDone(q);
    if (e == Err::none && sqlite3_changes(c.db) == 0) e = Err::notFound;
    return e;
  });
}

// --- notification permission ----------------------------------------------------------------

Err SqliteStore::registerPermission(std::int64_t account, std::string_view game,
                                    std::string_view deviceToken, int initial, int& permission) {
  return write([&](SqliteConn& c) {
    Query ins(c,
              "INSERT INTO notification(account, game, permission, device_token)"
              " VALUES(?, ?, ?, ?) ON CONFLICT(account, game) DO UPDATE SET"
              " device_token = excluded.device_token RETURNING permission");
    ins.bind(account).bind(game).bind(initial).bind(deviceToken);
    int rc = ins.step();
    if (rc != SQLITE_ROW) return Err::failed;
    permission = int(ins.i64(0));
    while ((rc = ins.step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? Err::none : Err::failed;
  });
}

Err SqliteStore::setPermission(std::int64_t account, std::string_view game,
                               std::string_view deviceToken, int permission) {
  return write([&](SqliteConn& c) {
    Query q(c,
            "INSERT INTO notification(account, game, permission, device_token)"
            " VALUES(?, ?, ?, ?) ON CONFLICT(account, game) DO UPDATE SET"
            " permission = excluded.permission, device_token = excluded.device_token");
    q.bind(account).bind(game).bind(permission).bind(deviceToken);
    return stepDone(q);
  });
}

}  // namespace maze::store
