// Maze generation per level beside two references in the same run: randomised Kruskal with a
// union-find over a shuffled wall list (the usual fast way to a perfect maze of this shape),
// timed in turn with the generator in one loop, and the copy-on-merge form of the generator's
// own process.
#include <benchmark/benchmark.h>

#include "support/literal_maze.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "game/maze_generator.h"
#include "platform/fast_random.h"

namespace {

using game::Grid;

// Union-find with path halving and union by size, storage reused between mazes.
class DisjointSets {
 public:
  void reset(int n) {
    parent_.resize(static_cast<std::size_t>(n));
    size_.assign(static_cast<std::size_t>(n), 1);
    std::iota(parent_.begin(), parent_.end(), 0);
  }
  int find(int x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }
  bool unite(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return false;
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
    return true;
  }

 private:
  std::vector<int> parent_, size_;
};

// One wall between two rooms, with the grid cell it occupies, so the loop does no division.
struct KruskalWall {
  short roomA, roomB, row, col;
};

// Kept between mazes, like the generator's MazeWork. Reshuffling the previous order gives a
// uniform order again, so the wall list is built once per size.
struct KruskalWork {
  int roomsX = 0, roomsY = 0;
  std::vector<KruskalWall> walls;
  DisjointSets sets;
};

// The same grid shape as makeNewMaze: 2 * roomsY rows of 2 * roomsX cells, rooms at even
// positions, the last row and column walls.
Grid kruskalMaze(int mapX, int mapY, platform::FastRandom& rnd, KruskalWork& work) {
  const int roomsX = mapX / 2;
  const int roomsY = mapY / 2;
  if (work.roomsX != roomsX || work.roomsY != roomsY) {
    work.roomsX = roomsX;
    work.roomsY = roomsY;
    work.walls.clear();
    for (int r = 0; r < roomsY; ++r) {
      for (int c = 0; c < roomsX; ++c) {
        const int room = r * roomsX + c;
        if (c + 1 < roomsX) {
          work.walls.push_back({static_cast<short>(room), static_cast<short>(room + 1),
                                static_cast<short>(2 * r), static_cast<short>(2 * c + 1)});
        }
        if (r + 1 < roomsY) {
          work.walls.push_back({static_cast<short>(room), static_cast<short>(room + roomsX),
                                static_cast<short>(2 * r + 1), static_cast<short>(2 * c)});
        }
      }
    }
  }
  std::vector<KruskalWall>& walls = work.walls;
  for (int i = static_cast<int>(walls.size()) - 1; i > 0; --i) {
    const int j = static_cast<int>(rnd.next() * (i + 1));
    std::swap(walls[i], walls[j]);
  }
  work.sets.reset(roomsX * roomsY);
  Grid grid(static_cast<std::size_t>(2 * roomsY), std::vector<int>(2 * roomsX, 1));
  for (int r = 0; r < roomsY; ++r) {
    for (int c = 0; c < roomsX; ++c) grid[2 * r][2 * c] = 0;
  }
  int left = roomsX * roomsY - 1;
  for (const KruskalWall& w : walls) {
    if (work.sets.unite(w.roomA, w.roomB)) {
      grid[w.row][w.col] = 0;
      if (--left == 0) break;
    }
  }
  return grid;
}

// Counts the draws the generator asks for, to show how many passes a maze takes.
class CountingRandom final : public platform::Random {
 public:
  explicit CountingRandom(std::uint64_t seed) : engine_(seed) {}
  double next() override {
    ++draws;
    return engine_.next();
  }
  std::uint64_t draws = 0;

 private:
  platform::FastRandom engine_;
};

void BM_MakeNewMaze(benchmark::State& state) {
  const int map = static_cast<int>(state.range(0));
  platform::FastRandom rnd(12345);
  game::MazeWork work;  // kept between games, as the app controller does
  for (auto _ : state) {
    Grid grid = game::makeNewMaze(map, map, rnd, work);
    benchmark::DoNotOptimize(grid.data());
    benchmark::ClobberMemory();
  }
}

// The generator and the Kruskal reference in turn within one loop, so that both see the same
// machine load and the ratio is taken side by side. The iteration time is the generator's;
// `ratio` is the generator's total over the reference's.
void BM_GeneratorBesideKruskal(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int map = static_cast<int>(state.range(0));
  platform::FastRandom genRnd(12345), refRnd(12345);
  game::MazeWork genWork;
  KruskalWork refWork;
  Clock::duration gen{}, ref{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    Grid a = game::makeNewMaze(map, map, genRnd, genWork);
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    Grid b = kruskalMaze(map, map, refRnd, refWork);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    gen += t1 - t0;
    ref += t2 - t1;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  const double refUs = std::chrono::duration<double, std::micro>(ref).count();
  const double genUs = std::chrono::duration<double, std::micro>(gen).count();
  const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["gen_us"] = genUs / n;
  state.counters["ref_us"] = refUs / n;
  state.counters["ratio"] = refUs > 0 ? genUs / refUs : 0;
}

void BM_LiteralCopyOnMerge(benchmark::State& state) {
  const int map = static_cast<int>(state.range(0));
  platform::FastRandom rnd(12345);
  game::MazeWork work;
  for (auto _ : state) {
    Grid grid = testing_support::literalMakeNewMaze(map, map, rnd, work);
    benchmark::DoNotOptimize(grid.data());
    benchmark::ClobberMemory();
  }
}

// Generic (virtual) path with a draw counter: reports draws per maze.
void BM_MakeNewMazeVirtual(benchmark::State& state) {
  const int map = static_cast<int>(state.range(0));
  CountingRandom rnd(12345);
  game::MazeWork work;
  std::uint64_t mazes = 0;
  for (auto _ : state) {
    Grid grid = game::makeNewMaze(map, map, rnd, work);
    benchmark::DoNotOptimize(grid.data());
    ++mazes;
  }
  state.counters["draws_per_maze"] =
      static_cast<double>(rnd.draws) / static_cast<double>(std::max<std::uint64_t>(mazes, 1));
}

BENCHMARK(BM_MakeNewMaze)->Arg(18)->Arg(24)->Arg(30)->Arg(36);
BENCHMARK(BM_GeneratorBesideKruskal)->Arg(18)->Arg(24)->Arg(30)->Arg(36)->UseManualTime();
BENCHMARK(BM_MakeNewMazeVirtual)->Arg(18)->Arg(24)->Arg(30)->Arg(36);
BENCHMARK(BM_LiteralCopyOnMerge)->Arg(18)->Arg(24)->Arg(30)->Arg(36);

}  // namespace

BENCHMARK_MAIN();
