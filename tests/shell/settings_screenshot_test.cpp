// Screenshots of the settings screen in each wall style and of the other screen through the real
// renderer, checked for sanity; the PNG files are kept under shell-shots/ to be looked at.
#include <gtest/gtest.h>

#include <string>

#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

void toScreen(TestApp& t, const char* button) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  ASSERT_TRUE(t.tap(button));
}

ui::Rect rectOf(TestApp& t, const std::string& path) {
  ui::Control* c = t.find(path);
  EXPECT_NE(c, nullptr) << path;
  return c ? c->stageRect() : ui::Rect{};
}

// Pixels of the rectangle darker than the light backgrounds and cards: drawn text.
int darkCount(const QImage& img, ui::Rect r) {
  int n = 0;
  for (int y = int(r.y); y < int(r.y + r.h); ++y)
    for (int x = int(r.x); x < int(r.x + r.w); ++x) n += luminance(img.pixelColor(x, y)) < 110;
  return n;
}

}  // namespace

// Each wall style chosen in turn: every row shows its own style's blocks whatever is chosen, the
// chosen row shows the mark in its button's place, the others a light button.
TEST(SettingsScreenshots, EachWallStyle) {
  for (const char* lang : {"ja", "en"}) {
    QColor samples[5];
    for (int style = 0; style < 5; ++style) {
      SCOPED_TRACE(std::string(lang) + " style " + std::to_string(style));
      TestApp t(lang);
      toScreen(t, "btnSetting");
      if (style != 0) {
        ASSERT_TRUE(t.tap("btnC" + std::to_string(style)));
      }
      const QImage img = shot(t, "settings-style-" + std::to_string(style) + "-" + lang);
      for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const ui::Rect sample = rectOf(t, "wallSample" + std::to_string(i) + "_1");
        const QColor c = meanColour(img, sample);
        if (style == 0) {
          samples[i] = c;
        } else {
          EXPECT_LT(colourDistance(c, samples[i]), 6);  // the same blocks in every shot
        }
        const ui::Rect choice = rectOf(t, (i == style ? "btnCT" : "btnC") + std::to_string(i));
        const QColor face = meanColour(img, {choice.x + 30, choice.y + 6, choice.w - 60, 10});
        if (i == style) {
          EXPECT_GT(face.blue(), face.red() + 40);  // the teal-to-indigo mark
        } else {
          EXPECT_GT(luminance(face), 225);  // a light button
        }
        EXPECT_GT(darkCount(img, rectOf(t, "colorMSG" + std::to_string(i))), 20);
      }
    }
    // Five styles that look apart.
    for (int i = 0; i < 5; ++i)
      for (int j = i + 1; j < 5; ++j)
        EXPECT_GT(colourDistance(samples[i], samples[j]), 60) << lang << " " << i << " " << j;
  }
}

// Scrolled to its end, the panel shows the notification controls above the home button and is
// cut off at its window: nothing of it is drawn over the heading or the home button.
TEST(SettingsScreenshots, ScrolledToTheNotificationControls) {
  for (int flag : {0, 1}) {
    SCOPED_TRACE(flag);
    TestApp t("ja");
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    t.user().PushNotifFlag = flag;  // as a stored record would have it
    ASSERT_TRUE(t.tap("btnSetting"));
    const QImage top = shot(t, "settings-top-notif" + std::to_string(flag));
    t.press({240, 600});
    t.drag({240, 590});
    t.drag({240, -1000});
    t.release({240, -1000});
    t.frames(120);
    const QImage img = shot(t, "settings-scrolled-notif" + std::to_string(flag));
    const ui::Rect window = rectOf(t, "listMaskMC");
    const ui::Rect button = rectOf(t, flag ? "btnPON" : "btnPOFF");
    ASSERT_GE(button.y, window.y);
    ASSERT_LE(button.y + button.h, window.y + window.h);
    const QColor face = meanColour(img, {button.x + 30, button.y + 8, button.w - 60, 10});
    if (flag) {
      EXPECT_GT(face.red(), face.blue() + 60);  // the warm primary face: on
    } else {
      EXPECT_GT(luminance(face), 225);  // a light face: off
    }
    // The heading band above the window is the same before and after the scroll.
    EXPECT_LT(
        colourDistance(meanColour(img, {0, 30, 480, 100}), meanColour(top, {0, 30, 480, 100})), 4);
    // The strip between the window's bottom and the home button is plain background.
    const ui::Rect home = rectOf(t, "btnHome");
    const int gapTop = int(window.y + window.h) + 1;
    EXPECT_LT(darkCount(img, {0, double(gapTop), 480, home.y - gapTop - 1}), 5);
  }
}

TEST(OtherScreenshots, LinksAndTitleButton) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    toScreen(t, "btnOther");
    const QImage img = shot(t, std::string("other-") + lang);
    for (const char* b : {"btnKiyaku", "btnOther", "btnHome"}) {
      const ui::Rect r = rectOf(t, b);
      // A light button with its label drawn inside.
      EXPECT_GT(luminance(meanColour(img, {r.x + 10, r.y + 4, 20, 8})), 215) << b;
      EXPECT_GT(darkCount(img, {r.x + 8, r.y + 8, r.w - 16, r.h - 16}), 40) << b;
    }
  }
}
