#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "storage/pending_plays.h"
#include "storage/user_record.h"
#include "support/faulty_files.h"
#include "support/file_size_limit.h"
#include "support/test_app.h"

using testing_support::FaultyFiles;
using testing_support::TestApp;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr const char* kSaveError = "データが保存できませんでした";

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("UserInfo")) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The record as the app left it on disk.
storage::SaveArray onDisk(TestApp& t) {
  return storage::UserRecordStore(t.paths.priv, "UserInfo").load().value_or(storage::SaveArray{});
}

void writeRecord(TestApp& t, const storage::SaveArray& values) {
  ASSERT_TRUE(storage::UserRecordStore(t.paths.priv, "UserInfo").save(values));
}

// A registered player in the middle of a streak, last seen the day before the test clock's day.
storage::SaveArray accountRecord() {
  using namespace storage::save_pos;
  storage::SaveArray v = storage::defaultSaveArray(false);
  v[userName] = "山田"s;
  v[userID] = "12345678"s;
  v[secretID] = "secret-1"s;
  v[playCount] = 8;
  v[maxPlayCount] = 8;
  v[lastStartedDate] = "2026-12-22"s;
  v[nextMsgDate] = "2027-06-01"s;
  v[monBaseType] = 3;
  return v;
}

bool errorShown(TestApp& t, const std::string& text) {
  return t.visible("menuErrorSystem") && t.text("menuErrorSystem/errorMSG") == text;
}

}  // namespace

// A record that could not be opened or read is still the player's: it stays where it is, the run
// goes on with defaults and says nothing can be saved, and the next healthy start has it all.
TEST(RecordFaults, IoFailureKeepsTheAccountAndDecodeFailureSetsTheFileAside) {
  struct Case {
    const char* name;
    std::optional<FaultyFiles::Fault> fault;  // none: the file holds `damaged` instead
    std::string damaged;
  };
  const Case cases[] = {
      {"open EIO", FaultyFiles::Fault{FaultyFiles::Op::open, EIO}, {}},
      {"open EMFILE", FaultyFiles::Fault{FaultyFiles::Op::open, EMFILE}, {}},
      {"open ENOMEM", FaultyFiles::Fault{FaultyFiles::Op::open, ENOMEM}, {}},
      {"read EIO", FaultyFiles::Fault{FaultyFiles::Op::read, EIO}, {}},
      {"read EMFILE", FaultyFiles::Fault{FaultyFiles::Op::read, EMFILE}, {}},
      {"read ENOMEM", FaultyFiles::Fault{FaultyFiles::Op::read, ENOMEM}, {}},
      {"read EIO after the data", FaultyFiles::Fault{FaultyFiles::Op::read, EIO, 1}, {}},
      {"decode failure", std::nullopt, "maze-record 1\nsaveArray 15\nt 山田\ni 8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFiles files;
    TestApp t;
    writeRecord(t, accountRecord());
    if (!c.fault) std::ofstream(t.paths.priv / "UserInfo.rec", std::ios::binary) << c.damaged;
    const std::string before = readFile(t.paths.priv / "UserInfo.rec");
    files.fault = c.fault;
    t.record().setFileAccess(files);
    t.startToTitle();

    // The run is on defaults either way: no account, a fresh streak, the first-run notice.
    EXPECT_EQ(t.user().secretID, "");
    EXPECT_EQ(t.user().maxPlayCount, 5);
    EXPECT_TRUE(t.visible("menuBegin"));

    if (c.fault) {
      EXPECT_GT(files.faultsHit, 0);
      files.fault.reset();  // the disk recovers; this run still must not write
      EXPECT_TRUE(errorShown(t, kSaveError));
      ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
      EXPECT_FALSE(t.visible("menuErrorSystem"));
      // Every save of this run is refused and says so, the settings and a game start included.
      t.user().monBaseType = 1;
      t.record().saveData();
      EXPECT_TRUE(errorShown(t, kSaveError));
      t.user().dispHelpFlag = 1;
      t.flow().gotoScene(app::SceneId::Count);
      EXPECT_TRUE(errorShown(t, kSaveError));
      EXPECT_EQ(readFile(t.paths.priv / "UserInfo.rec"), before);
      EXPECT_EQ(filesIn(t.paths.priv), std::vector<std::string>{"UserInfo.rec"});

      // The next start, with the disk well again, has the account and the streak.
      TestApp next;
      next.paths.priv = t.paths.priv;
      next.startToTitle();
      EXPECT_EQ(next.user().secretID, "secret-1");
      EXPECT_EQ(next.user().userName, "山田");
      EXPECT_EQ(next.user().monBaseType, 3);
      EXPECT_EQ(next.user().maxPlayCount, 9);
      EXPECT_FALSE(next.visible("menuErrorSystem"));
    } else {
      // Read whole and not a record: kept aside byte for byte, and a fresh record in its place.
      EXPECT_FALSE(t.visible("menuErrorSystem"));
      EXPECT_EQ(filesIn(t.paths.priv),
                (std::vector<std::string>{"UserInfo.rec", "UserInfo.rec.corrupt-1"}));
      EXPECT_EQ(readFile(t.paths.priv / "UserInfo.rec.corrupt-1"), before);
      const storage::SaveArray saved = onDisk(t);
      ASSERT_EQ(saved.size(), storage::save_pos::count);
      EXPECT_EQ(saved[storage::save_pos::secretID], storage::SavedValue(""s));
      EXPECT_EQ(saved[storage::save_pos::lastStartedDate], storage::SavedValue("2026-12-23"s));
    }
  }
}

TEST(RecordFaults, FirstRunWritesExactlyTheTableDefaults) {
  TestApp t;
  t.start();  // the logo: nothing but the load has touched the record yet
  EXPECT_EQ(onDisk(t), storage::defaultSaveArray(false));
  for (const storage::SavedField& f : storage::kSavedFields) {
    EXPECT_EQ(onDisk(t)[f.position], storage::savedDefault(f)) << f.name;
  }
}

// Each stored int at the ends of its range is used as stored; beyond them the position takes its
// default. Checked in what the app writes back and in what the player sees of that field.
TEST(RecordFaults, StoredIntsOutsideTheirRangeTakeTheirDefault) {
  using namespace storage::save_pos;
  // What a player sees of each int; PushNotifFlag has no screen yet.
  const std::map<std::size_t, std::function<void(TestApp&, int)>> shows = {
      {playCount,
       [](TestApp& t, int v) { EXPECT_EQ(t.find("playCountMC")->state, v + 1) << "meter"; }},
      {maxPlayCount,
       [](TestApp& t, int v) {
         t.flow().gotoScene(app::SceneId::Select);
         EXPECT_EQ(t.visible("btn3"), v >= 10) << "fourth level";
         EXPECT_EQ(t.visible("ex10"), v >= 10);
       }},
      {lockLevel,
       [](TestApp& t, int v) {
         t.flow().gotoScene(app::SceneId::Select);
         EXPECT_EQ(t.visible("btn3"), v == 1) << "fourth level";
       }},
      {dispHelpFlag,
       [](TestApp& t, int v) {
         t.flow().gotoScene(app::SceneId::Count);
         EXPECT_EQ(t.visible("helpWindow"), v == 0) << "help window";
       }},
      {monBaseType,
       [](TestApp& t, int v) {
         t.user().dispHelpFlag = 1;
         t.flow().gotoScene(app::SceneId::Count);
         t.advance(3000);
         ASSERT_EQ(t.scene(), "game");
         const ui::Control* wall = t.board().findBlock(0, 0);  // the border is wall
         ASSERT_NE(wall, nullptr);
         EXPECT_EQ(wall->state, v + 1) << "wall style";
       }},
  };
  for (const storage::SavedField& f : storage::kSavedFields) {
    if (f.type != storage::SavedType::integer) continue;
    for (long long stored :
         {f.min - 1LL, 0LL + f.min, 0LL + f.max, f.max + 1LL, 0LL + INT_MIN, 0LL + INT_MAX}) {
      SCOPED_TRACE(std::string(f.name) + " stored as " + std::to_string(stored));
      const bool valid = stored >= f.min && stored <= f.max;
      const int want = valid ? static_cast<int>(stored) : f.number;
      TestApp t;
      storage::SaveArray record = storage::defaultSaveArray(false);
      // Today already processed and no notice due, so the title changes no count.
      record[lastStartedDate] = "2026-12-23"s;
      record[nextMsgDate] = "2027-06-01"s;
      if (f.position == playCount || f.position == maxPlayCount) {
        // The two move together; the other keeps a value in range.
        record[playCount] = record[maxPlayCount] = 7;
      }
      record[f.position] = static_cast<int>(stored);
      writeRecord(t, record);
      t.startToTitle();
      EXPECT_FALSE(t.visible("menuErrorSystem"));
      t.record().saveData();
      EXPECT_EQ(onDisk(t)[f.position], storage::SavedValue(want));
      if (auto it = shows.find(f.position); it != shows.end()) it->second(t, want);
    }
  }
}

// The day start on a record whose count or date sits at the edge of int.
TEST(RecordFaults, DayStartNeverOverflowsWhateverTheRecordHeld) {
  struct Case {
    int maxPlayCount;
    const char* lastStartedDate;
    int want;
  };
  const Case cases[] = {
      {10, "2026-12-22", 10},       {INT_MAX, "2026-12-22", 6},  // out of range: 5, then +1
      {9, "2026-12-2147483647", 5}, {9, "2147483647-12-31", 5},
      {9, "2026-11-2147483647", 5}, {9, "99999999999-99-99", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxPlayCount) + " " + c.lastStartedDate);
    TestApp t;
    storage::SaveArray record = storage::defaultSaveArray(false);
    record[storage::save_pos::maxPlayCount] = c.maxPlayCount;
    record[storage::save_pos::lastStartedDate] = std::string(c.lastStartedDate);
    record[storage::save_pos::nextMsgDate] = "2027-06-01"s;
    writeRecord(t, record);
    t.startToTitle();
    EXPECT_EQ(t.user().maxPlayCount, c.want);
    EXPECT_EQ(t.find("playCountMC")->state, c.want + 1);
    EXPECT_EQ(onDisk(t)[storage::save_pos::maxPlayCount], storage::SavedValue(c.want));
  }
}

namespace {

// Holds the history's write lock from a connection of its own, as a stuck writer would.
class HistoryLock {
 public:
  explicit HistoryLock(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
        sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_);
    }
  }
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;
  ~HistoryLock() {
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

void toTitleWithoutNotice(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}

}  // namespace

// Abandoning a play moves on at once; a row that could not be written is reported on the screen
// it moves to, once, and the next play writes its row again.
const std::string kKeptJa =
    "プレイの記録を保存できませんでした。記録は残してあり、次に保存できるときに書き込みます。";
const std::string kKeptEn =
    "This play could not be saved to the history. It is kept and will be written as soon as the "
    "history can be saved again.";

// A history that cannot be written while it lives: held by another connection, full, or marked
// read-only in its header (as a newer writer would leave it; root ignores file modes).
class HistoryFault {
 public:
  enum class Kind { locked, full, readOnly };
  HistoryFault(Kind kind, const std::string& db) : db_(db), kind_(kind) {
    switch (kind) {
      case Kind::locked:
        lock_ = std::make_unique<HistoryLock>(db);
        break;
      case Kind::full:
        // The history's pages and journal lie past this; the small files the game writes do not.
        limit_ = std::make_unique<testing_support::FileSizeLimit>(1024);
        break;
      case Kind::readOnly:
        setWriteVersion(3);
        break;
    }
  }
  HistoryFault(const HistoryFault&) = delete;
  HistoryFault& operator=(const HistoryFault&) = delete;
  ~HistoryFault() {
    if (kind_ == Kind::readOnly) setWriteVersion(1);
  }

 private:
  void setWriteVersion(char v) {
    std::fstream f(db_, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);
    f.put(v);
    // A new change counter makes every connection read the header again.
    f.seekg(24);
    char counter[4];
    f.read(counter, 4);
    counter[3] = static_cast<char>(counter[3] + 1);
    f.seekp(24);
    f.write(counter, 4);
    ASSERT_TRUE(f.good());
  }
  std::string db_;
  Kind kind_;
  std::unique_ptr<HistoryLock> lock_;
  std::unique_ptr<testing_support::FileSizeLimit> limit_;
};

// A play the history refuses is kept, the player is told so in their language, and it reaches
// the history once the history takes rows again (the next play or the next start), once.
TEST(HistoryFaults, APlayTheHistoryRefusesIsKeptAndWrittenOnceWhenItCanBe) {
  struct Case {
    const char* what;
    HistoryFault::Kind fault;
    const char* lang;
    const std::string& text;
  } cases[] = {
      {"locked", HistoryFault::Kind::locked, "ja", kKeptJa},
      {"full", HistoryFault::Kind::full, "en", kKeptEn},
      {"read-only", HistoryFault::Kind::readOnly, "ja", kKeptJa},
  };
  for (const Case& c : cases) {
    for (const bool byRestart : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (byRestart ? ", next start" : ", next play"));
      TestApp t(c.lang);
      toTitleWithoutNotice(t);
      t.user().dispHelpFlag = 1;
      const std::string db = t.config().dbFile;
      const std::filesystem::path pending = t.history().pendingFile();
      auto abandon = [&] {
        t.flow().gotoScene(app::SceneId::Count);
        ASSERT_TRUE(t.tap("btnStopGame"));
        ASSERT_TRUE(t.tap("menuMC/btnGameEnd"));
        ASSERT_EQ(t.scene(), "select");
      };
      {
        HistoryFault fault(c.fault, db);
        ASSERT_NO_FATAL_FAILURE(abandon());
        EXPECT_TRUE(errorShown(t, c.text)) << t.text("menuErrorSystem/errorMSG");
        ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
        // Two plays refused: both kept, in order.
        ASSERT_NO_FATAL_FAILURE(abandon());
        EXPECT_TRUE(errorShown(t, c.text));
        ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
      }
      EXPECT_TRUE(testing_support::historyRows(db).empty());
      EXPECT_TRUE(std::filesystem::exists(pending));
      if (byRestart) {
        t.restart();
        t.start();
        EXPECT_EQ(testing_support::historyRows(db).size(), 2u);
      } else {
        ASSERT_NO_FATAL_FAILURE(abandon());
        EXPECT_FALSE(t.visible("menuErrorSystem"));
        EXPECT_EQ(testing_support::historyRows(db).size(), 3u);
      }
      EXPECT_FALSE(std::filesystem::exists(pending));
      // Never twice: the plays that follow add their own rows only.
      const std::size_t before = testing_support::historyRows(db).size();
      if (byRestart) {
        t.user().dispHelpFlag = 1;
        t.advance(3000);
        if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
      }
      ASSERT_NO_FATAL_FAILURE(abandon());
      EXPECT_EQ(testing_support::historyRows(db).size(), before + 1);
    }
  }
}

// A history that cannot even be opened at start-up (here a folder stands in its place) is told
// in the player's language, and the plays of that run are kept until it can be.
TEST(HistoryFaults, AHistoryThatCannotBeOpenedIsToldInThePlayersLanguage) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    std::filesystem::create_directories(t.paths.priv / "playData.db");
    t.start();
    t.advance(3000);
    const std::string want = std::string(lang) == "ja" ? "プレイの記録を開けませんでした。"
                                                       : "The play history could not be opened.";
    EXPECT_TRUE(errorShown(t, want)) << t.text("menuErrorSystem/errorMSG");
    ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    t.history().SQLaddRecord("2026-12-23", "10:00:00", 61000);
    EXPECT_TRUE(errorShown(t, std::string(lang) == "ja" ? kKeptJa : kKeptEn));
    ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    std::filesystem::remove(t.config().dbFile);
    t.history().SQLaddRecord("2026-12-23", "10:05:00", 0);
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    const auto rows = testing_support::historyRows(t.config().dbFile);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::get<2>(rows[0]), 61000);
  }
}

// A kept file that outlived its writing (removal failed, or the game stopped right after the
// rows went in) adds nothing a second time.
TEST(HistoryFaults, AKeptFileWhoseRowsAreInTheHistoryAddsNothing) {
  TestApp t;
  toTitleWithoutNotice(t);
  const std::string db = t.config().dbFile;
  const std::filesystem::path pending = t.history().pendingFile();
  storage::PendingPlays file(pending);
  ASSERT_TRUE(file.add({"2026-12-22", "09:00:00", 61000}));
  const std::optional<storage::KeptPlays> kept = file.load();
  ASSERT_TRUE(kept);
  // Written, and the file left behind, as after a removal that failed.
  ASSERT_TRUE(t.history().dbConnect.addKeptRecords(*kept));
  ASSERT_TRUE(std::filesystem::exists(pending));
  t.history().SQLaddRecord("2026-12-23", "10:00:00", 0);
  const auto rows = testing_support::historyRows(db);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::get<2>(rows[0]), 61000);
  EXPECT_EQ(std::get<2>(rows[1]), 0);
  EXPECT_FALSE(std::filesystem::exists(pending));
}

// A save that fails as the countdown starts is not laid over the running board: it waits for the
// screen after the game.
TEST(HistoryFaults, ADataErrorWaitsOutAGameInPlay) {
  TestApp t;
  toTitleWithoutNotice(t);
  t.user().dispHelpFlag = 1;
  t.record().setBeforeRenameHook([] { return false; });
  t.flow().gotoScene(app::SceneId::Count);
  EXPECT_TRUE(errorShown(t, kSaveError));
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  t.record().setBeforeRenameHook([] { return true; });
  ASSERT_GT(testing_support::solveMaze(t), 0);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "result");
  EXPECT_TRUE(errorShown(t, kSaveError));
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
  ASSERT_TRUE(t.tap("btnSelect"));
  EXPECT_FALSE(t.visible("menuErrorSystem"));
}

// Leaving a screen with an unclosed data error shows it on the next one; other errors stay with
// their screen.
TEST(HistoryFaults, OnlyDataErrorsFollowTheBackKey) {
  TestApp t;
  toTitleWithoutNotice(t);
  ASSERT_TRUE(t.tap("btnOther"));
  t.record().setBeforeRenameHook([] { return false; });
  t.record().saveData();
  t.back();
  EXPECT_EQ(t.scene(), "title");
  EXPECT_TRUE(errorShown(t, kSaveError));
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
  ASSERT_TRUE(t.tap("btnOther"));
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  t.flow().showSystemError("boom");
  t.back();
  EXPECT_FALSE(t.visible("menuErrorSystem"));
}
