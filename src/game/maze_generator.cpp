#include "game/maze_generator.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "platform/fast_random.h"

namespace game {

namespace {

// Index in [0, n) from one draw, as floor(u * n). A foreign source is bounded so that one
// straying outside [0, 1) still gives an index inside its array; FastRandom never does.
template <class Rng>
inline int drawIndex(Rng& rnd, int n) {
  const double u = rnd.next();
  if constexpr (std::is_same_v<Rng, platform::FastRandom>) {
    return static_cast<int>(u * n);
  } else {
    if (!(u > 0.0)) return 0;
    const int i = static_cast<int>(u * n);
    return i < n ? i : n - 1;
  }
}

// Rooms and walls in flat arrays. A cluster is a circular list of its rooms with an id (the
// index of its record); merging relabels the smaller list, so each room holds its cluster id
// directly and a lookup is one load. Two circles join by swapping the successors of one room of
// each, the rooms either side of the opened wall. The cluster's number, the smallest starting
// number of its rooms, is kept per cluster and only read when the result is written out.
class Builder {
 public:
  Builder(int roomsX, int roomsY)
      : roomsX_(roomsX),
        roomsY_(roomsY),
        rooms_(roomsX * roomsY),
        nV_(roomsY * (roomsX - 1)),
        store_(static_cast<std::size_t>(4 * rooms_ + nV_ + (roomsY - 1) * roomsX)) {
    cid_ = store_.data();
    next_ = cid_ + rooms_;
    size_ = next_ + rooms_;
    number_ = size_ + rooms_;
    wallV_ = number_ + rooms_;
    wallH_ = wallV_ + nV_;
    for (int i = 0; i < rooms_; ++i) {
      cid_[i] = i;
      next_[i] = i;
      size_[i] = 1;
      number_[i] = i;
    }
    std::fill(wallV_, wallV_ + nV_ + (roomsY - 1) * roomsX, 1);
    clusters_ = rooms_;
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The merge passes. Templated on the engine so a final engine's next() is inlined; the
  // arrays and the counter are held in locals so the stores into the arrays cannot be taken to
  // alias them.
  template <class Rng>
  void run(Rng& rnd) {
    const int roomsX = roomsX_;
    const int roomsY = roomsY_;
    const int spanV = roomsX - 1;
    const int spanH = roomsY - 1;
    int* const cid = cid_;
    int* const wallV = wallV_;
    int* const wallH = wallH_;
    int clusters = clusters_;
    do {
      // All four draws of the pass come first, in their order; none depends on the merges, and
      // drawing ahead lets the second attempt's indices be ready when the first one branches.
      const int vc = drawIndex(rnd, spanV);
      const int vr = drawIndex(rnd, roomsY);
      const int hc = drawIndex(rnd, roomsX);
      const int hr = drawIndex(rnd, spanH);
      {
        const int room = vr * roomsX + vc;
        // An opened wall always has both rooms in one cluster, so differing clusters alone
        // mean the wall is still standing.
        const int a = cid[room];
        const int b = cid[room + 1];
        if (a != b) {
          wallV[vr * spanV + vc] = 0;
          merge(room, room + 1, a, b);
          --clusters;
        }
      }
      {
        const int room = hr * roomsX + hc;
        const int a = cid[room];
        const int b = cid[room + roomsX];
        if (a != b) {
          wallH[room] = 0;
          merge(room, room + roomsX, a, b);
          --clusters;
        }
      }
    } while (clusters != 1);
    clusters_ = clusters;
  }

  Grid write(MazeWork& work) const {
    reshape(work.roomArray, roomsY_, roomsX_);
    reshape(work.wallVArray, roomsY_, roomsX_ - 1);
    reshape(work.wallHArray, roomsY_ - 1, roomsX_);
    for (int r = 0; r < roomsY_; ++r) {
      for (int c = 0; c < roomsX_; ++c) {
        work.roomArray[r][c] = number_[cid_[r * roomsX_ + c]];
        if (c < roomsX_ - 1) work.wallVArray[r][c] = wallV_[r * (roomsX_ - 1) + c];
        if (r < roomsY_ - 1) work.wallHArray[r][c] = wallH_[r * roomsX_ + c];
      }
    }

    Grid grid(static_cast<std::size_t>(2 * roomsY_), std::vector<int>(2 * roomsX_, 1));
    for (int r = 0; r < roomsY_; ++r) {
      std::vector<int>& roomRow = grid[2 * r];
      std::vector<int>& wallRow = grid[2 * r + 1];
      for (int c = 0; c < roomsX_; ++c) {
        roomRow[2 * c] = number_[cid_[r * roomsX_ + c]] == 0 ? 0 : 1;
        if (c < roomsX_ - 1) roomRow[2 * c + 1] = wallV_[r * (roomsX_ - 1) + c];
        if (r < roomsY_ - 1) wallRow[2 * c] = wallH_[r * roomsX_ + c];
      }
    }
    return grid;
  }

 private:
  static void reshape(Grid& g, int rows, int cols) {
    g.resize(static_cast<std::size_t>(rows));
    for (auto& row : g) row.resize(static_cast<std::size_t>(cols));
  }

  // Joins cluster a (holding roomA) and cluster b (holding roomB).
  void merge(int roomA, int roomB, int a, int b) {
    if (size_[a] < size_[b]) {
      std::swap(a, b);
      std::swap(roomA, roomB);
    }
    int m = roomB;
    do {
      cid_[m] = a;
      m = next_[m];
    } while (m != roomB);
    std::swap(next_[roomA], next_[roomB]);
    size_[a] += size_[b];
    number_[a] = std::min(number_[a], number_[b]);
  }

  int roomsX_, roomsY_, rooms_, nV_;
  int clusters_ = 0;
  std::vector<int> store_;
  int* cid_;
  int* next_;
  int* size_;
  int* number_;
  int* wallV_;
  int* wallH_;
};

}  // namespace

Grid makeNewMaze(int mapX, int mapY, platform::Random& rnd, MazeWork& work) {
  const int roomsX = mapX / 2;
  const int roomsY = mapY / 2;
  if (roomsX < 2 || roomsY < 2) {
    work = MazeWork{};
    return {};
  }
  Builder builder(roomsX, roomsY);
  // The shell's engine takes the devirtualised path; any other source (tests) the virtual one.
  // Both run the same code, so a given sequence of draws gives the same maze either way.
  if (auto* fast = dynamic_cast<platform::FastRandom*>(&rnd)) {
    // A local copy keeps the engine's state in registers through the loop.
    platform::FastRandom engine = *fast;
    builder.run(engine);
    *fast = engine;
  } else {
    builder.run(rnd);
  }
  return builder.write(work);
}

Grid addWall(const Grid& grid) {
  const std::size_t rows = grid.size();
  const std::size_t cols = rows == 0 ? 0 : grid[0].size();
  Grid out;
  out.reserve(rows + 1);
  out.emplace_back(cols + 1, 1);
  for (const auto& row : grid) {
    std::vector<int>& line = out.emplace_back();
    line.reserve(row.size() + 1);
    line.push_back(1);
    line.insert(line.end(), row.begin(), row.end());
  }
  if (rows >= 1) out[1][0] = 0;
  if (rows >= 1 && out[rows - 1].size() > cols) out[rows - 1][cols] = 0;
  return out;
}

Grid unifyClaster(const Grid& grid, int from, int to) {
  Grid out = clone(grid);
  for (auto& row : out) std::replace(row.begin(), row.end(), from, to);
  return out;
}

int checClaster(const Grid& grid) {
  if (grid.empty() || grid[0].empty()) return 1;
  const int first = grid[0][0];
  for (const auto& row : grid) {
    for (int v : row) {
      if (v != first) return 0;
    }
  }
  return 1;
}

}  // namespace game
