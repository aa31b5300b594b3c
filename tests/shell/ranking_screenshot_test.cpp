// Screenshots of the ranking hub and the ranking list screens through the real renderer, checked
// for sanity; the PNG files are kept under shell-shots/ to be looked at.
#include <gtest/gtest.h>

#include <string>

#include "screens/ranking/ranking_list.h"

#include "shot_util.h"

namespace {

using namespace shelltest;
using screens::RankingListScreen;
using testing_support::TestApp;

void onTitle(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}

void registered(TestApp& t) {
  onTitle(t);
  t.user().userID = "1234567";
  t.user().secretID = "SECRET";
  t.user().userName = "わたし";
}

ui::Rect rectOf(TestApp& t, const std::string& path) {
  ui::Control* c = t.find(path);
  EXPECT_NE(c, nullptr) << path;
  return c ? c->stageRect() : ui::Rect{};
}

const char* kNames[] = {"たろう",
                        "Hanako",
                        "じろう",
                        "さくら",
                        "Ken",
                        "みどり",
                        "ゆうき",
                        "Aoi",
                        "はると",
                        "めい",
                        "とても長い名前のプレイヤーです",
                        "Sam",
                        "ひなた"};

std::string listReply(int n, bool self = false) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const std::string label = self ? "2026-12-" + std::to_string(10 + i % 14) + " 0" +
                                         std::to_string(i % 10) + ":1" + std::to_string(i % 6)
                                   : kNames[i % std::size(kNames)];
    out += TestApp::rankingRow(i + 1, std::to_string(900 + i), label, 41230 + i * 2370, label);
  }
  return TestApp::envelope("true", out);
}

// On a list screen after a play of level 1, its first list answered.
void onList(TestApp& t, app::SceneId scene, const std::string& path, int rows,
            bool fourthOpen = false) {
  registered(t);
  if (fourthOpen) t.user().lockLevel = 1;
  t.rankings().openLevel = 1;
  t.flow().gotoScene(app::SceneId::Ranking);
  t.flow().gotoScene(scene);
  ASSERT_TRUE(t.reply(path, listReply(rows, scene == app::SceneId::RankingSelf)));
}

bool bluish(const QColor& c) {
  return c.blue() - c.red() > 40;
}

}  // namespace

TEST(RankingScreenshots, HubWithAndWithoutTheGameServiceButtons) {
  for (const char* lang : {"ja", "en"}) {
    for (int deb : {0, 1}) {
      SCOPED_TRACE(std::string(lang) + (deb ? " no game service" : ""));
      TestApp t(lang);
      onTitle(t);
      t.config().debGPGFlag = deb;
      t.flow().gotoScene(app::SceneId::Ranking);
      const QImage img = shot(t, std::string("ranking-hub-") + lang + (deb ? "-nogpg" : ""));
      EXPECT_GT(distinctColours(img), 400);
      const ui::Rect world = rectOf(t, "btnWorld");
      const QColor primary = pixelAt(img, world.x + 14, world.y + world.h / 2);
      EXPECT_GT(primary.red() - primary.blue(), 60) << "the world ranking leads";
      // The leaderboard button is a white face where it is shown, the plain page where not.
      const ui::Rect gpg = rectOf(t, "btnGPG");
      const QColor face = meanColour(img, {gpg.x + 20, gpg.y + 10, 20, 8});
      if (deb) {
        EXPECT_LT(luminance(face), 250);
        EXPECT_FALSE(t.visible("btnGPG"));
      } else {
        EXPECT_GT(luminance(face), 245);
      }
    }
  }
}

TEST(RankingScreenshots, HubNameEntry) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    onTitle(t);
    t.flow().gotoScene(app::SceneId::Ranking);
    ASSERT_TRUE(t.tap("btnWorld"));
    ASSERT_TRUE(t.visible("menuEntry"));
    t.find("menuEntry/nameMC")->text = "ランカー";
    const QImage img = shot(t, std::string("ranking-hub-entry-") + lang);
    const ui::Rect d = rectOf(t, "menuEntry");
    EXPECT_GT(luminance(pixelAt(img, d.x + 10, d.y + d.h - 12)), 240);
    EXPECT_LT(luminance(meanColour(img, {0, 110, 480, 10})), 200) << "the cover dims the hub";
  }
}

TEST(RankingScreenshots, EachListWithRows) {
  struct Case {
    app::SceneId scene;
    const char* path;
    const char* name;
    const char* lang;
  } cases[] = {
      {app::SceneId::RankingWorld, "ranking/maze/list/world/past/", "world", "ja"},
      {app::SceneId::RankingWorld, "ranking/maze/list/world/past/", "world", "en"},
      {app::SceneId::RankingFriend, "ranking/maze/list/friend/past/", "friend", "ja"},
      {app::SceneId::RankingFriend, "ranking/maze/list/friend/past/", "friend", "en"},
      {app::SceneId::RankingSelf, "ranking/maze/list/self/", "self", "ja"},
      {app::SceneId::RankingSelf, "ranking/maze/list/self/", "self", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.lang);
    TestApp t(c.lang);
    // The friend screen with the fourth level open: its tab instead of the lock.
    const bool open = c.scene == app::SceneId::RankingFriend;
    onList(t, c.scene, c.path, 12, open);
    EXPECT_EQ(t.visible("btn_S"), !open);
    const QImage img = shot(t, std::string("ranking-") + c.name + "-" + c.lang);
    EXPECT_GT(distinctColours(img), 500);
    // Alternate rows read apart: the second band is tinted, the first white.
    const ui::Rect r0 = rectOf(t, "listBaseMC/" + RankingListScreen::rowName(0));
    const ui::Rect r1 = rectOf(t, "listBaseMC/" + RankingListScreen::rowName(1));
    const QColor band0 = meanColour(img, {r0.x + 200, r0.y + 40, 6, 4});
    const QColor band1 = meanColour(img, {r1.x + 200, r1.y + 40, 6, 4});
    EXPECT_GT(luminance(band0), 245);
    EXPECT_GT(colourDistance(band0, band1), 10);
    // The first place has its gold medal.
    const QColor medal = pixelAt(img, r0.x + 49, r0.y + 12);
    EXPECT_GT(medal.red() - medal.blue(), 80);
    // The chosen level tab is hidden, its mark drawn in its place; the others are white.
    const ui::Rect chosen = rectOf(t, "markLv_4");
    EXPECT_FALSE(t.visible("btn_4"));
    EXPECT_TRUE(bluish(pixelAt(img, chosen.x + 12, chosen.y + chosen.h / 2)));
    const ui::Rect other = rectOf(t, "btn_5");
    EXPECT_GT(luminance(pixelAt(img, other.x + 12, other.y + other.h / 3)), 235);
    // Rows below the window are clipped away: nothing of a row band between the window and the
    // buttons.
    const ui::Rect mask = rectOf(t, "listMaskMC");
    const ui::Rect below = rectOf(t, "listBaseMC/" + RankingListScreen::rowName(9));
    ASSERT_GT(below.y, mask.y + mask.h);
    EXPECT_LT(luminance(meanColour(img, {240, mask.y + mask.h + 4, 6, 6})), 250);
  }
}

TEST(RankingScreenshots, ScrolledListAndTheLoaderOverIt) {
  TestApp t("ja");
  onList(t, app::SceneId::RankingWorld, "ranking/maze/list/world/past/", 30);
  t.press({240, 600});
  t.drag({240, 590});
  t.drag({240, 272});  // row 6 cut by the window's top edge
  for (int i = 0; i < 300 && t.flick().easing(); ++i) t.frames(1);
  t.release({240, 272});
  t.frames(1);
  const QImage img = shot(t, "ranking-world-scrolled-ja");
  const ui::Rect mask = rectOf(t, "listMaskMC");
  const ui::Rect above = rectOf(t, "listBaseMC/" + RankingListScreen::rowName(2));
  ASSERT_LT(above.y + above.h, mask.y);
  // The period tabs above the window are not painted over by the rows scrolled out.
  const ui::Rect week = rectOf(t, "btnWeek");
  EXPECT_GT(luminance(pixelAt(img, week.x + 14, week.y + week.h / 3)), 235);
  const ui::Rect all = rectOf(t, "markAll");
  EXPECT_TRUE(bluish(pixelAt(img, all.x + 12, all.y + all.h / 2)));

  // Another level loads over the rows of this one.
  ASSERT_TRUE(t.tap("btn_3"));
  ASSERT_TRUE(t.flow().loaderShown());
  const QImage loading = shot(t, "ranking-world-loading-ja");
  const ui::Rect loader = rectOf(t, "loaderMC");
  EXPECT_GT(luminance(pixelAt(loading, loader.x + loader.w / 2, loader.y + 8)), 230);
  EXPECT_LT(luminance(meanColour(loading, {300, mask.y + 10, 20, 10})), 200)
      << "the cover dims the rows";
}

// While the rows move, only the list's window is painted again, also with names long enough to
// wrap, and the partly painted screen equals a whole paint.
TEST(RankingScreenshots, AFlickedListRepaintsItsWindowOnly) {
  const QSize size(480, 800);
  TestApp t("ja");
  onList(t, app::SceneId::RankingWorld, "ranking/maze/list/world/past/", 40);
  PartialPaint screen(t, size);
  screen.paint();
  screen.pixels = screen.frames = 0;
  t.press({240, 650});
  t.drag({240, 640});
  t.drag({240, 330});
  t.release({240, 330});
  for (int f = 0; f < 60; ++f) {
    t.frames(1);
    screen.paint();
  }
  ASSERT_GT(screen.frames, 10);
  EXPECT_TRUE(screen.matchesAFullPaint());
  const ui::Rect mask = rectOf(t, "listMaskMC");
  EXPECT_LE(screen.pixels / screen.frames, std::int64_t(size.width() * (mask.h + 2)));
}
