// Start-up of the core (configuration, opening the play history, loading the saved record, the
// logo scene) with an existing record, beside a history of 0 and of 100,000 rows: the time must
// not grow with the history.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "storage/play_history.h"
#include "support/test_app.h"

namespace {

namespace fs = std::filesystem;

// A private directory holding a saved record and a history of `rows` plays, made once per size.
const fs::path& fixture(int rows) {
  static std::map<int, fs::path> made;
  auto it = made.find(rows);
  if (it != made.end()) return it->second;
  fs::path dir =
      fs::temp_directory_path() / std::string("maze-startup-bench-").append(std::to_string(rows));
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    testing_support::TestApp t;
    t.paths.priv = dir;
    t.startToTitle();  // writes the record
  }
  storage::PlayHistory h;
  if (h.open((dir / "playData.db").string())) {
    for (int i = 0; i < rows; ++i) (void)h.addRecord("2026-12-23", "10:00:00", 30000 + i);
  }
  return made.emplace(rows, dir).first->second;
}

void BM_StartUp(benchmark::State& state) {
  const fs::path& dir = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<testing_support::TestApp>();
    t->paths.priv = dir;
    state.ResumeTiming();
    t->start();
    benchmark::DoNotOptimize(t->user().maxPlayCount);
    state.PauseTiming();
    t.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
