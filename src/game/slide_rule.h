#pragma once

#include "game/maze_generator.h"

namespace game {

// A cell of a maze grid: x the column, y the row.
struct Cell {
  int x, y;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Direction codes shared by the swipe controller and the slide rule.
enum Direction : int { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };

// Where a slide from (posX, posY) in direction (0 up, 1 right, 2 down, 3 left) ends: it runs
// over floor until a wall or the grid's edge is ahead, or until it enters a cell with a floor
// cell on either side across its path. The start cell's own side openings do not stop it.
// Cells outside the grid count as wall. An unknown direction leaves the piece where it is.
Cell getPlayerNextPoint(const Grid& mazeArray, int posX, int posY, int direction);

}  // namespace game
