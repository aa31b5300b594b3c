// A tap belongs to the screen it began on: the second tap of a double tap, or a tap just as a
// dialog opens, presses nothing of what the first one (or the reply) brought up.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_app.h"
#include "ui/frame_tick.h"

using testing_support::TestApp;

namespace {

constexpr int kRawTouch = 41;

ui::Point centreOf(const ui::Control& c) {
  const ui::Rect r = c.stageRect();
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// A press and release at `p` straight to the stage, with no waiting.
void rawTap(TestApp& t, ui::Point p) {
  t.stage().touchBegin(kRawTouch, p);
  t.stage().touchEnd(kRawTouch, p);
}

// Everything a tap may do: change the screen, play a sound, send, open a page.
struct Effects {
  std::string scene;
  std::uint64_t drawn = 0;
  std::size_t sounds = 0, sent = 0, opened = 0;
  bool operator==(const Effects&) const = default;
};

Effects effects(TestApp& t) {
  return {t.scene(), ui::drawDigest(t.stage()), t.sound.calls.size(), t.http.sentUrls.size(),
          t.browser.opened.size()};
}

void toTitle(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) {
    ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  }
}

void toResult(TestApp& t) {
  toTitle(t);
  t.user().dispHelpFlag = 1;
  t.play().startPlay(0);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
  ASSERT_GT(testing_support::solveMaze(t), 0);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "result");
}

void toSearchNotFound(TestApp& t) {
  toTitle(t);
  t.user().userID = "100001";
  t.user().secretID = "SECRET1";
  t.flow().gotoScene(app::SceneId::FriendSearch);
  t.find("friendIDMC")->text = "123456789";
  ASSERT_TRUE(t.tap("btnSearch"));
  ASSERT_TRUE(t.reply("friend/getname/", TestApp::envelope("false", "", "no such user")));
  ASSERT_TRUE(t.visible("notFoundMC"));
}

}  // namespace

TEST(PressGuard, ADoubleTapOnStartDoesNotStartALevel) {
  for (int gapMs : {80, 200}) {
    SCOPED_TRACE(gapMs);
    TestApp t("en");
    ASSERT_NO_FATAL_FAILURE(toTitle(t));
    const ui::Point start = centreOf(*t.find("btnStart"));
    ASSERT_TRUE(t.tap("btnStart"));
    ASSERT_EQ(t.scene(), "select");
    ASSERT_EQ(t.stage().hitTest(start), t.find("btn1")) << "Normal lies under Start";
    t.advance(gapMs);
    rawTap(t, start);
    EXPECT_EQ(t.scene(), "select");
    EXPECT_FALSE(t.stage().tapPending(kRawTouch));

    // A player who has seen the levels picks one at once.
    t.advance(ui::Stage::kPressGuardMs - gapMs);
    rawTap(t, start);
    EXPECT_EQ(t.scene(), "count");
    EXPECT_EQ(t.play().gameLevel(), 1);
  }
}

// Each first tap brings up a screen or a dialog with a button under the same spot.
TEST(PressGuard, TheSecondTapOfADoubleTapPressesNothingOfWhatTheFirstBroughtUp) {
  struct Case {
    const char* what;
    std::function<void(TestApp&)> to;
    const char* first;  // tapped deliberately; empty: the screen changed by itself just now
  } cases[] = {
      {"levels, Title to the title", [](TestApp& t) { toTitle(t), t.tap("btnStart"); }, "btnHome"},
      {"title, Friends to the friend menu", toTitle, "btnFriend"},
      {"result, Levels to the level select", toResult, "btnSelect"},
      {"result, Play again to the help window",
       [](TestApp& t) {
         t.user().userID = "100001";
         t.user().secretID = "SECRET1";
         toResult(t);
         t.user().dispHelpFlag = 0;
       },
       "btnRetry"},
      {"not found, Close over Search", toSearchNotFound, "notFoundMC/btnReturn"},
      {"a reply opens the dialog under the finger", toSearchNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t("ja");
    ASSERT_NO_FATAL_FAILURE(c.to(t));
    ui::Point at;
    const ui::Control* before = nullptr;
    if (*c.first) {
      before = t.find(c.first);
      ASSERT_NE(before, nullptr);
      at = centreOf(*before);
      ASSERT_TRUE(t.tap(c.first));
    } else {
      at = centreOf(*t.find("notFoundMC/btnReturn"));
    }
    const ui::Control* under = t.stage().hitTest(at);
    ASSERT_NE(under, nullptr);
    ASSERT_NE(under, before);
    ASSERT_TRUE(under->onTap) << "a button of what came up lies under the first tap";
    t.advance(80);
    const Effects was = effects(t);
    rawTap(t, at);
    EXPECT_EQ(effects(t), was);

    t.advance(ui::Stage::kPressGuardMs);
    rawTap(t, at);
    EXPECT_NE(effects(t), was) << "a deliberate tap after the guard acts";
  }
}

// A touch that went down on the old screen taps nothing of the new one, however late it ends.
TEST(PressGuard, APressFromBeforeTheSceneChangeTapsNothingOfTheNewScene) {
  TestApp t("ja");
  ASSERT_NO_FATAL_FAILURE(toTitle(t));
  const ui::Point friends = centreOf(*t.find("btnFriend"));
  t.stage().touchBegin(kRawTouch, friends);
  ASSERT_TRUE(t.tap("btnStart"));
  ASSERT_EQ(t.scene(), "select");
  ASSERT_NE(t.stage().hitTest(friends), nullptr);
  t.advance(1000);
  const Effects was = effects(t);
  t.stage().touchEnd(kRawTouch, friends);
  EXPECT_EQ(effects(t), was);
}

// Labels and badges coming and going are no new screen: the title's news count arriving does not
// hold back a tap on Start.
TEST(PressGuard, ABadgeAppearingKeepsThePressesOfTheScreen) {
  TestApp t("ja");
  ASSERT_NO_FATAL_FAILURE(toTitle(t));
  t.waitForPresses();
  ASSERT_TRUE(t.tap("btnNews"));
  t.back();
  ASSERT_EQ(t.scene(), "title");
  t.waitForPresses();
  ASSERT_TRUE(t.reply("badge/ios/", TestApp::envelope("true", "", "", "<badge>3</badge>")));
  ASSERT_TRUE(t.visible("btnNews/badgeMC"));
  EXPECT_FALSE(t.stage().guarding());
  rawTap(t, centreOf(*t.find("btnStart")));
  EXPECT_EQ(t.scene(), "select");
}
