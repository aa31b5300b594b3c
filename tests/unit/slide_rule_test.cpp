/*
 * Checks where a single slide ends on small hand-written grids. From a start cell the player moves
 * in one direction until a wall or the grid's edge blocks the way, or until a cell passed on the
 * way has floor to its side. Grids are listed row by row, with 1 for wall and 0 for floor, and one
 * loop runs the whole table.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/slide_rule.h"

namespace game {
namespace {

// 3 x 2 rooms at (1,1) (3,1) (5,1) / (1,3) (3,3) (5,3); entrance (0,1), exit (6,3).
const Grid kMaze{
    {1, 1, 1, 1, 1, 1, 1},  //
    {0, 0, 0, 0, 0, 0, 1},  //
    {1, 0, 1, 1, 1, 0, 1},  //
    {1, 0, 0, 0, 1, 0, 0},  //
    {1, 1, 1, 1, 1, 1, 1},  //
};
// No border here, so these cases show that cells outside the grid count as wall.
const Grid kOpen2x2{{0, 0}, {0, 0}};
const Grid kCorridor{{0, 0, 0, 0}};

struct Case {
  const char* what;
  const Grid* grid;
  Cell from;
  int direction;
  Cell to;
};

// Traced: from (1,1) to the right, the opening below the start is ignored, (2,1) to (4,1) have
// wall above and below, and (5,1) has floor below, so the slide ends there. An unknown direction
// returns the start cell.
const Case kCases[] = {
    {"entrance right stops in the first room at its opening below", &kMaze, {0, 1}, kRight, {1, 1}},
    {"start cell's own opening ignored; runs past closed rooms", &kMaze, {1, 1}, kRight, {5, 1}},
    {"back left stops at the side opening", &kMaze, {5, 1}, kLeft, {1, 1}},
    {"vertical slide stops at a side opening", &kMaze, {1, 1}, kDown, {1, 3}},
    {"the entrance counts as a side opening", &kMaze, {1, 3}, kUp, {1, 1}},
    {"the exit counts as a side opening", &kMaze, {5, 1}, kDown, {5, 3}},
    {"wall ahead at a dead end", &kMaze, {1, 3}, kRight, {3, 3}},
    {"wall directly ahead", &kMaze, {3, 3}, kRight, {3, 3}},
    {"slide out through the entrance ends on it", &kMaze, {1, 1}, kLeft, {0, 1}},
    {"slide into the exit ends on it", &kMaze, {5, 3}, kRight, {6, 3}},
    {"out of the entrance stays put", &kMaze, {0, 1}, kLeft, {0, 1}},
    {"entrance up: border wall", &kMaze, {0, 1}, kUp, {0, 1}},
    {"entrance down: border wall", &kMaze, {0, 1}, kDown, {0, 1}},
    {"out of the exit stays put", &kMaze, {6, 3}, kRight, {6, 3}},
    {"first cell outside at the top", &kOpen2x2, {0, 0}, kUp, {0, 0}},
    {"outside beside the path is wall, floor on the other side stops",
     &kOpen2x2,
     {0, 0},
     kRight,
     {1, 0}},
    {"outside on both sides: runs to the end", &kCorridor, {0, 0}, kRight, {3, 0}},
    {"and back", &kCorridor, {3, 0}, kLeft, {0, 0}},
    {"unknown direction", &kMaze, {1, 1}, 4, {1, 1}},
    {"negative direction", &kMaze, {1, 1}, -1, {1, 1}},
};

TEST(SlideRule, Cases) {
  for (const Case& c : kCases) {
    const Cell got = getPlayerNextPoint(*c.grid, c.from.x, c.from.y, c.direction);
    EXPECT_EQ(got, c.to) << c.what << ": got (" << got.x << "," << got.y << ")";
  }
}

}  // namespace
}  // namespace game
