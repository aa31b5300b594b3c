#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/pending_plays.h"
#include "storage/status.h"

struct sqlite3;
struct sqlite3_stmt;

// The local play history "playData.db": one row per ended play.
namespace storage {

// The table and the insert's head, as the app keeps them (`SQL_createString`, `SQL_addString`).
inline constexpr std::string_view kSQL_createString =
    "CREATE TABLE IF NOT EXISTS tableName ( no INTEGER PRIMARY KEY, date TEXT, time TEXT, play "
    "INTEGER)";
inline constexpr std::string_view kSQL_addString = "INSERT INTO tableName (no, date, time, play)";

// How long a statement waits for another connection's lock before it fails.
inline constexpr int kBusyTimeoutMs = 300;

// Longest play time stored or sent, in milliseconds (59'59"99).
inline constexpr std::int64_t kMaxPlayTimeMs = 3599999;

// A play time limited to 0..kMaxPlayTimeMs.
int capPlayTime(std::int64_t ms);

// One SQLite connection to the history, open from open() until destruction.
class PlayHistory {
 public:
  PlayHistory() = default;
  PlayHistory(const PlayHistory&) = delete;
  PlayHistory& operator=(const PlayHistory&) = delete;
  ~PlayHistory();

  // Opens or creates the database at `path` and its table; the error is SQLite's own text.
  Status open(const std::string& path);
  // Adds one row (date as a DayString, time "hh:mm:ss", play in ms, 0 for an abandoned play).
  Status addRecord(std::string_view date, std::string_view time, int play);
  // Adds kept plays in one transaction, all or none, and marks the history with their batch
  // (its user_version) in the same transaction. A batch the history is already marked with is
  // in it (its file outlived the writing): nothing is added, so a play is never written twice.
  Status addKeptRecords(const KeptPlays& kept);
  // Drops the connection; the next open() makes a fresh one (a write refused on a connection
  // that opened a read-only file stays refused on it).
  void close();
  bool isOpen() const { return db_ != nullptr; }
  // The connection's busy time-out as SQLite reports it; -1 when not open.
  int busyTimeoutMs() const;

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace storage
