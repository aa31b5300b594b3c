// Cost of the local storage operations the app runs on the event thread: one record save
// (write, fsync, rename), one history insert, and opening a history of growing size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "storage/day_string.h"
#include "storage/play_history.h"
#include "storage/user_record.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Scratch directory that lives as long as the object. The process id keeps concurrent runs apart
// and the name keeps benchmarks of one run apart. Declare it before the store or history that uses
// it, so that those are destroyed first.
class BenchDir {
 public:
  explicit BenchDir(const std::string& name)
      : path_(fs::temp_directory_path() /
              ("maze-storage-bench-" + std::to_string(::getpid()) + "-" + name)) {
    // Leftovers of an earlier process with the same id would otherwise be measured as existing
    // data.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~BenchDir() {
    // The error_code overload doesn't throw for a failed removal; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

storage::SaveArray realisticRecord() {
  storage::SaveArray v = storage::defaultSaveArray(false);
  v[storage::save_pos::userName] = "たろう"s;
  v[storage::save_pos::userID] = "83920174"s;
  v[storage::save_pos::secretID] = "k3f7y0j2y9y4u7o7"s;
  v[storage::save_pos::playCount] = 8;
  v[storage::save_pos::nextMsgDate] = "2016-04-01"s;
  v[storage::save_pos::maxPlayCount] = 8;
  v[storage::save_pos::lastStartedDate] = "2016-03-12"s;
  v[storage::save_pos::checkNewsDay] = "2016-03-12 08:15:42"s;
  return v;
}

void BM_RecordSave(benchmark::State& state) {
  BenchDir dir("record");
  storage::UserRecordStore store(dir.path(), "UserInfo");
  const storage::SaveArray values = realisticRecord();
  for (auto _ : state) {
    storage::Status s = store.save(values);
    if (!s) state.SkipWithError(s.error.c_str());
  }
}
BENCHMARK(BM_RecordSave)->Unit(benchmark::kMicrosecond);

// The history is opened once, outside the timed loop, and keeps every row, so later iterations
// insert into a larger file.
void BM_HistoryInsert(benchmark::State& state) {
  BenchDir dir("insert");
  storage::PlayHistory history;
  if (storage::Status s = history.open((dir.path() / "playData.db").string()); !s) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    storage::Status s = history.addRecord("2016-03-12", "08:15:42", 83456);
    if (!s) state.SkipWithError(s.error.c_str());
  }
}
BENCHMARK(BM_HistoryInsert)->Unit(benchmark::kMicrosecond);

// Fills a history with `rows` plays in one transaction (setup only, not measured).
bool fillHistory(const std::string& path, int rows) {
  // Opening through PlayHistory first creates the table that the raw connection below inserts
  // into.
  storage::PlayHistory history;
  if (!history.open(path)) return false;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  sqlite3_stmt* st = nullptr;
  bool ok =
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "INSERT INTO tableName (no, date, time, play) VALUES (Null, ?, ?, ?)",
                         -1, &st, nullptr) == SQLITE_OK;
  for (int i = 0; ok && i < rows; ++i) {
    // Row 40000 gets 17 February 2016, 11:06:40 and a play of 3560000. Days stop at 28, so every
    // month is valid; at 100000 rows the largest product, 791892081, still fits an int.
    const std::string date = storage::dayString(2015 + i / 36500, 1 + i / 3000 % 12, 1 + i % 28);
    const std::string time = storage::timeOfDay(i / 3600 % 24, i / 60 % 60, i % 60);
    // SQLITE_TRANSIENT makes SQLite copy the text, since both strings die at the end of each pass.
    sqlite3_bind_text(st, 1, date.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, time.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, (i * 7919) % 3600000);
    // A statement must be reset before it can be bound and stepped again. The first failure ends
    // the loop and skips the COMMIT.
    ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
  }
  // Finalizing null does nothing, so a failed BEGIN or prepare may come here too. An unfinalized
  // statement would make sqlite3_close refuse to close.
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

void BM_HistoryOpen(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  BenchDir dir("open-" + std::to_string(rows));
  const std::string path = (dir.path() / "playData.db").string();
  if (!fillHistory(path, rows)) {
    state.SkipWithError("could not fill the history");
    return;
  }
  // The history's destructor runs inside the loop, so closing is timed along with opening.
  for (auto _ : state) {
    storage::PlayHistory history;  // open, create-if-missing, prepare; closed at scope end
    storage::Status s = history.open(path);
    if (!s) state.SkipWithError(s.error.c_str());
  }
  state.counters["rows"] = rows;
  state.counters["file_kB"] = static_cast<double>(fs::file_size(path)) / 1024.0;
}
BENCHMARK(BM_HistoryOpen)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
