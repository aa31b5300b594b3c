/*
 * Puts an existing database file through a series of checks on one connection: file type, opening,
 * read-only state, page contents, then a committed write. The first check to fail fills `error`
 * and ends the run, and the connection closes on every return path.
 */
#include "store/sqlite_check.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace maze::store {

namespace {

struct Closer {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

std::string message(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "out of memory";
}

}  // namespace

bool checkSqliteDatabase(const std::string& path, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE, a file that vanishes after the stat gives an error instead of a
  // new empty database.
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before `rc` is tested, because a failed open usually still returns a handle that must be
  // closed.
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK) {
    error = "cannot open database: " + message(raw);
    return false;
  }
  sqlite3_busy_timeout(raw, 5000);
  // SQLite opens a file it may not write read-only without a word.
  if (sqlite3_db_readonly(raw, "main") == 1) {
    error =
        "the database file is read-only for this process (check its owner and mode, and "
        "those of its directory)";
    return false;
  }
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA quick_check(5)", -1, &st, nullptr) != SQLITE_OK) {
      error = "the database cannot be read: " + message(raw);
      return false;
    }
    std::string problems;
    // A sound database gives the single row "ok"; otherwise up to five rows each name a problem,
    // joined here as "first; second".
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      std::string line = t ? t : "";
      if (line == "ok") continue;
      if (!problems.empty()) problems += "; ";
      problems += line;
    }
    if (rc != SQLITE_DONE && problems.empty()) problems = message(raw);
    sqlite3_finalize(st);
    if (!problems.empty()) {
      error = "the database is damaged (quick_check: " + problems + "); restore it from a backup";
      return false;
    }
  }
  // A real write, committed: it also needs the directory (for the WAL and its index). It
  // writes the version number back unchanged.
  int version = 0;
  {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  const std::string probe =
      "BEGIN IMMEDIATE; PRAGMA user_version = " + std::to_string(version) + "; COMMIT;";
  char* err = nullptr;
  if (sqlite3_exec(raw, probe.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    error = std::string("cannot write the database: ") + (err ? err : message(raw));
    sqlite3_free(err);
    // Ends the transaction if a statement after BEGIN failed; if BEGIN itself failed there is
    // none, and the resulting error is ignored.
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace maze::store
