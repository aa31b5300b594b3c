/*
 * Knocks out randomly drawn walls between rooms of different clusters until checClaster reports 1,
 * then lays rooms and walls out as a grid of 0 for open and 1 for closed. A wall goes only where
 * it joins two separate clusters, so no loop can arise. The room and wall arrays are handed back
 * through work.
 */
#include "support/literal_maze.h"

#include <algorithm>
#include <cmath>

namespace testing_support {

using game::checClaster;
using game::Grid;
using game::MazeWork;
using game::unifyClaster;

Grid literalMakeNewMaze(int mapX, int mapY, platform::Random& rnd, MazeWork& work) {
  // Odd sizes round down: mapX 9 gives 4 rooms and 8 grid columns. Both sizes must be at least 4,
  // because each wall lies between two rooms.
  const int roomsX = mapX / 2;
  const int roomsY = mapY / 2;
  Grid roomArray(roomsY, std::vector<int>(roomsX));
  for (int r = 0; r < roomsY; ++r) {
    for (int c = 0; c < roomsX; ++c) roomArray[r][c] = r * roomsX + c;
  }
  Grid wallVArray(roomsY, std::vector<int>(roomsX - 1, 1));
  Grid wallHArray(roomsY - 1, std::vector<int>(roomsX, 1));
  do {
    {
      // The order of the draws, column before row and vertical wall before horizontal, decides
      // which maze a seed gives.
      const int c = static_cast<int>(std::floor(rnd.next() * (roomsX - 1)));
      const int r = static_cast<int>(std::floor(rnd.next() * roomsY));
      const int a = roomArray[r][c];
      const int b = roomArray[r][c + 1];
      if (wallVArray[r][c] == 1 && a != b) {
        wallVArray[r][c] = 0;
        roomArray = unifyClaster(roomArray, std::max(a, b), std::min(a, b));
      }
    }
    {
      const int c = static_cast<int>(std::floor(rnd.next() * roomsX));
      const int r = static_cast<int>(std::floor(rnd.next() * (roomsY - 1)));
      const int a = roomArray[r][c];
      const int b = roomArray[r + 1][c];
      if (wallHArray[r][c] == 1 && a != b) {
        wallHArray[r][c] = 0;
        roomArray = unifyClaster(roomArray, std::max(a, b), std::min(a, b));
      }
    }
  } while (checClaster(roomArray) != 1);

  Grid grid;
  for (int r = 0; r < roomsY; ++r) {
    std::vector<int> roomRow;
    std::vector<int> wallRow;
    for (int c = 0; c < roomsX; ++c) {
      // Each room fills a 2 by 2 block: itself, its right wall, its lower wall and a closed
      // corner. The last column and row have no stored wall, so they are closed with 1.
      roomRow.push_back(roomArray[r][c] == 0 ? 0 : 1);
      roomRow.push_back(c < roomsX - 1 ? wallVArray[r][c] : 1);
      wallRow.push_back(r < roomsY - 1 ? wallHArray[r][c] : 1);
      wallRow.push_back(1);
    }
    grid.push_back(std::move(roomRow));
    grid.push_back(std::move(wallRow));
  }
  work = MazeWork{std::move(roomArray), std::move(wallVArray), std::move(wallHArray)};
  return grid;
}

}  // namespace testing_support
