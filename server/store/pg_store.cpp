#include "store/pg_store.h"

#include "store/friend_rules.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace maze::store {
namespace {

// Each entry moves the schema from the version before it to its own number (its index + 1).
// Entries are never edited once released: a change is a new entry.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE account(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id TEXT NOT NULL UNIQUE,
  secret_hash BYTEA NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE transfer(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account BIGINT NOT NULL UNIQUE REFERENCES account(id),
  bucket INTEGER NOT NULL,
  salt BYTEA NOT NULL,
  tag BYTEA NOT NULL,
  sealed BYTEA NOT NULL,
  expires BIGINT NOT NULL);
CREATE INDEX transfer_bucket ON transfer(bucket, expires);
CREATE INDEX transfer_expires ON transfer(expires);
-- Deleted transfers stay in dead rows until vacuumed: vacuum this small table early.
ALTER TABLE transfer SET (autovacuum_vacuum_scale_factor = 0, autovacuum_vacuum_threshold = 20);
CREATE TABLE hit(
  key TEXT NOT NULL,
  at BIGINT NOT NULL,
  expires BIGINT NOT NULL);
CREATE INDEX hit_key ON hit(key, at);
CREATE INDEX hit_expires ON hit(expires);
CREATE TABLE friend(
  account BIGINT NOT NULL REFERENCES account(id),
  other BIGINT NOT NULL REFERENCES account(id),
  status INTEGER NOT NULL,
  since BIGINT NOT NULL,
  PRIMARY KEY(account, other));
CREATE TABLE play(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  account BIGINT NOT NULL REFERENCES account(id),
  game TEXT NOT NULL,
  level INTEGER NOT NULL,
  score BIGINT NOT NULL,
  response BIGINT NOT NULL,
  os TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE INDEX play_own ON play(account, game, level, score DESC, response, id);
CREATE TABLE best(
  game TEXT NOT NULL,
  level INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  period BIGINT NOT NULL,
  account BIGINT NOT NULL,
  score BIGINT NOT NULL,
  response BIGINT NOT NULL,
  play BIGINT NOT NULL,
  PRIMARY KEY(game, level, kind, period, account));
CREATE INDEX best_order ON best(game, level, kind, period, score DESC, response, play);
CREATE TABLE notification(
  account BIGINT NOT NULL REFERENCES account(id),
  game TEXT NOT NULL,
  permission INTEGER NOT NULL,
  device_token TEXT NOT NULL,
  PRIMARY KEY(account, game));
CREATE TABLE news(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  game TEXT NOT NULL,
  date TEXT COLLATE "C" NOT NULL,
  comment TEXT NOT NULL);
CREATE INDEX news_order ON news(game, date, id);
)sql",
    // Processes that share the quotas, so that each takes its share of a limit.
    R"sql(
CREATE TABLE quota_process(
  name TEXT PRIMARY KEY,
  seen BIGINT NOT NULL);
)sql",
    // A play's account is checked once per statement instead of by a row-level foreign key,
    // whose per-row query and share lock on the account cost more than the play's own insert.
    // Accounts are never deleted, so no lock is needed; a deletion that would orphan plays is
    // refused all the same.
    R"sql(
ALTER TABLE play DROP CONSTRAINT play_account_fkey;
CREATE FUNCTION play_accounts_exist() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  -- One probe of the account's key per play, whatever the sizes: a subquery of one value is
  -- never planned as a join, which could scan the whole account table.
  IF EXISTS (SELECT 1 FROM changed c
             WHERE (SELECT a.id FROM account a WHERE a.id = c.account) IS NULL) THEN
    RAISE EXCEPTION 'a play names no account' USING ERRCODE = 'foreign_key_violation';
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER play_account_insert AFTER INSERT ON play REFERENCING NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION play_accounts_exist();
CREATE TRIGGER play_account_update AFTER UPDATE ON play REFERENCING NEW TABLE AS changed
  FOR EACH STATEMENT EXECUTE FUNCTION play_accounts_exist();
CREATE FUNCTION account_without_plays() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (TG_OP = 'DELETE' OR NEW.id <> OLD.id)
     AND EXISTS (SELECT 1 FROM play p WHERE p.account = OLD.id) THEN
    RAISE EXCEPTION 'the account has plays' USING ERRCODE = 'foreign_key_violation';
  END IF;
  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
  RETURN NEW;
END $$;
CREATE TRIGGER account_keeps_plays BEFORE DELETE OR UPDATE OF id ON account
  FOR EACH ROW EXECUTE FUNCTION account_without_plays();
)sql",
};

constexpr int kSchemaVersion = int(std::size(kMigrations));

// How long past the statement time-out a call may go unanswered before the connection is given
// up: the server's own time-out answers within it unless the server does not run at all.
constexpr int kAnswerMarginMs = 1000;

// The session settings that bound each statement and each lock wait.
std::string boundsSql(const PgOptions& o) {
  return "; SET statement_timeout = " + std::to_string(o.statementTimeoutMs) +
         "; SET lock_timeout = " + std::to_string(o.lockTimeoutMs) +
         // A session cut off mid-transaction on this side must not hold its locks for long.
         "; SET idle_in_transaction_session_timeout = " +
         std::to_string(o.statementTimeoutMs + 2 * kAnswerMarginMs);
}

// Held while the schema is checked and migrated, so that processes starting together take
// turns. Any fixed number will do; this one is "maze" in ASCII.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(1835104869)";
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(1835104869)";

void logPg(const char* what, const char* message) {
  // Only libpq's primary message: bound values (secrets among them) never appear.
  std::fprintf(stderr, "maze-server: postgresql: %s: %s\n", what, message);
}

// The primary message of a failed result, or of the connection.
std::string primaryMessage(PGconn* c, const PGresult* r) {
  const char* m = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (m) return m;
  std::string s = c ? PQerrorMessage(c) : "no connection";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

class Result {
 public:
  Result() = default;
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(Result&& o) noexcept : r_(std::exchange(o.r_, nullptr)) {}
  Result& operator=(Result&& o) noexcept {
    std::swap(r_, o.r_);
    return *this;
  }
  PGresult* get() const { return r_; }
  ExecStatusType status() const { return r_ ? PQresultStatus(r_) : PGRES_FATAL_ERROR; }
  bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
  const char* sqlState() const {
    const char* s = r_ ? PQresultErrorField(r_, PG_DIAG_SQLSTATE) : nullptr;
    return s ? s : "";
  }
  int rows() const { return r_ ? PQntuples(r_) : 0; }
  std::int64_t affected() const {
    const char* n = r_ ? PQcmdTuples(r_) : "";
    return *n ? std::strtoll(n, nullptr, 10) : 0;
  }
  // Results come in binary: integers big-endian at their column's width.
  std::int64_t i64(int row, int col) const {
    auto p = reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, col));
    int n = PQgetlength(r_, row, col);
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    if (n > 0 && n < 8 && (p[0] & 0x80)) v |= ~std::uint64_t(0) << (8 * n);  // sign-extend
    return static_cast<std::int64_t>(v);
  }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), std::size_t(PQgetlength(r_, row, col)));
  }
  std::vector<unsigned char> blob(int row, int col) const {
    auto p = reinterpret_cast<const unsigned char*>(PQgetvalue(r_, row, col));
    return std::vector<unsigned char>(p, p + PQgetlength(r_, row, col));
  }

 private:
  PGresult* r_ = nullptr;
};

// Bound values of one statement: integers and texts in text form, byte strings and the
// batch's arrays in binary.
class Params {
 public:
  Params& add(std::int64_t v) { return put(std::to_string(v), 0); }
  Params& add(int v) { return put(std::to_string(v), 0); }
  Params& add(std::string_view v) { return put(std::string(v), 0); }
  Params& add(const Hash& h) { return put(std::string(h.begin(), h.end()), 1); }
  Params& add(const std::vector<unsigned char>& b) {
    return put(std::string(b.begin(), b.end()), 1);
  }
  // A value already in the binary form of the parameter's type.
  Params& addBinary(std::string v) { return put(std::move(v), 1); }

  int size() const { return int(values_.size()); }
  // Pointers into the values, valid until the next add.
  void view(std::vector<const char*>& v, std::vector<int>& len, std::vector<int>& fmt) const {
    v.clear();
    len.clear();
    fmt.clear();
    for (std::size_t i = 0; i < values_.size(); ++i) {
      v.push_back(values_[i].data());
      len.push_back(int(values_[i].size()));
      fmt.push_back(formats_[i]);
    }
  }

 private:
  Params& put(std::string v, int format) {
    values_.push_back(std::move(v));
    formats_.push_back(format);
    return *this;
  }
  std::vector<std::string> values_;
  std::vector<int> formats_;
};

}  // namespace

using Clock = std::chrono::steady_clock;

// Waits until the connection's socket is ready for `events` or `deadline` passes; false on
// time-out or failure.
bool waitSocket(PGconn* conn, short events, Clock::time_point deadline) {
  const int fd = PQsocket(conn);
  if (fd < 0) return false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, int(std::min<std::int64_t>(left.count(), 1000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// One connection and the names of the statements prepared on it, keyed by the address of
// their SQL text. Every call is bounded: the socket is non-blocking and a call that has not
// answered within `wait` (the statement time-out and a margin, for a server that does not
// answer at all, frozen or cut off) leaves the connection poisoned, and it is closed.
class PgConn {
 public:
  PGconn* conn = nullptr;
  bool poisoned = false;  // left in a state that no later call can use
  bool timedOut = false;  // poisoned by a call that went unanswered: not worth a retry
  std::chrono::milliseconds wait{6000};

  ~PgConn() {
    if (conn) PQfinish(conn);
  }

  bool broken() const { return poisoned || PQstatus(conn) != CONNECTION_OK; }

  Clock::time_point deadline() const { return Clock::now() + wait; }

  // Sends what libpq holds; false (poisoned) when the server does not take it in time.
  bool flush(Clock::time_point deadline) {
    for (;;) {
      int rc = PQflush(conn);
      if (rc == 0) return true;
      if (rc < 0 || !waitSocket(conn, POLLOUT | POLLIN, deadline) || PQconsumeInput(conn) != 1) {
        poisoned = true;
        return false;
      }
    }
  }

  // The next result, null at the end of one statement's results (as PQgetResult). `lost` is
  // set, and the connection poisoned, when it could not be read in time.
  Result next(Clock::time_point deadline, bool& lost) {
    lost = false;
    while (PQisBusy(conn)) {
      if (!waitSocket(conn, POLLIN, deadline) || PQconsumeInput(conn) != 1) {
        if (Clock::now() >= deadline) {
          logPg("call", "no answer in time; the connection is closed");
          timedOut = true;
        }
        lost = true;
        poisoned = true;
        return Result();
      }
    }
    return Result(PQgetResult(conn));
  }

  // The last result of a command just sent, as PQexec answers it.
  Result finish(bool sent) {
    const auto until = deadline();
    if (!sent || !flush(until)) {
      poisoned = poisoned || PQstatus(conn) != CONNECTION_OK;
      return Result();
    }
    Result last;
    for (;;) {
      bool lost = false;
      Result r = next(until, lost);
      if (lost) return Result();
      if (!r.get()) return last;
      // A COPY or another state that these calls never start: nothing more can be read.
      if (r.status() == PGRES_COPY_IN || r.status() == PGRES_COPY_OUT) {
        poisoned = true;
        return Result();
      }
      last = std::move(r);
    }
  }

  // Simple query without parameters (transaction control, schema); true when it ran.
  bool exec(const char* sql, const char* what) {
    Result r = finish(PQsendQuery(conn, sql) == 1);
    if (r.ok()) return true;
    logPg(what, primaryMessage(conn, r.get()).c_str());
    return false;
  }

  // A query without parameters whose results come in binary.
  Result query(const char* sql) {
    return finish(PQsendQueryParams(conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 1) == 1);
  }

  // Name of the prepared statement for `sql`, preparing it on first use; null on failure.
  const char* prepared(const char* sql) {
    auto it = names_.find(sql);
    if (it != names_.end()) return it->second.c_str();
    std::string name = "s" + std::to_string(names_.size());
    Result r = finish(PQsendPrepare(conn, name.c_str(), sql, 0, nullptr) == 1);
    if (!r.ok()) {
      if (!poisoned) logPg("prepare", primaryMessage(conn, r.get()).c_str());
      return nullptr;
    }
    return names_.emplace(sql, std::move(name)).first->second.c_str();
  }

  // Runs a prepared statement. A broken rule (SQLSTATE class 23) is left to the caller to
  // report; other failures are logged here.
  Result run(const char* sql, const Params& p) {
    const char* name = prepared(sql);
    if (!name) return Result();
    p.view(values_, lengths_, formats_);
    Result r = finish(PQsendQueryPrepared(conn, name, p.size(), values_.data(), lengths_.data(),
                                          formats_.data(), 1) == 1);
    if (!r.ok() && !poisoned && std::strncmp(r.sqlState(), "23", 2) != 0)
      logPg("statement", primaryMessage(conn, r.get()).c_str());
    return r;
  }

  // Queues a prepared statement in pipeline mode.
  bool send(const char* name, const Params& p) {
    p.view(values_, lengths_, formats_);
    return PQsendQueryPrepared(conn, name, p.size(), values_.data(), lengths_.data(),
                               formats_.data(), 1) == 1;
  }

 private:
  std::unordered_map<const char*, std::string> names_;
  std::vector<const char*> values_;
  std::vector<int> lengths_, formats_;
};

namespace {

Err errOf(const Result& r) {
  if (r.ok()) return Err::none;
  return std::strncmp(r.sqlState(), "23", 2) == 0 ? Err::conflict : Err::failed;
}

// Connects within the connect time-out, the socket left non-blocking. With `bounded`, the
// session's statements and lock waits are bounded by the options' time-outs too.
std::unique_ptr<PgConn> connect(const std::string& url, const PgOptions& o, bool bounded,
                                std::string& error) {
  // The URL comes last, so that what it says wins over these defaults.
  const char* keys[] = {"application_name", "dbname", nullptr};
  const char* values[] = {"maze-server", url.c_str(), nullptr};
  auto c = std::make_unique<PgConn>();
  c->wait = std::chrono::milliseconds(o.statementTimeoutMs + kAnswerMarginMs);
  c->conn = PQconnectStartParams(keys, values, 1);
  if (!c->conn) {
    error = "cannot connect to the database: out of memory";
    return nullptr;
  }
  const auto until = Clock::now() + std::chrono::milliseconds(o.connectTimeoutMs);
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  while (PQstatus(c->conn) != CONNECTION_BAD && st != PGRES_POLLING_OK &&
         st != PGRES_POLLING_FAILED) {
    if (!waitSocket(c->conn, st == PGRES_POLLING_READING ? POLLIN : POLLOUT, until)) {
      error = "cannot connect to the database: no answer in time";
      return nullptr;
    }
    st = PQconnectPoll(c->conn);
  }
  if (PQstatus(c->conn) != CONNECTION_OK) {
    error = "cannot connect to the database: " + primaryMessage(c->conn, nullptr);
    return nullptr;
  }
  PQsetnonblocking(c->conn, 1);
  // Texts travel as UTF-8 whatever the server's default; notices ("already exists, skipping")
  // stay out of the log.
  std::string setup = "SET client_encoding = 'UTF8'; SET client_min_messages = warning";
  if (bounded) setup += boundsSql(o);
  if (!c->exec(setup.c_str(), "configure")) {
    error = "cannot configure the database connection";
    return nullptr;
  }
  return c;
}

bool migrate(PgConn& c, std::string& error) {
  if (!c.exec(kMigrationLock, "schema lock")) {
    error = "cannot lock the schema";
    return false;
  }
  auto fail = [&](std::string why) {
    error = std::move(why);
    if (PQtransactionStatus(c.conn) != PQTRANS_IDLE) c.exec("ROLLBACK", "rollback");
    c.exec(kMigrationUnlock, "schema unlock");
    return false;
  };
  if (!c.exec("CREATE TABLE IF NOT EXISTS maze_schema(version INTEGER PRIMARY KEY,"
              " applied TIMESTAMPTZ NOT NULL DEFAULT now())",
              "schema"))
    return fail("cannot create the schema version table");
  Result v = c.query("SELECT coalesce(max(version), 0)::int8 FROM maze_schema");
  if (!v.ok() || v.rows() != 1) return fail("cannot read the schema version");
  const std::int64_t have = v.i64(0, 0);
  if (have > kSchemaVersion)
    return fail("the database has schema version " + std::to_string(have) +
                ", newer than this maze-server knows (" + std::to_string(kSchemaVersion) + ")");
  for (std::int64_t next = have + 1; next <= kSchemaVersion; ++next) {
    if (!c.exec("BEGIN", "begin") || !c.exec(kMigrations[next - 1], "migration"))
      return fail("cannot migrate the schema to version " + std::to_string(next));
    Params p;
    p.add(next);
    Result ins = c.run("INSERT INTO maze_schema(version) VALUES($1::int4)", p);
    if (!ins.ok() || !c.exec("COMMIT", "commit"))
      return fail("cannot record schema version " + std::to_string(next));
  }
  c.exec(kMigrationUnlock, "schema unlock");
  return true;
}

// One play and its best rows of day, week and all time in one statement: those of the kinds
// whose bit is set in $10 (bit 0 daily, 1 weekly, 2 all time). A best row is replaced only by a
// strictly better play, so on a tie the earlier play keeps its place.
constexpr const char* kInsertPlay =
    "WITH p AS (INSERT INTO play(account, game, level, score, response, os, created)"
    " VALUES($1::int8, $2::text, $3::int4, $4::int8, $5::int8, $6::text, $7::int8) RETURNING id)"
    " INSERT INTO best(game, level, kind, period, account, score, response, play)"
    " SELECT $2::text, $3::int4, k.kind, k.period, $1::int8, $4::int8, $5::int8, p.id"
    " FROM p, (VALUES (0, $8::int8), (1, $9::int8), (2, 0::int8)) AS k(kind, period)"
    " WHERE ($10::int4 >> k.kind) & 1 = 1"
    " ON CONFLICT (game, level, kind, period, account) DO UPDATE SET"
    " score = excluded.score, response = excluded.response, play = excluded.play"
    " WHERE excluded.score > best.score"
    " OR (excluded.score = best.score AND excluded.response < best.response)";
// A play that can win none of its best rows.
constexpr const char* kInsertPlayOnly =
    "INSERT INTO play(account, game, level, score, response, os, created)"
    " VALUES($1::int8, $2::text, $3::int4, $4::int8, $5::int8, $6::text, $7::int8)";
constexpr int kAllBestRows = 7;
// A batch of plays, each array holding one field of every play in the batch's order ($10: the
// best rows each may win, as above), in one statement: the plays take their ids from the
// column's sequence in that order, and each best row is upserted once, with the best of the
// batch's plays for it (score, then time, then the earlier play), so that a player with several
// plays in the batch changes its rows once, exactly as the plays one by one would. The rows go
// in the order of the plays one by one (game, level, account, then kind), so that writers of
// other processes take their locks in one order.
constexpr const char* kInsertPlays =
    "WITH s AS MATERIALIZED (SELECT pg_get_serial_sequence('play', 'id')::regclass AS seq),"
    " input AS (SELECT nextval(s.seq) AS id, t.* FROM s,"
    " unnest($1::int8[], $2::text[], $3::int4[], $4::int8[], $5::int8[], $6::text[], $7::int8[],"
    " $8::int8[], $9::int8[], $10::int4[]) WITH ORDINALITY"
    " AS t(account, game, level, score, response, os, created, day, week, rows, ord)"
    " ORDER BY t.ord),"
    " ins AS (INSERT INTO play(id, account, game, level, score, response, os, created)"
    " OVERRIDING SYSTEM VALUE"
    " SELECT id, account, game, level, score, response, os, created FROM input ORDER BY ord)"
    " INSERT INTO best(game, level, kind, period, account, score, response, play)"
    " SELECT game, level, kind, period, account, score, response, id FROM"
    " (SELECT DISTINCT ON (i.game, i.level, i.account, k.kind, k.period)"
    " i.game, i.level, k.kind, k.period, i.account, i.score, i.response, i.id"
    " FROM input i CROSS JOIN LATERAL (VALUES (0, i.day), (1, i.week), (2, 0::int8))"
    " AS k(kind, period)"
    " WHERE (i.rows >> k.kind) & 1 = 1"
    " ORDER BY i.game, i.level, i.account, k.kind, k.period, i.score DESC, i.response, i.ord) f"
    " ORDER BY game, level, account, kind, period"
    " ON CONFLICT (game, level, kind, period, account) DO UPDATE SET"
    " score = excluded.score, response = excluded.response, play = excluded.play"
    " WHERE excluded.score > best.score"
    " OR (excluded.score = best.score AND excluded.response < best.response)";

Params playParams(const NewPlay& p, int bestRows) {
  Params q;
  q.add(p.account)
      .add(std::string_view(p.game))
      .add(p.level)
      .add(p.score)
      .add(p.response)
      .add(std::string_view(p.os))
      .add(p.createdMs);
  if (bestRows != 0) q.add(p.dayKey).add(p.weekKey).add(bestRows);
  return q;
}

// A play to write, and which of its best rows it may win.
struct PlayWrite {
  const NewPlay* play;
  int bestRows;
};

}  // namespace

std::string redactedUrl(std::string_view url) {
  // postgresql://user:password@host/... -> postgresql://user@host/...
  auto scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    auto start = scheme + 3;
    auto at = url.find('@', start);
    auto slash = url.find('/', start);
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)) {
      auto colon = url.find(':', start);
      if (colon != std::string_view::npos && colon < at)
        return std::string(url.substr(0, colon)) + std::string(url.substr(at));
    }
    // A password among the query parameters.
    auto q = url.find('?');
    if (q != std::string_view::npos && url.find("password=", q) != std::string_view::npos)
      return std::string(url.substr(0, q)) + "?...";
    return std::string(url);
  }
  // key=value form: keep it only when it holds no password.
  return url.find("password") == std::string_view::npos ? std::string(url) : "(connection string)";
}

int PgStore::schemaVersion() {
  return kSchemaVersion;
}

class PgStore::Lease {
 public:
  Lease(PgStore& s, std::unique_ptr<PgConn> c) : s_(s), c_(std::move(c)) {}
  ~Lease() {
    // A connection that broke, or was left inside a transaction, is not given back.
    if (c_ && !c_->broken() && PQtransactionStatus(c_->conn) == PQTRANS_IDLE)
      s_.release(std::move(c_));
  }
  Lease(Lease&& o) noexcept : s_(o.s_), c_(std::move(o.c_)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  Lease& operator=(Lease&&) = delete;
  explicit operator bool() const { return c_ != nullptr; }
  PgConn& operator*() const { return *c_; }

 private:
  PgStore& s_;
  std::unique_ptr<PgConn> c_;
};

PgStore::PgStore(std::string url, PgOptions options)
    : url_(std::move(url)), options_(std::move(options)), known_(options_.writer.knownBest) {
  // The migration may wait for another process's, and may take long on a large database: its
  // session is bounded only once it is done.
  auto c = connect(url_, options_, false, error_);
  if (!c) return;
  const auto wait = c->wait;
  c->wait = std::chrono::minutes(30);
  if (!migrate(*c, error_)) return;
  c->wait = wait;
  if (!c->exec(boundsSql(options_).substr(2).c_str(), "configure")) {
    error_ = "cannot configure the database connection";
    return;
  }
  idle_.push_back(std::move(c));
  writerConn_ = connect(url_, options_, true, error_);
  if (!writerConn_) return;
  plays_.start([this](std::vector<PlayQueue::Pending>& batch,
                      std::vector<Err>& results) { commitPlays(batch, results); },
               options_.writer);
}

PgStore::~PgStore() {
  stopPlayWriter();
}

PgStore::Lease PgStore::acquire() {
  {
    std::lock_guard lock(poolMu_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
  }
  std::string err;
  auto c = connect(url_, options_, true, err);
  if (!c) std::fprintf(stderr, "maze-server: %s\n", err.c_str());
  return Lease(*this, std::move(c));
}

void PgStore::release(std::unique_ptr<PgConn> conn) {
  std::lock_guard lock(poolMu_);
  idle_.push_back(std::move(conn));
}

namespace {

Err commitOrRollBack(PgConn& c, Err e) {
  if (e == Err::none) {
    if (c.exec("COMMIT", "commit")) return Err::none;
    e = Err::failed;
  }
  c.exec("ROLLBACK", "rollback");
  return e;
}

}  // namespace

// Runs `body(conn)` in one transaction. The body's Err decides commit (none) or rollback.
template <class F>
Err PgStore::write(F&& body) {
  for (int attempt = 0;; ++attempt) {
    Lease lease = acquire();
    if (!lease) return Err::failed;
    PgConn& c = *lease;
    if (!c.exec("BEGIN", "begin")) {
      // Nothing ran. When the server had closed the connection (a restart), it closed the
      // other idle ones too: start again on a new one.
      if (!c.broken() || c.timedOut || attempt == 1) return Err::failed;
      dropIdle();
      continue;
    }
    return commitOrRollBack(c, body(c));
  }
}

// Runs a read on a pooled connection; `body(conn)` answers the Err. A read that failed on a
// connection the server had closed (a restart, which closed the other idle ones too) is
// tried once more on a new one.
template <class F>
Err PgStore::read(F&& body) {
  for (int attempt = 0;; ++attempt) {
    Lease lease = acquire();
    if (!lease) return Err::failed;
    Err e = body(*lease);
    if (e != Err::failed || !(*lease).broken() || (*lease).timedOut || attempt == 1) return e;
    dropIdle();
  }
}

void PgStore::dropIdle() {
  std::lock_guard lock(poolMu_);
  idle_.clear();
}

namespace {

Err oneAccount(const Result& r, Account& out) {
  if (!r.ok()) return Err::failed;
  if (r.rows() == 0) return Err::notFound;
  out = {r.i64(0, 0), r.text(0, 1), r.text(0, 2)};
  return Err::none;
}

}  // namespace

Err PgStore::ping() {
  return read([](PgConn& c) {
    Result r = c.query("SELECT 1");
    return r.ok() ? Err::none : Err::failed;
  });
}

// --- accounts -------------------------------------------------------------------------------

Err PgStore::createAccount(std::string_view userId, const Hash& secretHash, std::string_view name,
                           std::int64_t nowMs, Account& out) {
  return write([&](PgConn& c) {
    Params p;
    p.add(userId).add(secretHash).add(name).add(nowMs);
    Result r = c.run(
        "INSERT INTO account(user_id, secret_hash, name, created)"
        " VALUES($1::text, $2::bytea, $3::text, $4::int8) RETURNING id",
        p);
    Err e = errOf(r);
    if (e == Err::none) {
      out.id = r.i64(0, 0);
      out.userId = std::string(userId);
      out.name = std::string(name);
    }
    return e;
  });
}

Err PgStore::accountBySecret(const Hash& secretHash, Account& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(secretHash);
    return oneAccount(
        c.run("SELECT id, user_id, name FROM account WHERE secret_hash = $1::bytea", p), out);
  });
}

Err PgStore::accountByUserId(std::string_view userId, Account& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(userId);
    return oneAccount(c.run("SELECT id, user_id, name FROM account WHERE user_id = $1::text", p),
                      out);
  });
}

Err PgStore::setName(std::int64_t account, std::string_view name) {
  return write([&](PgConn& c) {
    Params p;
    p.add(name).add(account);
    Result r = c.run("UPDATE account SET name = $1::text WHERE id = $2::int8", p);
    Err e = errOf(r);
    if (e == Err::none && r.affected() == 0) e = Err::notFound;
    return e;
  });
}

// --- transfers ------------------------------------------------------------------------------

namespace {

Err readTransfer(const Result& r, int row, Transfer& t) {
  t.id = r.i64(row, 0);
  t.account = r.i64(row, 1);
  t.bucket = int(r.i64(row, 2));
  t.salt = r.blob(row, 3);
  auto tag = r.blob(row, 4);
  if (tag.size() != t.tag.size()) return Err::failed;
  std::copy(tag.begin(), tag.end(), t.tag.begin());
  t.sealed = r.blob(row, 5);
  return Err::none;
}

}  // namespace

Err PgStore::putTransfer(const Transfer& t, std::int64_t expiresMs, std::int64_t nowMs) {
  return write([&](PgConn& c) {
    Params purge;
    purge.add(nowMs).add(t.account);
    if (!c.run("DELETE FROM transfer WHERE expires <= $1::int8 OR account = $2::int8", purge).ok())
      return Err::failed;
    Params p;
    p.add(t.account).add(t.bucket).add(t.salt).add(t.tag).add(t.sealed).add(expiresMs);
    return errOf(
        c.run("INSERT INTO transfer(account, bucket, salt, tag, sealed, expires)"
              " VALUES($1::int8, $2::int4, $3::bytea, $4::bytea, $5::bytea, $6::int8)",
              p));
  });
}

Err PgStore::transferCandidates(int bucket, std::int64_t nowMs, std::vector<Transfer>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(bucket).add(nowMs);
    Result r = c.run(
        "SELECT id, account, bucket, salt, tag, sealed FROM transfer"
        " WHERE bucket = $1::int4 AND expires > $2::int8",
        p);
    if (!r.ok()) return Err::failed;
    out.clear();
    for (int i = 0; i < r.rows(); ++i) {
      Transfer t;
      if (readTransfer(r, i, t) != Err::none) return Err::failed;
      out.push_back(std::move(t));
    }
    return Err::none;
  });
}

Err PgStore::openTransfers(std::int64_t nowMs, std::int64_t account, std::int64_t& count) {
  return read([&](PgConn& c) {
    Params p;
    p.add(nowMs).add(account);
    Result r =
        c.run("SELECT count(*) FROM transfer WHERE expires > $1::int8 AND account <> $2::int8", p);
    if (!r.ok() || r.rows() != 1) return Err::failed;
    count = r.i64(0, 0);
    return Err::none;
  });
}

Err PgStore::takeTransfer(std::int64_t id, std::int64_t nowMs, Transfer& out) {
  return write([&](PgConn& c) {
    Params p;
    p.add(id);
    Result r = c.run(
        "DELETE FROM transfer WHERE id = $1::int8"
        " RETURNING id, account, bucket, salt, tag, sealed, expires",
        p);
    if (!r.ok()) return Err::failed;
    if (r.rows() == 0) return Err::notFound;
    if (readTransfer(r, 0, out) != Err::none) return Err::failed;
    // An expired transfer is gone as well, but does not count as found.
    return r.i64(0, 6) > nowMs ? Err::none : Err::notFound;
  });
}

// --- limits ---------------------------------------------------------------------------------

namespace {

// A PostgreSQL array literal of texts, each quoted, so that any byte but NUL stays itself.
std::string textArray(const std::vector<std::string_view>& items) {
  std::string out = "{";
  for (std::string_view item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char ch : item) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

std::string intArray(const std::vector<std::int64_t>& items) {
  std::string out = "{";
  for (std::int64_t v : items) {
    if (out.size() > 1) out += ',';
    out += std::to_string(v);
  }
  return out + "}";
}

// The counts and the running processes of Store::syncHits, in one statement each.
Err readHits(PgConn& c, std::vector<HitSync>& keys, std::int64_t nowMs, std::int64_t aliveMs,
             int& processes) {
  if (!keys.empty()) {
    std::vector<std::string_view> names;
    std::vector<std::int64_t> since;
    for (const HitSync& h : keys) {
      names.push_back(h.key);
      since.push_back(nowMs - h.windowMs);
    }
    Params p;
    p.add(textArray(names)).add(intArray(since));
    Result n = c.run(
        "SELECT (SELECT count(*) FROM hit WHERE hit.key = k.key AND hit.at > k.since)"
        " FROM unnest($1::text[], $2::int8[]) WITH ORDINALITY AS k(key, since, i) ORDER BY k.i",
        p);
    if (!n.ok() || n.rows() != int(keys.size())) return Err::failed;
    for (int i = 0; i < n.rows(); ++i) keys[std::size_t(i)].count = n.i64(i, 0);
  }
  Params p;
  p.add(nowMs - aliveMs);
  Result alive = c.run("SELECT count(*) FROM quota_process WHERE seen > $1::int8", p);
  if (!alive.ok() || alive.rows() != 1) return Err::failed;
  processes = int(std::max<std::int64_t>(1, alive.i64(0, 0)));
  return Err::none;
}

}  // namespace

Err PgStore::syncHits(std::vector<HitSync>& keys, std::string_view process, std::int64_t nowMs,
                      std::int64_t aliveMs, bool announce, int& processes) {
  processes = 1;
  bool writes = announce;
  for (const HitSync& h : keys) writes = writes || !h.hits.empty();
  if (!writes)  // refusals alone: a read, so that a flood of them writes nothing
    return read([&](PgConn& c) { return readHits(c, keys, nowMs, aliveMs, processes); });
  return write([&](PgConn& c) {
    std::vector<std::string_view> names;
    std::vector<std::int64_t> at, expires;
    for (const HitSync& h : keys)
      for (std::int64_t t : h.hits) {
        names.push_back(h.key);
        at.push_back(t);
        expires.push_back(t + h.windowMs);
      }
    if (!names.empty()) {
      Params add;
      add.add(textArray(names)).add(intArray(at)).add(intArray(expires));
      if (!c.run("INSERT INTO hit(key, at, expires)"
                 " SELECT * FROM unnest($1::text[], $2::int8[], $3::int8[])",
                 add)
               .ok())
        return Err::failed;
    }
    Params seen;
    seen.add(process).add(nowMs);
    if (!c.run("INSERT INTO quota_process(name, seen) VALUES($1::text, $2::int8)"
               " ON CONFLICT(name) DO UPDATE SET"
               " seen = greatest(quota_process.seen, excluded.seen)",
               seen)
             .ok())
      return Err::failed;
    Params gone;
    gone.add(nowMs - 10 * aliveMs);
    if (!c.run("DELETE FROM quota_process WHERE seen <= $1::int8", gone).ok()) return Err::failed;
    return readHits(c, keys, nowMs, aliveMs, processes);
  });
}

Err PgStore::purgeExpired(std::int64_t nowMs, int batch, std::int64_t& deleted) {
  return write([&](PgConn& c) {
    Params p;
    p.add(nowMs).add(batch);
    Result t = c.run(
        "DELETE FROM transfer WHERE id IN"
        " (SELECT id FROM transfer WHERE expires <= $1::int8 LIMIT $2::int8)",
        p);
    if (!t.ok()) return Err::failed;
    Result h = c.run(
        "DELETE FROM hit WHERE ctid IN"
        " (SELECT ctid FROM hit WHERE expires <= $1::int8 LIMIT $2::int8)",
        p);
    if (!h.ok()) return Err::failed;
    // The larger of the two tells whether a table may hold more.
    deleted += std::max(t.affected(), h.affected());
    return Err::none;
  });
}

// --- friends --------------------------------------------------------------------------------

Err PgStore::friendLinks(std::int64_t account, std::vector<FriendLink>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(account);
    // Requests waiting for this player first, then friends, then its own requests.
    Result r = c.run(
        "SELECT a.user_id, a.name, f.status FROM friend f JOIN account a ON a.id = f.other"
        " WHERE f.account = $1::int8 ORDER BY f.status DESC, f.since, a.id",
        p);
    if (!r.ok()) return Err::failed;
    out.clear();
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.text(i, 0), r.text(i, 1), int(r.i64(i, 2))});
    return Err::none;
  });
}

Err PgStore::friendIds(std::int64_t account, std::vector<std::int64_t>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(account);
    Result r = c.run("SELECT other FROM friend WHERE account = $1::int8 AND status = 1", p);
    if (!r.ok()) return Err::failed;
    out.clear();
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.i64(i, 0));
    return Err::none;
  });
}

namespace {

// Every change of a pair's links first locks both accounts, in id order, so that changes
// touching one account (from any process) take turns and the link counts stay true. NO KEY:
// plays, which only reference the account, need not wait.
bool lockPair(PgConn& c, std::int64_t a, std::int64_t b) {
  Params p;
  p.add(a).add(b);
  Result r = c.run(
      "SELECT id FROM account WHERE id IN ($1::int8, $2::int8) ORDER BY id FOR NO KEY UPDATE", p);
  return r.ok();
}

// Status of the link as seen from `a`, -1 when there is none, -2 on failure.
int linkStatus(PgConn& c, std::int64_t a, std::int64_t b) {
  Params p;
  p.add(a).add(b);
  Result r = c.run("SELECT status FROM friend WHERE account = $1::int8 AND other = $2::int8", p);
  if (!r.ok()) return -2;
  return r.rows() ? int(r.i64(0, 0)) : -1;
}

// Links of `a` in the part that `maxLinks` bounds (friends and its own requests) or in the
// part that `maxPending` bounds (requests waiting for its answer); -1 on failure.
std::int64_t linkCount(PgConn& c, std::int64_t a, bool waiting) {
  Params p;
  p.add(a);
  Result r = c.run(waiting ? "SELECT count(*) FROM friend WHERE account = $1::int8 AND status = 2"
                           : "SELECT count(*) FROM friend WHERE account = $1::int8 AND status <> 2",
                   p);
  return r.ok() && r.rows() == 1 ? r.i64(0, 0) : -1;
}

Err setLink(PgConn& c, std::int64_t a, std::int64_t b, int status, std::int64_t now) {
  Params p;
  p.add(a).add(b).add(status).add(now);
  return errOf(
      c.run("INSERT INTO friend(account, other, status, since)"
            " VALUES($1::int8, $2::int8, $3::int4, $4::int8)"
            " ON CONFLICT(account, other) DO UPDATE SET status = excluded.status",
            p));
}

Err confirmPair(PgConn& c, std::int64_t a, std::int64_t b) {
  Params p;
  p.add(a).add(b);
  return errOf(
      c.run("UPDATE friend SET status = 1 WHERE (account = $1::int8 AND other = $2::int8)"
            " OR (account = $2::int8 AND other = $1::int8)",
            p));
}

// Both ends of the pair's link: the rows removed, -1 on failure.
std::int64_t unlinkPair(PgConn& c, std::int64_t a, std::int64_t b) {
  Params p;
  p.add(a).add(b);
  Result r = c.run(
      "DELETE FROM friend WHERE (account = $1::int8 AND other = $2::int8)"
      " OR (account = $2::int8 AND other = $1::int8)",
      p);
  return errOf(r) == Err::none ? std::int64_t(r.affected()) : -1;
}

// askFriend's giveWay: 1 when `asker` has played and a request to `a` from an account without
// plays was removed. Both ends' rows go; `a` is locked already, and the idle account's own
// counts only shrink.
int giveWay(PgConn& c, std::int64_t a, std::int64_t asker) {
  Params p;
  p.add(a).add(asker);
  Result r = c.run(
      "WITH gone AS (SELECT f.other FROM friend f WHERE f.account = $1::int8 AND f.status = 2"
      " AND EXISTS (SELECT 1 FROM play WHERE account = $2::int8)"
      " AND NOT EXISTS (SELECT 1 FROM play p WHERE p.account = f.other)"
      " ORDER BY f.since, f.other LIMIT 1)"
      " DELETE FROM friend WHERE (account = $1::int8 AND other IN (SELECT other FROM gone))"
      " OR (other = $1::int8 AND account IN (SELECT other FROM gone))",
      p);
  if (!r.ok()) return -1;
  return r.affected() > 0 ? 1 : 0;
}

// The link rows as the shared friend rules read and write them.
struct LinkRows {
  PgConn& c;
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

Err PgStore::friendAsk(std::int64_t account, std::int64_t other, int maxLinks, int maxPending,
                       std::int64_t nowMs, FriendAskOutcome& out) {
  return write([&](PgConn& c) {
    if (!lockPair(c, account, other)) return Err::failed;
    LinkRows links{c};
    return askFriend(links, account, other, maxLinks, maxPending, nowMs, out);
  });
}

Err PgStore::friendApprove(std::int64_t account, std::int64_t other, int maxLinks) {
  return write([&](PgConn& c) {
    if (!lockPair(c, account, other)) return Err::failed;
    LinkRows links{c};
    return approveFriend(links, account, other, maxLinks);
  });
}

Err PgStore::friendRemove(std::int64_t account, std::int64_t other) {
  return write([&](PgConn& c) {
    if (!lockPair(c, account, other)) return Err::failed;
    LinkRows links{c};
    return removeFriend(links, account, other);
  });
}

// --- rankings -------------------------------------------------------------------------------

Err PgStore::addPlay(const NewPlay& play) {
  std::promise<Err> result;
  auto stored = result.get_future();
  submitPlay(play, [&result](Err e) { result.set_value(e); });
  return stored.get();
}

bool PgStore::runOnWriter(std::function<void()>& job) {
  return plays_.runOnWriter(job);
}

void PgStore::submitPlay(NewPlay play, PlayDone done) {
  switch (plays_.offer(play, done)) {
    case PlayQueue::Offer::queued:
      return;
    case PlayQueue::Offer::busy:
      return done(Err::busy);
    case PlayQueue::Offer::noWriter:
      break;
  }
  done(write([&](PgConn& c) { return errOf(c.run(kInsertPlay, playParams(play, kAllBestRows))); }));
}

void PgStore::stopPlayWriter() {
  plays_.stop();
}

namespace {

// BEGIN, `statements` statements that `send` queues, and COMMIT go out in one pipeline: one
// round trip for the lot. After a failure the server skips the rest up to the sync, so nothing
// after it is committed. A pipeline that cannot be finished leaves `c` broken; `committed`
// tells whether the server reported the COMMIT done.
template <class Send>
Err pipelineWrite(PgConn& c, std::size_t statements, Send&& send, bool& committed) {
  committed = false;
  if (PQenterPipelineMode(c.conn) != 1) return Err::failed;
  bool sent = PQsendQueryParams(c.conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
  sent = sent && send();
  sent = sent &&
         PQsendQueryParams(c.conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
         PQpipelineSync(c.conn) == 1;
  Err e = sent ? Err::none : Err::failed;
  // Each statement ends with a null result; the sync ends the pipeline. The count of nulls is
  // bounded so that a connection that broke midway cannot keep this loop going.
  const std::size_t all = statements + 2;
  std::size_t ended = 0;
  bool synced = false;
  const auto until = c.deadline();
  sent = sent && c.flush(until);
  while (sent && !synced && ended <= all) {
    bool lost = false;
    Result r = c.next(until, lost);
    if (lost) break;
    if (!r.get()) {
      ++ended;
      continue;
    }
    committed = committed || (ended == statements + 1 && r.status() == PGRES_COMMAND_OK);
    switch (r.status()) {
      case PGRES_PIPELINE_SYNC:
        synced = true;
        break;
      case PGRES_COMMAND_OK:
      case PGRES_TUPLES_OK:
      case PGRES_PIPELINE_ABORTED:  // skipped after the failure counted below
        break;
      default:
        if (e == Err::none) {
          e = errOf(r);
          if (e == Err::failed) logPg("play", primaryMessage(c.conn, r.get()).c_str());
        }
    }
  }
  if (!synced || PQexitPipelineMode(c.conn) != 1) {
    c.poisoned = true;
    return Err::failed;
  }
  if (PQtransactionStatus(c.conn) != PQTRANS_IDLE) c.exec("ROLLBACK", "rollback");
  return e;
}

// The plays one statement each; `play(i)` gives the i-th PlayWrite.
template <class At>
Err pipelinePlays(PgConn& c, std::size_t count, At&& play, bool& committed) {
  committed = false;
  const char* withBest = c.prepared(kInsertPlay);
  const char* alone = c.prepared(kInsertPlayOnly);
  if (!withBest || !alone) return Err::failed;
  return pipelineWrite(
      c, count,
      [&] {
        bool sent = true;
        for (std::size_t i = 0; sent && i < count; ++i) {
          PlayWrite w = play(i);
          sent = c.send(w.bestRows ? withBest : alone, playParams(*w.play, w.bestRows));
        }
        return sent;
      },
      committed);
}

// One field of every play as a one-dimensional array in PostgreSQL's binary form, which the
// server reads without parsing text: dimensions, no nulls, the element type and the bounds,
// then each element's length and bytes (integers big-endian at their own width).
template <class At, class Field>
std::string arrayOf(std::size_t count, At&& play, Field&& field) {
  using V = std::decay_t<decltype(field(play(0)))>;
  static_assert(std::is_same_v<V, std::string_view> || std::is_same_v<V, std::int64_t> ||
                std::is_same_v<V, int>);
  constexpr std::uint32_t kText = 25, kInt8 = 20, kInt4 = 23;
  std::string out;
  auto put = [&out](std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += char((v >> (8 * i)) & 0xff);
  };
  put(1, 4);  // dimensions
  put(0, 4);  // no nulls
  put(std::is_same_v<V, std::string_view> ? kText : sizeof(V) == 8 ? kInt8 : kInt4, 4);
  put(count, 4);  // the length ...
  put(1, 4);      // ... from index 1
  for (std::size_t i = 0; i < count; ++i) {
    const V v = field(play(i));
    if constexpr (std::is_same_v<V, std::string_view>) {
      put(v.size(), 4);
      out.append(v);
    } else {
      put(sizeof(V), 4);
      put(static_cast<std::uint64_t>(v), int(sizeof(V)));
    }
  }
  return out;
}

// The plays in one statement (kInsertPlays).
template <class At>
Err pipelineBatch(PgConn& c, std::size_t count, At&& play, bool& committed) {
  committed = false;
  const char* batch = c.prepared(kInsertPlays);
  if (!batch) return Err::failed;
  auto p = [&](std::size_t i) -> const NewPlay& { return *play(i).play; };
  Params q;
  q.addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.account; }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return std::string_view(x.game); }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.level; }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.score; }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.response; }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return std::string_view(x.os); }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.createdMs; }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.dayKey; }))
      .addBinary(arrayOf(count, p, [](const NewPlay& x) { return x.weekKey; }))
      .addBinary(arrayOf(count, play, [](const PlayWrite& w) { return w.bestRows; }));
  return pipelineWrite(
      c, 1, [&] { return c.send(batch, q); }, committed);
}

}  // namespace

void PgStore::commitPlays(std::vector<PlayQueue::Pending>& batch, std::vector<Err>& results) {
  results.assign(batch.size(), Err::failed);
  // The writers of other processes update the same best rows. Taking them in one order
  // everywhere (by level and account; kinds in a fixed order within each play) means they
  // wait for each other but never deadlock. Stable, so that a player's own plays keep their
  // order; plays of different players in one batch were in flight together anyway.
  order_.resize(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) order_[i] = i;
  std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
    const NewPlay &x = batch[a].play, &y = batch[b].play;
    return std::tie(x.game, x.level, x.account) < std::tie(y.game, y.level, y.account);
  });
  bestRows_.resize(batch.size());
  for (std::size_t i = 0; i < batch.size(); ++i) bestRows_[i] = bestRowsToWrite(batch[i].play);
  auto at = [&](std::size_t i) { return PlayWrite{&batch[order_[i]].play, bestRows_[order_[i]]}; };
  Err all = Err::failed;
  bool committed = false, retry = true;
  // A session that ended before its COMMIT was reported done (a restart of the database,
  // which also ends the idle sessions) rolled back: once more on a new connection. (Had the
  // server gone down in the instant between a commit and its report, the batch would be
  // written twice; a restart ends its sessions without committing.)
  for (int attempt = 0; attempt < 2 && retry; ++attempt) {
    if (!writerConn_ || writerConn_->broken()) {
      std::string err;
      writerConn_ = connect(url_, options_, true, err);
      if (!writerConn_) {
        std::fprintf(stderr, "maze-server: %s\n", err.c_str());
        return;
      }
    }
    all = batch.size() == 1 ? pipelinePlays(*writerConn_, 1, at, committed)
                            : pipelineBatch(*writerConn_, batch.size(), at, committed);
    retry = all == Err::failed && !committed && writerConn_->broken() && !writerConn_->timedOut;
  }
  PgConn& c = *writerConn_;
  if (all == Err::none || batch.size() == 1 || c.broken()) {
    results.assign(batch.size(), all);
  } else {
    // A play that fails must not take the others with it: write them one by one.
    for (std::size_t i = 0; i < batch.size() && !c.broken(); ++i)
      results[order_[i]] = pipelinePlays(
          c, 1, [&](std::size_t) { return at(i); }, committed);
  }
  for (std::size_t i = 0; i < batch.size(); ++i)
    if (results[i] == Err::none) learnBest(batch[i].play);
}

namespace {

std::int64_t periodOf(const NewPlay& p, int kind) {
  return kind == 0 ? p.dayKey : kind == 1 ? p.weekKey : 0;
}

}  // namespace

int PgStore::bestRowsToWrite(const NewPlay& p) {
  std::uint64_t key = 0;
  if (!known_.key(p, key)) return kAllBestRows;
  const KnownBest::Rows known = known_.find(key);
  int rows = 0;
  for (int kind = 0; kind < 3; ++kind)
    if (KnownBest::mayWin(known, kind, periodOf(p, kind), p.score, p.response)) rows |= 1 << kind;
  return rows;
}

void PgStore::learnBest(const NewPlay& p) {
  std::uint64_t key = 0;
  if (!known_.key(p, key)) return;
  for (int kind = 0; kind < 3; ++kind)
    known_.learn(key, kind, {periodOf(p, kind), p.score, p.response});
}

Err PgStore::addPlays(const std::vector<NewPlay>& plays) {
  Lease lease = acquire();
  if (!lease) return Err::failed;
  bool committed;
  return pipelinePlays(
      *lease, plays.size(),
      [&](std::size_t i) {
        return PlayWrite{&plays[i], kAllBestRows};
      },
      committed);
}

namespace {

Err readRanks(const Result& r, std::vector<RankEntry>& out) {
  if (!r.ok()) return Err::failed;
  out.clear();
  for (int i = 0; i < r.rows(); ++i)
    out.push_back({r.text(i, 0), r.text(i, 1), r.i64(i, 2), r.i64(i, 3)});
  return Err::none;
}

}  // namespace

Err PgStore::topRanking(std::string_view game, int level, PeriodKind kind, std::int64_t period,
                        int limit, std::vector<RankEntry>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(game).add(level).add(int(kind)).add(period).add(limit);
    return readRanks(c.run("SELECT a.user_id, a.name, b.score, b.response FROM best b"
                           " JOIN account a ON a.id = b.account"
                           " WHERE b.game = $1::text AND b.level = $2::int4 AND b.kind = $3::int4"
                           " AND b.period = $4::int8"
                           " ORDER BY b.score DESC, b.response, b.play LIMIT $5::int8",
                           p),
                     out);
  });
}

Err PgStore::friendRanking(std::int64_t account, std::string_view game, int level, PeriodKind kind,
                           std::int64_t period, int limit, std::vector<RankEntry>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(account).add(game).add(level).add(int(kind)).add(period).add(limit);
    return readRanks(
        c.run("WITH member(id) AS (SELECT $1::int8 UNION SELECT other FROM friend"
              " WHERE account = $1::int8 AND status = 1)"
              " SELECT a.user_id, a.name, b.score, b.response FROM member m"
              " JOIN best b ON b.game = $2::text AND b.level = $3::int4 AND b.kind = $4::int4"
              " AND b.period = $5::int8 AND b.account = m.id"
              " JOIN account a ON a.id = m.id"
              " ORDER BY b.score DESC, b.response, b.play LIMIT $6::int8",
              p),
        out);
  });
}

Err PgStore::ownBest(std::int64_t account, std::string_view game, int level, int limit,
                     std::vector<OwnPlay>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(account).add(game).add(level).add(limit);
    Result r = c.run(
        "SELECT score, response, created FROM play"
        " WHERE account = $1::int8 AND game = $2::text AND level = $3::int4"
        " ORDER BY score DESC, response, id LIMIT $4::int8",
        p);
    if (!r.ok()) return Err::failed;
    out.clear();
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.i64(i, 0), r.i64(i, 1), r.i64(i, 2)});
    return Err::none;
  });
}

// --- news -----------------------------------------------------------------------------------

Err PgStore::addNews(std::string_view game, std::string_view date, std::string_view comment,
                     std::int64_t& id) {
  return write([&](PgConn& c) {
    Params p;
    p.add(game).add(date).add(comment);
    Result r = c.run(
        "INSERT INTO news(game, date, comment) VALUES($1::text, $2::text, $3::text) RETURNING id",
        p);
    Err e = errOf(r);
    if (e == Err::none) id = r.i64(0, 0);
    return e;
  });
}

Err PgStore::listNews(std::string_view game, std::vector<NewsItem>& out) {
  return read([&](PgConn& c) {
    Params p;
    p.add(game);
    Result r = c.run(
        "SELECT id, game, date, comment FROM news WHERE game = $1::text ORDER BY date, id", p);
    if (!r.ok()) return Err::failed;
    out.clear();
    for (int i = 0; i < r.rows(); ++i)
      out.push_back({r.i64(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3)});
    return Err::none;
  });
}

Err PgStore::removeNews(std::int64_t id) {
  return write([&](PgConn& c) {
    Params p;
    p.add(id);
    Result r = c.run("DELETE FROM news WHERE id = $1::int8", p);
    Err e = errOf(r);
    if (e == Err::none && r.affected() == 0) e = Err::notFound;
    return e;
  });
}

// --- notification permission ----------------------------------------------------------------

Err PgStore::registerPermission(std::int64_t account, std::string_view game,
                                std::string_view deviceToken, int initial, int& permission) {
  return write([&](PgConn& c) {
    Params p;
    p.add(account).add(game).add(initial).add(deviceToken);
    Result r = c.run(
        "INSERT INTO notification(account, game, permission, device_token)"
        " VALUES($1::int8, $2::text, $3::int4, $4::text) ON CONFLICT(account, game) DO UPDATE"
        " SET device_token = excluded.device_token RETURNING permission",
        p);
    if (!r.ok() || r.rows() != 1) return Err::failed;
    permission = int(r.i64(0, 0));
    return Err::none;
  });
}

Err PgStore::setPermission(std::int64_t account, std::string_view game,
                           std::string_view deviceToken, int permission) {
  return write([&](PgConn& c) {
    Params p;
    p.add(account).add(game).add(permission).add(deviceToken);
    return errOf(
        c.run("INSERT INTO notification(account, game, permission, device_token)"
              " VALUES($1::int8, $2::text, $3::int4, $4::text) ON CONFLICT(account, game) DO UPDATE"
              " SET permission = excluded.permission, device_token = excluded.device_token",
              p));
  });
}

}  // namespace maze::store
