#pragma once

#include <type_traits>
#include <vector>

#include "platform/random.h"

namespace game {

// Rows top to bottom, cells left to right: grid[row][column]. In a maze, 0 is floor, 1 wall.
using Grid = std::vector<std::vector<int>>;

// The generator's bookkeeping, kept by the caller between games so its storage is reused.
// After makeNewMaze: roomArray holds each room's cluster number (all 0 once the maze is
// complete), wallVArray[r][c] the wall right of room (r, c), wallHArray[r][c] the wall below it;
// 1 standing, 0 opened.
struct MazeWork {
  Grid roomArray, wallVArray, wallHArray;
};

// Deep copy of a value built from nested std::vector (and plain structs) of plain values.
// Such types own their elements, so their copy is already deep; the template keeps one name
// for the operation and rejects types that cannot be copied.
template <class T>
T clone(const T& value) {
  static_assert(std::is_copy_constructible_v<T>, "clone needs a copyable value type");
  return value;
}

// A perfect maze of floor(mapY / 2) x floor(mapX / 2) rooms, without its top border row and
// left border column: 2 * roomsY rows of 2 * roomsX cells, the last row and column all walls.
// Walls between rooms are drawn at random and opened when they join two clusters, until all
// rooms are one cluster; rnd is asked four times per pass. Sizes below 4 (fewer than two rooms
// per side) leave nothing to draw from and give an empty grid and empty work grids.
Grid makeNewMaze(int mapX, int mapY, platform::Random& rnd, MazeWork& work);

// The grid with a wall row on top and a wall cell in front of every row, then the entrance
// [1][0] and the exit [rows - 1][columns] of the result opened. The input is not changed.
Grid addWall(const Grid& grid);

// A copy of grid with every element equal to from replaced by to.
Grid unifyClaster(const Grid& grid, int from, int to);

// 1 when every element equals grid[0][0] (or there is none), otherwise 0.
int checClaster(const Grid& grid);

}  // namespace game
