// Offscreen screenshots through the real renderer, checked for sanity (never pixel by pixel).
// The PNG files are kept in the build directory under shell-shots/.

#include <gtest/gtest.h>
#include <QFontInfo>

#include "shell/qt/qt_painter.h"
#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

ui::Rect rectOf(TestApp& t, const std::string& name) {
  ui::Control* c = t.find(name);
  EXPECT_NE(c, nullptr) << name;
  return c ? c->stageRect() : ui::Rect{};
}

// The title after the first-start notice has been closed.
void toCleanTitle(TestApp& t) {
  t.startToTitle();
  ASSERT_EQ(t.scene(), "title");
  if (t.visible("menuBegin")) {
    ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  }
  ASSERT_FALSE(t.visible("coverScreenMC"));
}

TEST(ShellScreenshots, JapaneseTextUsesTheCjkFont) {
  const QFontInfo info(shell::uiFont(22));
  EXPECT_TRUE(info.family().contains("Noto Sans CJK")) << info.family().toStdString();
}

TEST(ShellScreenshots, LogoShowsTheMarkOnAPlainBackground) {
  for (const char* lang : {"ja", "en"}) {
    TestApp t(lang);
    t.start();
    const QImage img = shot(t, std::string("logo-") + lang);
    EXPECT_GT(distinctColours(img), 300) << lang;
    const ui::Rect logo = rectOf(t, "logoMC");
    // The maze mark fills the left of the logo: strongly blue against a pale background.
    const QColor mark = meanColour(img, {logo.x + 20, logo.y + 40, 110, 110});
    const QColor empty = meanColour(img, {0, 520, 480, 120});
    EXPECT_GT(mark.blue() - mark.red(), 60) << lang;
    EXPECT_GT(colourDistance(mark, empty), 150) << lang;
    EXPECT_GT(luminance(empty), 200) << lang;
  }
}

TEST(ShellScreenshots, TitleWithTheNoticeIsDimmedUnderACard) {
  TestApp t("ja");
  t.startToTitle();
  ASSERT_TRUE(t.visible("menuBegin"));
  const QImage dimmed = shot(t, "title-notice-ja");
  ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  const QImage clear = shot(t, "title-ja");

  // Outside the card the cover darkens the title.
  const ui::Rect strip{0, 120, 480, 80};
  EXPECT_LT(luminance(meanColour(dimmed, strip)) + 60, luminance(meanColour(clear, strip)));
  // The card itself is white.
  const ui::Rect card = rectOf(t, "menuBegin");
  const QColor inCard = pixelAt(dimmed, card.x + 8, card.y + card.h - 8);
  EXPECT_GT(luminance(inCard), 240);
}

TEST(ShellScreenshots, TitleButtonsLampsAndLabels) {
  for (const char* lang : {"ja", "en"}) {
    TestApp t(lang);
    toCleanTitle(t);
    const QImage img = shot(t, std::string("title-clean-") + lang);
    EXPECT_GT(distinctColours(img), 1000) << lang;

    // The start button is the warm primary colour, with a white label on it.
    const ui::Rect start = rectOf(t, "btnStart");
    const QColor face = pixelAt(img, start.x + 12, start.y + start.h / 2);
    EXPECT_GT(face.red() - face.blue(), 80) << lang;
    int white = 0;
    for (int x = int(start.x); x < int(start.x + start.w); ++x) {
      for (int y = int(start.y); y < int(start.y + start.h); ++y) {
        if (luminance(img.pixelColor(x, y)) > 235) ++white;
      }
    }
    EXPECT_GT(white, 150) << lang;

    // A plain button carries dark text on a light face.
    const ui::Rect ranking = rectOf(t, "btnRanking");
    int dark = 0;
    for (int x = int(ranking.x); x < int(ranking.x + ranking.w); ++x) {
      if (luminance(img.pixelColor(x, int(ranking.y + ranking.h / 2 - 2))) < 120) ++dark;
    }
    EXPECT_GT(dark, 5) << lang;

    // Lamps: the first is lit (warm), the sixth of a five-lamp meter is not drawn at all.
    ASSERT_TRUE(t.find("playCountMC/lamp1"));
    const ui::Rect lamp1 = rectOf(t, "playCountMC/lamp1");
    const QColor lit = pixelAt(img, lamp1.x + lamp1.w / 2, lamp1.y + lamp1.h / 2 + 4);
    ASSERT_TRUE(t.find("playCountMC/lamp1")->state == 2 || t.find("playCountMC/lamp1")->state == 1);
    if (t.find("playCountMC/lamp1")->state == 2) {
      EXPECT_GT(lit.red(), 200) << lang;
      EXPECT_GT(lit.red() - lit.blue(), 80) << lang;
    } else {
      EXPECT_LT(luminance(lit), 110) << lang;
    }
    const ui::Rect ex6 = rectOf(t, "playCountMC/ex6");
    EXPECT_FALSE(t.visible("playCountMC/ex6"));
    const QColor none = pixelAt(img, ex6.x + ex6.w / 2, ex6.y + ex6.h / 2);
    EXPECT_GT(luminance(none), 180) << lang;
  }
}

TEST(ShellScreenshots, NewsBadgeIsARedCircle) {
  TestApp t("ja");
  toCleanTitle(t);
  ui::Control* badge = t.find("badgeMC");
  ASSERT_NE(badge, nullptr);
  badge->visible = true;
  t.find("badgeMC/textMC")->text = "3";
  const QImage img = shot(t, "title-badge-ja");
  const ui::Rect r = badge->stageRect();
  const QColor ring = pixelAt(img, r.x + r.w / 2, r.y + 8);
  EXPECT_GT(ring.red() - ring.green(), 100);
}

TEST(ShellScreenshots, PlainScreenErrorDialogAndSpinningLoader) {
  TestApp t("en");
  toCleanTitle(t);
  ASSERT_TRUE(t.tap("btnStart"));
  ASSERT_EQ(t.scene(), "select");
  const QImage plain = shot(t, "select-en");
  EXPECT_GT(distinctColours(plain), 300);

  t.flow().showSystemError("Could not save your record.");
  const QImage err = shot(t, "error-dialog-en");
  const ui::Rect dlg = rectOf(t, "menuErrorSystem");
  EXPECT_GT(luminance(pixelAt(err, dlg.x + 10, dlg.y + dlg.h - 10)), 240);
  EXPECT_LT(luminance(pixelAt(err, 20, 100)) + 60, luminance(pixelAt(plain, 20, 100)));
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));

  t.flow().dispLoaderMC();
  ui::Control* loader = t.find("loaderMC");
  ASSERT_NE(loader, nullptr);
  const ui::Rect lr = loader->stageRect();
  const QImage a = shot(t, "loader-en");
  t.advance(250);
  const QImage b = shot(t, "loader-later-en");
  // The spokes move with time.
  int changed = 0;
  for (int y = int(lr.y); y < int(lr.y + lr.h); ++y) {
    for (int x = int(lr.x); x < int(lr.x + lr.w); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    }
  }
  EXPECT_GT(changed, 50);
  const QColor centreCard = pixelAt(a, lr.x + 6, lr.y + lr.h / 2);
  EXPECT_GT(luminance(centreCard), 220);
}

// The longest texts of the play-history dialog, in both languages, inside its card.
TEST(ShellScreenshots, TheKeptPlayMessageFitsTheErrorDialog) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    toCleanTitle(t);
    ASSERT_TRUE(t.tap("btnStart"));
    t.flow().showSystemError(t.history().playKeptMsg());
    const QImage img = shot(t, std::string("play-kept-dialog-") + lang);
    const ui::Rect msg = rectOf(t, "menuErrorSystem/errorMSG");
    int dark = 0;
    for (int y = int(msg.y); y < int(msg.y + msg.h); ++y)
      for (int x = int(msg.x); x < int(msg.x + msg.w); ++x)
        dark += luminance(img.pixelColor(x, y)) < 110;
    EXPECT_GT(dark, 500);
  }
}

TEST(ShellScreenshots, LetterboxKeepsTheAspectWithDarkBars) {
  TestApp t("ja");
  toCleanTitle(t);
  const QImage wide = shot(t, "title-wide-ja", {1200, 800});
  const QImage tall = shot(t, "title-tall-ja", {480, 1000});
  const QColor bar = shell::kBarColor;
  // 1200 x 800: the stage is 480 wide in the middle, bars 360 wide on each side.
  EXPECT_EQ(wide.pixelColor(10, 400), bar);
  EXPECT_EQ(wide.pixelColor(1190, 400), bar);
  EXPECT_NE(wide.pixelColor(600, 400), bar);
  EXPECT_NE(wide.pixelColor(365, 400), bar);
  // 480 x 1000: bars of 100 above and below.
  EXPECT_EQ(tall.pixelColor(240, 50), bar);
  EXPECT_EQ(tall.pixelColor(240, 950), bar);
  EXPECT_NE(tall.pixelColor(240, 110), bar);
  // A half-size window shows the same screen, smaller.
  const QImage half = shot(t, "title-half-ja", {240, 400});
  const QImage full = shot(t, "title-full-ja", {480, 800});
  const ui::Rect start = rectOf(t, "btnStart");
  EXPECT_LT(
      colourDistance(half.pixelColor(int((start.x + 12) / 2), int((start.y + start.h / 2) / 2)),
                     full.pixelColor(int(start.x + 12), int(start.y + start.h / 2))),
      40);
}

}  // namespace
