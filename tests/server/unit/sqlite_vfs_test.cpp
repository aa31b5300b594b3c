// The gathering VFS holds WAL frames back from the file: every commit must still be whole in
// the file by the time any other connection can see it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "store/sqlite_vfs.h"
#include "support/temp_dir.h"

namespace {

using maze::store::gatheringVfs;

struct Db {
  sqlite3* db = nullptr;
  Db(const std::string& path, const char* vfs) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs) !=
        SQLITE_OK)
      ADD_FAILURE() << "open: " << sqlite3_errmsg(db);
  }
  ~Db() { sqlite3_close_v2(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  void exec(const std::string& sql) {
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK)
        << sql << ": " << (msg ? msg : "");
    sqlite3_free(msg);
  }
  // The first column of the first row, as text ("" with no row); errors fail the test.
  std::string one(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      return out;
    }
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      if (auto p = sqlite3_column_text(st, 0)) out = reinterpret_cast<const char*>(p);
    } else if (rc != SQLITE_DONE) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    return out;
  }
};

// One transaction of `rows` rows of `bytes` random bytes each: a 24-byte frame header and a
// page per page it touches, so the sizes cover a single-frame commit, a few frames, and commits
// far larger than the VFS's buffer; `spill` keeps the page cache so small that SQLite writes
// frames mid-transaction and reads them back.
struct Shape {
  const char* name;
  int rows;
  int bytes;
  bool spill;
};

const Shape kShapes[] = {
    {"one small row", 1, 10, false},
    {"a few pages", 20, 600, false},
    {"larger than the buffer", 40, 20000, false},
    {"spilled mid-transaction", 400, 3000, true},
};

TEST(GatheringVfs, AnotherConnectionSeesEveryCommitWholeAndNothingElse) {
  ASSERT_NE(gatheringVfs(), nullptr);
  maze::testing::TempDir dir;
  const std::string path = dir.file("vfs.db");
  Db writer(path, gatheringVfs());
  writer.exec(
      "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0;"
      "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
  // The reader uses the default VFS: what it reads is what is in the file.
  Db reader(path, nullptr);
  std::int64_t rows = 0, bytes = 0;
  for (int round = 0; round < 3; ++round) {
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(std::string(s.name) + ", round " + std::to_string(round));
      writer.exec(std::string("PRAGMA cache_size=") + (s.spill ? "10" : "2000"));
      // Each row's text tells what it must be, so that the reader checks every page it
      // reaches: a frame missing from the file fails its read, a stale page its content.
      const std::string insert =
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
          std::to_string(s.rows) + ") INSERT INTO t(id, v) SELECT " + std::to_string(rows) +
          " + i, replace(hex(zeroblob(" + std::to_string(s.bytes / 2) + ")), '0', char(65 + (" +
          std::to_string(rows) + " + i) % 26)) FROM n";
      // A transaction rolled back leaves its frames unreachable; the next one writes over them.
      writer.exec("BEGIN; " + insert + "; ROLLBACK");
      writer.exec("BEGIN; " + insert + "; COMMIT");
      rows += s.rows;
      bytes += std::int64_t(s.rows) * (s.bytes / 2 * 2);
      EXPECT_EQ(reader.one("SELECT count(*) FROM t"), std::to_string(rows));
      EXPECT_EQ(reader.one("SELECT sum(length(v)) FROM t"), std::to_string(bytes));
      EXPECT_EQ(reader.one("SELECT count(*) FROM t WHERE v != replace(hex(zeroblob(length(v) / "
                           "2)), '0', char(65 + id % 26))"),
                "0");
    }
    // The WAL starts anew, so the next round's first commit writes from its beginning again.
    EXPECT_EQ(reader.one("PRAGMA wal_checkpoint(RESTART)").substr(0, 1), "0");
  }
  EXPECT_EQ(reader.one("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(writer.one("PRAGMA integrity_check"), "ok");
}

TEST(GatheringVfs, ALaterOpenRecoversTheWalAsWritten) {
  maze::testing::TempDir dir;
  const std::string path = dir.file("vfs.db");
  {
    Db writer(path, gatheringVfs());
    writer.exec(
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)");
    for (int i = 0; i < 50; ++i)
      writer.exec(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)"
          " INSERT INTO t(v) SELECT randomblob(700) FROM n");
    // Left as it is on close, so that the next open must rebuild its index from the WAL.
    int keep = 1;
    ASSERT_EQ(sqlite3_file_control(writer.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep), SQLITE_OK);
  }
  Db reader(path, nullptr);
  EXPECT_EQ(reader.one("SELECT count(*) FROM t"), "1500");
  EXPECT_EQ(reader.one("PRAGMA integrity_check"), "ok");
}

TEST(GatheringVfs, SyncsTheDatabaseOnRequestAndOtherwisePassesFileControlsOn) {
  maze::testing::TempDir dir;
  Db db(dir.file("vfs.db"), gatheringVfs());
  db.exec("PRAGMA journal_mode=WAL; CREATE TABLE t(x)");
  EXPECT_EQ(sqlite3_file_control(db.db, "main", maze::store::kSyncDataOp, nullptr), SQLITE_OK);
  char* name = nullptr;
  ASSERT_EQ(sqlite3_file_control(db.db, "main", SQLITE_FCNTL_VFSNAME, &name), SQLITE_OK);
  ASSERT_NE(name, nullptr);
  EXPECT_NE(std::string(name).find("unix"), std::string::npos);
  sqlite3_free(name);
  // The default VFS knows nothing of the sync request.
  Db plain(dir.file("plain.db"), nullptr);
  plain.exec("CREATE TABLE t(x)");
  EXPECT_EQ(sqlite3_file_control(plain.db, "main", maze::store::kSyncDataOp, nullptr),
            SQLITE_NOTFOUND);
}

}  // namespace
