#pragma once

#include "game/maze_generator.h"

namespace testing_support {

// The generator written out the straightforward way: every merge copies the room grid through
// unifyClaster and every pass scans it with checClaster, each draw through the virtual
// interface. The fast generator must match it draw for draw; the benchmark measures it too.
game::Grid literalMakeNewMaze(int mapX, int mapY, platform::Random& rnd, game::MazeWork& work);

}  // namespace testing_support
