#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "storage/pending_plays.h"
#include "storage/play_history.h"
#include "storage_temp_dir.h"

namespace storage {
namespace {

struct Row {
  sqlite3_int64 no;
  std::string date;
  std::string time;
  int dateType, timeType, playType;
  sqlite3_int64 play;
};

// Reads the table back through a connection of its own, with the stored types.
std::vector<Row> readRows(const std::string& path) {
  sqlite3* db = nullptr;
  std::vector<Row> rows;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT no, date, time, play FROM tableName ORDER BY no", -1, &st,
                         nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
  }
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    rows.push_back(
        {sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
         reinterpret_cast<const char*>(sqlite3_column_text(st, 2)), sqlite3_column_type(st, 1),
         sqlite3_column_type(st, 2), sqlite3_column_type(st, 3), sqlite3_column_int64(st, 3)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

class PlayHistoryTest : public ::testing::Test {
 protected:
  StorageTempDir dir;
  std::string path = (dir.path() / "playData.db").string();
};

TEST(PlayTime, CappedAtFiftyNineMinutesFiftyNineSeconds) {
  EXPECT_EQ(capPlayTime(0), 0);
  EXPECT_EQ(capPlayTime(83456), 83456);
  EXPECT_EQ(capPlayTime(3599999), 3599999);
  EXPECT_EQ(capPlayTime(3600000), 3599999);
  EXPECT_EQ(capPlayTime(INT64_C(1) << 40), 3599999);
  EXPECT_EQ(capPlayTime(-5), 0);
}

TEST_F(PlayHistoryTest, RowsForFinishedAndAbandonedPlays) {
  PlayHistory history;
  ASSERT_TRUE(history.open(path));
  ASSERT_TRUE(history.addRecord("2016-02-29", "23:59:59", 83456));
  ASSERT_TRUE(history.addRecord("2016-03-01", "00:00:01", 0));
  // Texts that would break a statement built by pasting values in are stored as given.
  ASSERT_TRUE(history.addRecord("2016-03-01', '1', 2); DROP TABLE tableName; --", "日本", 7));

  const std::vector<Row> rows = readRows(path);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].date, "2016-02-29");
  EXPECT_EQ(rows[0].time, "23:59:59");
  EXPECT_EQ(rows[0].play, 83456);
  EXPECT_EQ(rows[1].date, "2016-03-01");
  EXPECT_EQ(rows[1].play, 0);
  EXPECT_EQ(rows[2].date, "2016-03-01', '1', 2); DROP TABLE tableName; --");
  EXPECT_EQ(rows[2].time, "日本");
  for (const Row& r : rows) {
    EXPECT_EQ(r.dateType, SQLITE_TEXT);
    EXPECT_EQ(r.timeType, SQLITE_TEXT);
    EXPECT_EQ(r.playType, SQLITE_INTEGER);
  }
}

TEST_F(PlayHistoryTest, SameSecondGivesConsecutiveNumbersAndReopenKeepsRows) {
  {
    PlayHistory history;
    ASSERT_TRUE(history.open(path));
    ASSERT_TRUE(history.addRecord("2015-12-31", "12:00:00", 1000));
    ASSERT_TRUE(history.addRecord("2015-12-31", "12:00:00", 2000));
  }
  PlayHistory reopened;
  ASSERT_TRUE(reopened.open(path));
  ASSERT_TRUE(reopened.addRecord("2016-01-01", "00:00:00", 0));
  const std::vector<Row> rows = readRows(path);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].no, rows[0].no + 1);
  EXPECT_EQ(rows[2].no, rows[1].no + 1);
  EXPECT_EQ(rows[0].date, rows[1].date);
  EXPECT_EQ(rows[0].time, rows[1].time);
  EXPECT_EQ(rows[1].play, 2000);
}

TEST_F(PlayHistoryTest, OpenFailureGivesSQLiteText) {
  PlayHistory history;
  Status s = history.open(dir.path().string());  // a directory, not a database file
  EXPECT_FALSE(s);
  EXPECT_FALSE(s.error.empty());
  EXPECT_FALSE(history.isOpen());
  Status add = history.addRecord("2016-01-01", "00:00:00", 0);
  EXPECT_FALSE(add);
  EXPECT_FALSE(add.error.empty());

  // A file that is not a database: SQLite's own message comes back.
  const std::string junk = (dir.path() / "junk.db").string();
  {
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not an SQLite database, just some text long enough to have a header", f);
    std::fclose(f);
  }
  s = history.open(junk);
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error, "file is not a database");
}

TEST_F(PlayHistoryTest, InsertFailureGivesSQLiteText) {
  PlayHistory history;
  ASSERT_TRUE(history.open(path));
  // Another connection holds the write lock, as a stuck writer would.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Status s = history.addRecord("2016-01-01", "00:00:00", 5);
  EXPECT_FALSE(s);
  EXPECT_EQ(s.error, "database is locked");
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);

  // The statement is reusable after a failure.
  EXPECT_TRUE(history.addRecord("2016-01-01", "00:00:01", 6));
  ASSERT_EQ(readRows(path).size(), 1u);
}

TEST_F(PlayHistoryTest, WaitsAFewHundredMillisecondsForALockBeforeFailing) {
  PlayHistory history;
  EXPECT_EQ(history.busyTimeoutMs(), -1);
  ASSERT_TRUE(history.open(path));
  // Long enough to ride out a backup's or another instance's brief lock, short enough that a
  // stuck writer does not freeze the end of a play.
  EXPECT_GE(history.busyTimeoutMs(), 100);
  EXPECT_LE(history.busyTimeoutMs(), 1000);
}

// The kept plays' file is outside input like any other: only the app's own shape reads.
TEST(PendingPlaysFile, RoundTripAndEveryOtherShapeRefused) {
  const KeptPlays kept{12345, {{"2026-12-23", "10:00:00", 61000}, {"2026-12-23", "10:00:00", 0}}};
  EXPECT_EQ(decodePendingPlays(encodePendingPlays(kept)), kept);
  for (const char* text : {
           "",
           "maze pending plays 1 12345",                              // no line end
           "maze pending plays 2 12345\n",                            // another version
           "maze pending plays 1 0\n",                                // no batch
           "maze pending plays 1 -4\n",                               // no batch
           "maze pending plays 1 12345\n2026-12-23\t10:00:00\n",      // no play
           "maze pending plays 1 12345\n2026-12-23\t10:00:00\t-1\n",  // negative
           "maze pending plays 1 12345\n2026-12-23\t10:00:00\t1x\n",  // not a number
           "maze pending plays 1 12345\n2026'12\t10:00:00\t1\n",      // not a date
           "maze pending plays 1 12345\n2026-12-23\t10:00:00\t1",     // cut off
       }) {
    EXPECT_FALSE(decodePendingPlays(text)) << text;
  }
}

}  // namespace
}  // namespace storage
