/*
 * Stores finished plays in an SQLite database through one insert statement, prepared in open() and
 * reused for every row. addRecord() writes a single play, while addKeptRecords() writes a whole
 * kept batch in one transaction along with its mark, so that retrying the batch last written does
 * not double its rows. Both fail until open() has succeeded. Return codes are chained: once a step
 * fails, the following ones are skipped and the message is read from the connection.
 */
#include "storage/play_history.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace storage {
namespace {

// Values are bound, never pasted into the text; Null lets SQLite number the row.
const std::string kInsertSql = std::string(kSQL_addString) + "VALUES (Null, ?, ?, ?)";
const std::string kCreateSql(kSQL_createString);

}  // namespace

// Negative times become 0 and long ones kMaxPlayTimeMs; clamping in 64 bits comes before the cast,
// so the value is not cut off.
int capPlayTime(std::int64_t ms) {
  return static_cast<int>(std::clamp<std::int64_t>(ms, 0, kMaxPlayTimeMs));
}

PlayHistory::~PlayHistory() {
  close();
}

void PlayHistory::close() {
  // The statement goes first, because sqlite3_close refuses a connection that still has one. Both
  // calls accept null, so closing twice or before opening does no harm.
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
}

Status PlayHistory::open(const std::string& path) {
  // An earlier connection is dropped first, and the members are set only at the end, so a failed
  // open leaves the history closed.
  close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // A momentary lock (a backup tool, another instance) should delay a row, not drop it.
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCreateSql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(db, kInsertSql.c_str(), static_cast<int>(kInsertSql.size()), &insert,
                            nullptr);
  }
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 hands back a handle even on failure; it carries the message.
    Status s = Status::failure(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return s;
  }
  db_ = db;
  insert_ = insert;
  return Status::success();
}

// Asks SQLite for the time-out in force rather than returning the constant; -1 when closed or when
// the query fails.
int PlayHistory::busyTimeoutMs() const {
  if (!db_) return -1;
  sqlite3_stmt* st = nullptr;
  int ms = -1;
  if (sqlite3_prepare_v2(db_, "PRAGMA busy_timeout", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    ms = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  return ms;
}

Status PlayHistory::addRecord(std::string_view date, std::string_view time, int play) {
  if (!insert_) return Status::failure("play history is not open");
  // SQLite refuses new bindings on a statement that is still running, so it is reset before use.
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  int rc =
      sqlite3_bind_text(insert_, 1, date.data(), static_cast<int>(date.size()), SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) {
    rc =
        sqlite3_bind_text(insert_, 2, time.data(), static_cast<int>(time.size()), SQLITE_TRANSIENT);
  }
  if (rc == SQLITE_OK) rc = sqlite3_bind_int(insert_, 3, play);
  if (rc == SQLITE_OK) rc = sqlite3_step(insert_);
  Status result = rc == SQLITE_DONE || rc == SQLITE_OK ? Status::success()
                                                       : Status::failure(sqlite3_errmsg(db_));
  // Reset at once so the statement holds no lock between plays.
  sqlite3_reset(insert_);
  return result;
}

// Rows and mark are committed together or not at all. For batch 7 with three rows, the first call
// inserts three and sets user_version to 7; a second call finds 7, inserts nothing and still
// succeeds, so the caller may remove the file in both cases.
Status PlayHistory::addKeptRecords(const KeptPlays& kept) {
  if (!db_) return Status::failure("play history is not open");
  if (kept.rows.empty()) return Status::success();
  // Takes the write lock before the mark is read, so another connection cannot write the same
  // batch between the check and the inserts.
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  int mark = 0;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr);
    // A step that yields a row returns SQLITE_ROW, which is turned into SQLITE_OK to keep the
    // chain going.
    if (rc == SQLITE_OK) rc = sqlite3_step(st) == SQLITE_ROW ? SQLITE_OK : sqlite3_errcode(db_);
    if (rc == SQLITE_OK) mark = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  if (rc == SQLITE_OK && mark != kept.batch) {
    for (std::size_t i = 0; rc == SQLITE_OK && i < kept.rows.size(); ++i) {
      const PlayRow& r = kept.rows[i];
      sqlite3_reset(insert_);
      sqlite3_clear_bindings(insert_);
      rc = sqlite3_bind_text(insert_, 1, r.date.data(), static_cast<int>(r.date.size()),
                             SQLITE_TRANSIENT);
      if (rc == SQLITE_OK)
        rc = sqlite3_bind_text(insert_, 2, r.time.data(), static_cast<int>(r.time.size()),
                               SQLITE_TRANSIENT);
      if (rc == SQLITE_OK) rc = sqlite3_bind_int(insert_, 3, r.play);
      if (rc == SQLITE_OK) rc = sqlite3_step(insert_);
      // SQLITE_DONE is the normal end of an insert; without this the loop would stop after one row
      // and count as failed.
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    // Runs after a failure as well, to release the statement before the transaction ends. Its
    // return value would only repeat the error already in rc.
    sqlite3_reset(insert_);
    // The batch id is a number the app made, never outside text.
    const std::string setMark = "PRAGMA user_version = " + std::to_string(kept.batch);
    // user_version is stored in the database file and obeys the transaction, so a rollback takes
    // the mark back with the rows.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, setMark.c_str(), nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return Status::success();
  // Read before the rollback, which would replace the message. The rollback is skipped when no
  // transaction is open, as when BEGIN failed or SQLite has already rolled back by itself.
  Status failed = Status::failure(sqlite3_errmsg(db_));
  // Nothing of it stays: the rows remain kept for the next try.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return failed;
}

}  // namespace storage
