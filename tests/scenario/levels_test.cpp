#include <gtest/gtest.h>

#include "rules/levels.h"
#include "support/test_app.h"

using testing_support::Swipe;
using testing_support::TestApp;

// The game of each level is laid out, slides and is marked by the level table.
TEST(Levels, TheGameOfEachLevelFollowsTheTable) {
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    const rules::Level& want = rules::kLevels[static_cast<std::size_t>(level)];
    TestApp t;
    t.startToTitle();
    t.user().dispHelpFlag = 1;
    t.play().startPlay(level);
    t.advance(3000);
    ASSERT_EQ(t.scene(), "game");
    EXPECT_EQ(t.play().timeRankArray, want.timeRanks);
    EXPECT_EQ(t.board().mazeArray.size(), static_cast<std::size_t>(want.mapSize + 1));
    EXPECT_EQ(t.find("b1_0")->rect.w, want.blockSize);
    EXPECT_EQ(t.text("levelMC"), want.ja);

    // From the entrance the only way is right: a slide of some cells.
    auto& piece = *t.board().player;
    const int cells = t.board().getPlayerNextPoint(1).x - piece.posX;
    ASSERT_GT(cells, 0);
    const double x0 = piece.mc->rect.x;
    t.swipe(Swipe::Right);
    t.frames(1);
    EXPECT_EQ(piece.mc->rect.x - x0, want.pieceStep);
    int frames = 1;
    while (piece.moveFlag != 0 && frames < 1000) {
      t.frames(1);
      ++frames;
    }
    EXPECT_EQ(frames, cells * want.framesPerCell);
  }
}
