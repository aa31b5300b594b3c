#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rules {

// Everything that differs between the four levels, read by the core, the shell and the tests.
struct Level {
  int mapSize;                   // mapX = mapY
  int blockSize;                 // blockW = blockH, pixels
  int pieceStep;                 // pixels per frame of a slide
  int framesPerCell;             // frames a slide takes per cell
  std::array<int, 2> timeRanks;  // timeRankArray: mark 1 from [0] ms on, mark 2 from [1] ms on
  const char* ja;                // the name (rankNameArray)
  const char* en;
  std::uint32_t pieceLight;  // the piece's colours in the shell (ARGB)
  std::uint32_t pieceDark;
};

// clang-format off
inline constexpr std::array<Level, 4> kLevels = {{
    {18, 24, 4, 6, {60000, 30000}, "やさしい", "Easy", 0xFFFFA84C, 0xFFF25C2B},
    {24, 18, 3, 6, {75000, 45000}, "ふつう", "Normal", 0xFF5CA8FF, 0xFF2F5FE0},
    {30, 15, 3, 5, {90000, 60000}, "むずかしい", "Hard", 0xFF5ED68C, 0xFF1F9A55},
    {36, 12, 2, 6, {105000, 75000}, "激むずかしい", "Expert", 0xFFFF6FB5, 0xFFC02F86},
}};
// clang-format on

// The level of `gameLevel`, clamped to the table.
constexpr const Level& level(int gameLevel) {
  return kLevels[static_cast<std::size_t>(gameLevel < 0 ? 0 : gameLevel > 3 ? 3 : gameLevel)];
}

// The derived columns agree with the rule they come from: the piece moves a fifth of a block per
// frame, and a slide of one cell takes the frames that step needs to cover a block.
constexpr bool consistent(const Level& l) {
  return l.pieceStep == l.blockSize / 5 &&
         l.framesPerCell == (l.blockSize + l.pieceStep - 1) / l.pieceStep;
}
static_assert(consistent(kLevels[0]) && consistent(kLevels[1]) && consistent(kLevels[2]) &&
              consistent(kLevels[3]));

// The mark 1..3 of a time by the level's thresholds (3 the best).
constexpr int markFor(std::int64_t totalTime, int slowLimit, int fastLimit) {
  const int limits[2] = {slowLimit, fastLimit};
  for (int i = 0; i < 2; ++i) {
    if (totalTime >= limits[i]) return i + 1;
  }
  return 3;
}

}  // namespace rules
