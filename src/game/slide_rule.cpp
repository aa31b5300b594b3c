#include "game/slide_rule.h"

#include <cstddef>

namespace game {

namespace {

bool isFloor(const Grid& grid, int x, int y) {
  if (y < 0 || static_cast<std::size_t>(y) >= grid.size()) return false;
  const auto& row = grid[static_cast<std::size_t>(y)];
  if (x < 0 || static_cast<std::size_t>(x) >= row.size()) return false;
  return row[static_cast<std::size_t>(x)] == 0;
}

}  // namespace

Cell getPlayerNextPoint(const Grid& mazeArray, int posX, int posY, int direction) {
  static constexpr int kDx[] = {0, 1, 0, -1};
  static constexpr int kDy[] = {-1, 0, 1, 0};
  if (direction < kUp || direction > kLeft) return {posX, posY};
  const int dx = kDx[direction];
  const int dy = kDy[direction];
  // The watched neighbours lie across the path: left/right of a vertical slide, above/below
  // a horizontal one.
  const int sx = dy;
  const int sy = dx;

  int x = posX;
  int y = posY;
  // A first cell outside the grid is not floor, so that case also ends at the start.
  while (isFloor(mazeArray, x + dx, y + dy)) {
    x += dx;
    y += dy;
    if (isFloor(mazeArray, x + sx, y + sy) || isFloor(mazeArray, x - sx, y - sy)) break;
  }
  return {x, y};
}

}  // namespace game
