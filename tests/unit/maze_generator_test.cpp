#include <gtest/gtest.h>

#include "support/literal_maze.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "game/maze_generator.h"
#include "platform/fast_random.h"

namespace game {
namespace {

// Passes a seeded sequence through and keeps every value handed out.
class RecordingRandom : public platform::Random {
 public:
  explicit RecordingRandom(std::uint64_t seed) : engine_(seed) {}
  double next() override { return values.emplace_back(engine_.next()); }
  std::vector<double> values;

 private:
  platform::FastRandom engine_;
};

// Hands out a fixed script. Past its end it falls back to a seeded engine, so a generator that
// asks for too many draws still terminates, and counts those extra draws.
class ScriptedRandom : public platform::Random {
 public:
  explicit ScriptedRandom(std::vector<double> script) : script_(std::move(script)) {}
  double next() override {
    if (used < script_.size()) return script_[used++];
    ++overrun;
    return fallback_.next();
  }
  std::size_t used = 0;
  std::size_t overrun = 0;

 private:
  std::vector<double> script_;
  platform::FastRandom fallback_{1};
};

int count(const Grid& g, int value) {
  int n = 0;
  for (const auto& row : g) n += static_cast<int>(std::count(row.begin(), row.end(), value));
  return n;
}

struct Size {
  int mapX, mapY;
  int side;  // rows = columns of the final grid, 0 when not square
  int opened, floorCells;
};

// The four levels, and a non-square size that would show rows and columns swapped.
const Size kSizes[] = {
    {18, 18, 19, 80, 163},  {24, 24, 25, 143, 289}, {30, 30, 31, 224, 451},
    {36, 36, 37, 323, 649}, {24, 18, 0, 107, 217},
};

std::string name(const Size& s) {
  return std::to_string(s.mapX) + "x" + std::to_string(s.mapY);
}

// Floor cells as a graph of 4-neighbours: true when it is connected and has nodes - 1 edges,
// i.e. a tree, so any two floor cells are joined by exactly one path.
bool floorIsTree(const Grid& g) {
  const int rows = static_cast<int>(g.size());
  const int cols = static_cast<int>(g[0].size());
  int nodes = 0;
  int edges = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      if (g[y][x] != 0) continue;
      ++nodes;
      if (x + 1 < cols && g[y][x + 1] == 0) ++edges;
      if (y + 1 < rows && g[y + 1][x] == 0) ++edges;
    }
  }
  if (edges != nodes - 1) return false;
  std::vector<std::vector<bool>> seen(rows, std::vector<bool>(cols, false));
  std::queue<std::pair<int, int>> todo;
  todo.push({1, 0});
  seen[1][0] = true;
  int reached = 0;
  while (!todo.empty()) {
    auto [y, x] = todo.front();
    todo.pop();
    ++reached;
    const int dy[] = {-1, 1, 0, 0};
    const int dx[] = {0, 0, -1, 1};
    for (int k = 0; k < 4; ++k) {
      const int ny = y + dy[k];
      const int nx = x + dx[k];
      if (ny < 0 || nx < 0 || ny >= rows || nx >= cols) continue;
      if (g[ny][nx] != 0 || seen[ny][nx]) continue;
      seen[ny][nx] = true;
      todo.push({ny, nx});
    }
  }
  return reached == nodes;
}

TEST(MazeGenerator, ShapeAndPerfectMazeOverManySeeds) {
  MazeWork work;
  for (const Size& s : kSizes) {
    SCOPED_TRACE(name(s));
    const int roomsX = s.mapX / 2;
    const int roomsY = s.mapY / 2;
    const int rows = 2 * roomsY + 1;
    const int cols = 2 * roomsX + 1;
    if (s.side != 0) {
      ASSERT_EQ(rows, s.side);
      ASSERT_EQ(cols, s.side);
    }
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      platform::FastRandom rnd(seed);
      const Grid raw = makeNewMaze(s.mapX, s.mapY, rnd, work);
      ASSERT_EQ(raw.size(), static_cast<std::size_t>(2 * roomsY));
      for (const auto& row : raw) ASSERT_EQ(row.size(), static_cast<std::size_t>(2 * roomsX));
      ASSERT_EQ(count({raw.back()}, 1), 2 * roomsX) << "last row of the raw grid is not all wall";
      for (const auto& row : raw) ASSERT_EQ(row.back(), 1) << "last column is not all wall";

      const Grid raw0 = raw;
      const Grid g = addWall(raw);
      ASSERT_EQ(raw, raw0) << "addWall changed its input";
      ASSERT_EQ(g.size(), static_cast<std::size_t>(rows));
      for (const auto& row : g) ASSERT_EQ(row.size(), static_cast<std::size_t>(cols));

      EXPECT_EQ(g[1][0], 0) << "entrance";
      EXPECT_EQ(g[rows - 2][cols - 1], 0) << "exit";
      for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
          const bool border = y == 0 || x == 0 || y == rows - 1 || x == cols - 1;
          const bool opening = (y == 1 && x == 0) || (y == rows - 2 && x == cols - 1);
          if (border && !opening) {
            ASSERT_EQ(g[y][x], 1) << "border " << y << "," << x;
          }
          if (y % 2 == 0 && x % 2 == 0) {
            ASSERT_EQ(g[y][x], 1) << "pillar " << y << "," << x;
          }
          if (y % 2 == 1 && x % 2 == 1) {
            ASSERT_EQ(g[y][x], 0) << "room " << y << "," << x;
          }
        }
      }
      EXPECT_EQ(count(g, 0), s.floorCells);

      // The work grids describe the same maze.
      ASSERT_EQ(work.roomArray, Grid(roomsY, std::vector<int>(roomsX, 0)));
      ASSERT_EQ(work.wallVArray.size(), static_cast<std::size_t>(roomsY));
      ASSERT_EQ(work.wallHArray.size(), static_cast<std::size_t>(roomsY - 1));
      EXPECT_EQ(count(work.wallVArray, 0) + count(work.wallHArray, 0), s.opened);
      for (int r = 0; r < roomsY; ++r) {
        for (int c = 0; c < roomsX; ++c) {
          if (c < roomsX - 1) {
            ASSERT_EQ(g[2 * r + 1][2 * c + 2], work.wallVArray[r][c]);
          }
          if (r < roomsY - 1) {
            ASSERT_EQ(g[2 * r + 2][2 * c + 1], work.wallHArray[r][c]);
          }
        }
      }
      ASSERT_TRUE(floorIsTree(g));
    }
  }
}

TEST(MazeGenerator, OddSizeGivesTheMazeOfTheEvenSizeBelow) {
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    MazeWork evenWork, oddWork;
    platform::FastRandom even(seed), odd(seed);
    const Grid a = makeNewMaze(18, 18, even, evenWork);
    const Grid b = makeNewMaze(19, 19, odd, oddWork);
    EXPECT_EQ(a, b);
    EXPECT_EQ(addWall(b).size(), 19u);
    EXPECT_EQ(evenWork.wallVArray, oddWork.wallVArray);
    EXPECT_EQ(evenWork.wallHArray, oddWork.wallHArray);
  }
}

TEST(MazeGenerator, FewerThanTwoRoomsPerSideGivesAnEmptyGrid) {
  for (auto [x, y] : {std::pair{3, 18}, std::pair{18, 3}, std::pair{0, 0}, std::pair{-4, 8}}) {
    platform::FastRandom rnd(1);
    MazeWork work{{{7}}, {{7}}, {{7}}};
    EXPECT_TRUE(makeNewMaze(x, y, rnd, work).empty()) << x << "x" << y;
    EXPECT_TRUE(work.roomArray.empty() && work.wallVArray.empty() && work.wallHArray.empty());
  }
  EXPECT_EQ(addWall({}), Grid{{1}});
}

// A value u that draws index k out of n.
double pick(int k, int n) {
  return (k + 0.5) / n;
}

// 3 x 2 rooms:  0 1 2 / 3 4 5. Each pass draws (V column, V row, H column, H row).
TEST(MazeGenerator, ScriptedDrawsSpendRepeatedAndRedundantWalls) {
  ScriptedRandom rnd({
      pick(0, 2), pick(0, 2), pick(0, 3), pick(0, 1),  // opens 0|1, opens 0-3
      pick(0, 2), pick(1, 2), pick(1, 3), pick(0, 1),  // opens 3|4; 1-4 already joined: stands
      pick(0, 2), pick(0, 2), pick(2, 3), pick(0, 1),  // 0|1 again: nothing; opens 2-5
      pick(1, 2), pick(0, 2), pick(1, 3), pick(0, 1),  // opens 1|2, all joined; 1-4 still stands
  });
  MazeWork work;
  const Grid g = makeNewMaze(6, 4, rnd, work);
  // Both attempts of the last pass are drawn, and nothing after it; a repeated or redundant
  // draw that counted as a merge would have stopped the passes early.
  EXPECT_EQ(rnd.used, 16u);
  EXPECT_EQ(rnd.overrun, 0u);
  EXPECT_EQ(work.wallVArray, (Grid{{0, 0}, {0, 1}}));
  EXPECT_EQ(work.wallHArray, (Grid{{0, 1, 0}}));
  EXPECT_EQ(work.roomArray, (Grid{{0, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(g, (Grid{
                   {0, 0, 0, 0, 0, 1},
                   {0, 1, 1, 1, 0, 1},
                   {0, 0, 0, 1, 0, 1},
                   {1, 1, 1, 1, 1, 1},
               }));
  EXPECT_EQ(addWall(g), (Grid{
                            {1, 1, 1, 1, 1, 1, 1},
                            {0, 0, 0, 0, 0, 0, 1},
                            {1, 0, 1, 1, 1, 0, 1},
                            {1, 0, 0, 0, 1, 0, 0},
                            {1, 1, 1, 1, 1, 1, 1},
                        }));
}

TEST(MazeGenerator, MatchesTheLiteralFormDrawForDraw) {
  // One work object across sizes, largest first, as the app keeps it between games.
  MazeWork work;
  for (int map : {36, 30, 24, 18}) {
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
      SCOPED_TRACE(std::to_string(map) + " seed " + std::to_string(seed));
      // Through the virtual interface, with the sequence recorded and replayed.
      RecordingRandom recorder(seed);
      const Grid fast = makeNewMaze(map, map, recorder, work);
      ScriptedRandom replay(recorder.values);
      MazeWork literalWork;
      const Grid literal = testing_support::literalMakeNewMaze(map, map, replay, literalWork);
      EXPECT_EQ(replay.used, recorder.values.size());
      EXPECT_EQ(replay.overrun, 0u);
      EXPECT_EQ(recorder.values.size() % 4, 0u);
      ASSERT_EQ(fast, literal);
      ASSERT_EQ(work.roomArray, literalWork.roomArray);
      ASSERT_EQ(work.wallVArray, literalWork.wallVArray);
      ASSERT_EQ(work.wallHArray, literalWork.wallHArray);

      // The devirtualised path for the shell's engine.
      platform::FastRandom direct(seed);
      const Grid devirtualised = makeNewMaze(map, map, direct, work);
      ASSERT_EQ(devirtualised, literal);
      ASSERT_EQ(work.wallVArray, literalWork.wallVArray);
      ASSERT_EQ(work.wallHArray, literalWork.wallHArray);
    }
  }
}

TEST(MazeGenerator, UnifyClasterAndChecClaster) {
  const Grid g{{3, 1, 3}, {2, 3, 5}};
  const Grid before = g;
  EXPECT_EQ(unifyClaster(g, 3, 1), (Grid{{1, 1, 1}, {2, 1, 5}}));
  EXPECT_EQ(unifyClaster(g, 4, 0), g);
  EXPECT_EQ(g, before);

  EXPECT_EQ(checClaster(Grid{{4, 4}, {4, 4}}), 1);
  EXPECT_EQ(checClaster(Grid{{4}}), 1);
  // One differing element anywhere, including the reference corner itself.
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) {
      Grid h(3, std::vector<int>(3, 0));
      h[r][c] = 1;
      EXPECT_EQ(checClaster(h), 0) << r << "," << c;
    }
  }
}

TEST(MazeGenerator, CloneIsDeep) {
  Grid g{{1, 2}, {3}};
  Grid copy = clone(g);
  copy[0][0] = 9;
  copy[1].push_back(4);
  EXPECT_EQ(g, (Grid{{1, 2}, {3}}));
}

}  // namespace
}  // namespace game
