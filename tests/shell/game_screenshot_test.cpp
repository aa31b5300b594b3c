// Screenshots of the play: level select, countdown, the board of every level and wall style,
// pause, goal, result and the how-to pages.

#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/result.h"
#include "rules/levels.h"
#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

void toSelect(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  ASSERT_TRUE(t.tap("btnStart"));
  ASSERT_EQ(t.scene(), "select");
}

void toGame(TestApp& t, int level, int wallStyle = 0) {
  toSelect(t);
  t.user().dispHelpFlag = 1;
  t.user().monBaseType = wallStyle;
  t.play().startPlay(level);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
}

ui::Rect blockRect(TestApp& t, int row, int col) {
  std::string name = "b";  // appended piecewise: GCC 12 warns falsely on chained +
  name += std::to_string(row);
  name += '_';
  name += std::to_string(col);
  ui::Control* b = t.find(name);
  EXPECT_NE(b, nullptr) << row << "," << col;
  return b ? b->stageRect() : ui::Rect{};
}

QColor centreOf(const QImage& img, const ui::Rect& r) {
  return pixelAt(img, r.x + r.w / 2, r.y + r.h / 2);
}

TEST(ShellGameScreens, BoardOfEveryLevelSitsWhereItsBlocksAre) {
  for (int level = 0; level < 4; ++level) {
    TestApp t("ja");
    toGame(t, level);
    const QImage img = shot(t, "game-level" + std::to_string(level) + "-ja");
    EXPECT_GT(distinctColours(img), 300) << level;
    const auto& grid = t.board().mazeArray;
    ASSERT_FALSE(grid.empty());
    // Every block of the top wall row and a sample of floor cells, by their own rectangles.
    // Walls have a texture (mortar, leaves...): compared by their mean colour.
    const QColor wall = meanColour(img, blockRect(t, 0, 3));
    QColor floor;
    int floors = 0;
    for (std::size_t r = 1; r + 1 < grid.size() && floors < 20; ++r) {
      for (std::size_t c = 1; c + 1 < grid[r].size() && floors < 20; ++c) {
        if (grid[r][c] != 0) continue;
        const QColor f = centreOf(img, blockRect(t, int(r), int(c)));
        if (floors == 0) floor = f;
        EXPECT_LT(colourDistance(f, floor), 12) << level << " floor " << r << "," << c;
        ++floors;
      }
    }
    ASSERT_GT(floors, 0);
    EXPECT_GT(colourDistance(wall, floor), 120) << level;
    EXPECT_GT(luminance(floor), 200) << level;  // pale floor, darker walls
    // The first wall style is brick: red over blue.
    EXPECT_GT(wall.red() - wall.blue(), 60) << level;
    // Walls also sit where the grid says inside the board.
    int wallsChecked = 0;
    for (std::size_t r = 1; r + 1 < grid.size() && wallsChecked < 20; ++r) {
      for (std::size_t c = 1; c + 1 < grid[r].size() && wallsChecked < 20; ++c) {
        if (grid[r][c] != 1) continue;
        EXPECT_GT(colourDistance(meanColour(img, blockRect(t, int(r), int(c))), floor), 100)
            << level << " wall " << r << "," << c;
        ++wallsChecked;
      }
    }
    // The piece stands on the entrance b1_0 and covers most of it.
    const ui::Rect entrance = blockRect(t, 1, 0);
    EXPECT_EQ(entrance.w, rules::kLevels[static_cast<std::size_t>(level)].blockSize);
    const QColor piece = meanColour(img, entrance);
    EXPECT_GT(colourDistance(piece, floor), 60) << level;
    // Outside the board, left of it, is the background, not a block.
    EXPECT_GT(colourDistance(pixelAt(img, entrance.x - 4 > 0 ? entrance.x - 4 : 0, 300), wall), 60);
    // The exit's floor carries a golden star at its centre; no other floor does.
    const int exitRow = int(grid.size()) - 2, exitCol = int(grid[0].size()) - 1;
    const QColor star = centreOf(img, blockRect(t, exitRow, exitCol));
    EXPECT_GT(colourDistance(star, floor), 80) << level;
    EXPECT_GT(star.red() - star.blue(), 80) << level;
    EXPECT_GT(star.green(), 120) << level;
  }
}

// How far apart the wall and floor cells of the board's top rows look (mean colours): large
// while the maze shows, small when only the background is there.
int wallFloorContrast(TestApp& t, const QImage& img) {
  const auto& grid = t.board().mazeArray;
  long long sum[2][3] = {};
  int n[2] = {};
  for (int r = 0; r < 5 && r < int(grid.size()); ++r) {
    for (int c = 1; c < int(grid[r].size()); ++c) {
      const int k = grid[r][c];
      const QColor m = meanColour(img, blockRect(t, r, c));
      sum[k][0] += m.red();
      sum[k][1] += m.green();
      sum[k][2] += m.blue();
      ++n[k];
    }
  }
  if (!n[0] || !n[1]) return 0;
  return colourDistance(
      QColor(int(sum[0][0] / n[0]), int(sum[0][1] / n[0]), int(sum[0][2] / n[0])),
      QColor(int(sum[1][0] / n[1]), int(sum[1][1] / n[1]), int(sum[1][2] / n[1])));
}

TEST(ShellGameScreens, FiveWallStylesLookDifferent) {
  std::vector<QColor> looks;
  for (int style = 0; style < 5; ++style) {
    TestApp t("en");
    toGame(t, 0, style);
    const QImage img = shot(t, "game-wall-style" + std::to_string(style + 1));
    ASSERT_EQ(t.find("b0_3")->state, style + 1);
    looks.push_back(meanColour(img, blockRect(t, 0, 3)));
  }
  for (std::size_t i = 0; i < looks.size(); ++i) {
    for (std::size_t j = i + 1; j < looks.size(); ++j) {
      EXPECT_GT(colourDistance(looks[i], looks[j]), 50) << "styles " << i + 1 << " and " << j + 1;
    }
  }
}

TEST(ShellGameScreens, PieceFacingsAreDistinct) {
  TestApp t("ja");
  toGame(t, 0);
  ui::Control* piece = t.find("player");
  ASSERT_NE(piece, nullptr);
  std::set<std::vector<QRgb>> looks;
  for (int facing = 1; facing <= 4; ++facing) {
    piece->state = facing;
    const QImage img = shot(t, "game-piece-facing" + std::to_string(facing));
    const ui::Rect r = piece->stageRect();
    std::vector<QRgb> px;
    for (int y = int(r.y); y < int(r.y + r.h); ++y) {
      for (int x = int(r.x); x < int(r.x + r.w); ++x) px.push_back(img.pixel(x, y));
    }
    looks.insert(px);
  }
  EXPECT_EQ(looks.size(), 4u);
}

TEST(ShellGameScreens, CountdownHelpPauseGoalAndResult) {
  TestApp t("ja");
  toSelect(t);
  shot(t, "select-ja");
  t.play().startPlay(1);
  ASSERT_TRUE(t.visible("helpWindow"));
  const QImage help = shot(t, "count-help-ja");
  EXPECT_GT(luminance(pixelAt(help, 240, 500)), 240);  // the help card
  // The card's corners hold nothing but the card: no stray mark above the title.
  for (const ui::Rect corner : {ui::Rect{36, 124, 100, 40}, ui::Rect{344, 124, 100, 40}}) {
    const QImage c = help.copy(int(corner.x), int(corner.y), int(corner.w), int(corner.h));
    int marked = 0;
    for (int y = 0; y < c.height(); ++y)
      for (int x = 0; x < c.width(); ++x) marked += luminance(c.pixelColor(x, y)) < 235;
    EXPECT_EQ(marked, 0) << corner.x;
  }
  ASSERT_TRUE(t.tap("helpWindow/btn0"));
  ASSERT_TRUE(t.visible("countMC"));
  const QImage count = shot(t, "count-3-ja");
  const ui::Rect cr = t.find("countMC")->stageRect();
  EXPECT_GT(luminance(pixelAt(count, cr.x + cr.w * 0.5, cr.y + cr.h * 0.2)), 200);
  t.advance(1000);
  shot(t, "count-2-ja");
  t.advance(2000);
  ASSERT_EQ(t.scene(), "game");

  // The maze's top rows, above the pause menu: shown while playing, hidden while paused.
  EXPECT_GT(wallFloorContrast(t, shot(t, "game-before-pause-ja")), 100);
  t.play().dispGameStopMenu();
  ASSERT_TRUE(t.visible("menuMC"));
  const QImage pause = shot(t, "game-pause-ja");
  const ui::Rect mr = t.find("menuMC")->stageRect();
  EXPECT_GT(luminance(pixelAt(pause, mr.x + 12, mr.y + mr.h - 12)), 240);
  EXPECT_LT(wallFloorContrast(t, pause), 20) << "the maze shows through the pause's cover";
  ASSERT_TRUE(t.tap("menuMC/btnContinue"));
  EXPECT_GT(wallFloorContrast(t, shot(t, "game-after-pause-ja")), 100);

  ASSERT_GT(testing_support::solveMaze(t), 0);
  t.advance(100);
  ASSERT_TRUE(t.visible("goalMsgMC"));
  const QImage goal = shot(t, "game-goal-ja");
  const ui::Rect gr = t.find("goalMsgMC")->stageRect();
  EXPECT_GT(distinctColours(goal.copy(int(gr.x), int(gr.y), int(gr.w), int(gr.h))), 100);
  t.advance(3500);
  ASSERT_EQ(t.scene(), "result");
  const QImage result = shot(t, "result-ja");
  EXPECT_GT(distinctColours(result), 500);
}

TEST(ShellGameScreens, HowtoPagesEachHaveTheirPicture) {
  TestApp t("en");
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  ASSERT_TRUE(t.tap("btnHowto"));
  ASSERT_EQ(t.scene(), "howto");
  std::set<std::vector<QRgb>> pictures;
  for (int page = 1; page <= 7; ++page) {
    ASSERT_EQ(t.find("howtoMC")->state, page);
    const QImage img = shot(t, "howto-" + std::to_string(page) + "-en");
    const ui::Rect r = t.find("howtoMC")->stageRect();
    // The upper part of the page holds the picture.
    const QImage pic = img.copy(int(r.x + 40), int(r.y + 40), int(r.w - 80), int(r.h * 0.4));
    EXPECT_GT(distinctColours(pic), 20) << page;
    std::vector<QRgb> px;
    for (int y = 0; y < pic.height(); y += 4) {
      for (int x = 0; x < pic.width(); x += 4) px.push_back(pic.pixel(x, y));
    }
    pictures.insert(px);
    if (page < 7) {
      ASSERT_TRUE(t.tap("btnNext"));
    }
  }
  EXPECT_EQ(pictures.size(), 7u);
}

// The third page's sample maze, read back cell by cell from the picture: an irregular maze whose
// walls form no figure at a thumbnail's size. The entrance is at the left of the second row, the
// exit at the right of the second-last.
TEST(ShellGameScreens, HowtoSampleMazeIsTheChosenOne) {
  const std::vector<std::string> expected = {"#########", "    #   #", "### # # #",
                                             "# #   # #", "# ##### #", "#     # #",
                                             "# # ### #", "# #      ", "#########"};
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    ASSERT_TRUE(t.tap("btnHowto"));
    ASSERT_TRUE(t.tap("btnNext"));
    ASSERT_TRUE(t.tap("btnNext"));
    ASSERT_EQ(t.find("howtoMC")->state, 3);
    const QImage img = shot(t, std::string("howto-3-") + lang);
    const ui::Rect r = t.find("howtoMC")->stageRect();
    // The walls' colour; the maze is the square they span in the picture's upper part.
    const QColor wall(0x5C, 0x6B, 0x84);
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = int(r.y); y < int(r.y + r.h * 0.6); ++y) {
      for (int x = int(r.x); x < int(r.x + r.w); ++x) {
        if (colourDistance(img.pixelColor(x, y), wall) > 12) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GT(right, left);
    const int n = int(expected.size());
    const double cw = (right - left + 1) / double(n), ch = (bottom - top + 1) / double(n);
    EXPECT_NEAR(cw, ch, 1.0) << "the maze is not " << n << " cells square";
    std::vector<std::string> seen(n, std::string(n, ' '));
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        // A point off the cell's centre, clear of the piece and the star drawn over it.
        const QColor c = img.pixelColor(int(left + (x + 0.2) * cw), int(top + (y + 0.2) * ch));
        seen[y][x] = colourDistance(c, wall) < 30 ? '#' : ' ';
      }
    }
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace

namespace {

TEST(ShellGameScreens, SelectWithTheFourthLevelOpenAndLocked) {
  TestApp t("en");
  toSelect(t);
  const QImage locked = shot(t, "select-locked-en");
  t.user().maxPlayCount = t.user().playCount = 10;
  t.flow().gotoScene(app::SceneId::Select);
  ASSERT_TRUE(t.visible("btn3"));
  const QImage open = shot(t, "select-open-en");
  const ui::Rect r = t.find("btn3")->stageRect();
  // The open button is drawn in colour, the locked one greyed.
  EXPECT_GT(colourDistance(meanColour(open, r), meanColour(locked, r)), 20);
  // All ten lamps once the allowance is 10.
  const ui::Rect lamp10 = t.find("ex10")->stageRect();
  EXPECT_GT(colourDistance(meanColour(open, lamp10), meanColour(locked, lamp10)), 40);
}

TEST(ShellGameScreens, ResultOfEachMark) {
  std::vector<QImage> marks;
  ui::Rect markRect;
  for (auto [ms, mark] : {std::pair{75000, 1}, {45000, 2}, {12345, 3}}) {
    TestApp t("ja");
    t.startToTitle();
    t.scene<game::Result>().open(0, ms);
    ASSERT_EQ(t.find("totalMark")->state, mark);
    markRect = t.find("totalMark")->stageRect();
    marks.push_back(shot(t, "result-mark" + std::to_string(mark) + "-ja"));
  }
  // Each mark looks different from the others.
  for (std::size_t i = 0; i < marks.size(); ++i) {
    for (std::size_t j = i + 1; j < marks.size(); ++j) {
      EXPECT_GT(colourDistance(meanColour(marks[i], markRect), meanColour(marks[j], markRect)), 10)
          << i << " " << j;
    }
  }
}

}  // namespace
