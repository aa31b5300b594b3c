#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "app/layout.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

void toTitle(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}

std::string savedName(TestApp& t) {
  storage::UserRecordStore store(t.paths.priv, "UserInfo");
  auto saved = store.load();
  return saved ? std::get<std::string>((*saved)[storage::save_pos::userName]) : "";
}

}  // namespace

// A reply to a request of the title, shaped as the service completions are: its account part
// and saved record always apply, its screen part only while the title is still shown.
TEST(SceneScope, ACompletionAfterLeavingChangesStateAndNoControl) {
  for (bool leaveFirst : {false, true}) {
    SCOPED_TRACE(leaveFirst);
    TestApp t;
    toTitle(t);
    int screenParts = 0;
    auto onComplete = t.flow().scope().guard(
        [&](const std::string& name) {
          t.user().userName = name;
          t.record().saveData();
        },
        [&](const std::string& name) {
          ++screenParts;
          t.find("btnStart")->text = name;
        });
    if (leaveFirst) {
      ASSERT_TRUE(t.tap("btnOther"));
    }
    const std::string otherHeading = t.text("headingMC");
    onComplete("かえで");
    EXPECT_EQ(t.user().userName, "かえで");
    EXPECT_EQ(savedName(t), "かえで");
    EXPECT_EQ(screenParts, leaveFirst ? 0 : 1);
    if (leaveFirst) {
      EXPECT_EQ(t.scene(), "other");
      EXPECT_EQ(t.text("headingMC"), otherHeading);
      // Coming back is a new showing: the old completion still touches nothing.
      t.back();
      ASSERT_EQ(t.scene(), "title");
      onComplete("もみじ");
      EXPECT_EQ(screenParts, 0);
      EXPECT_EQ(t.text("btnStart"), "スタート");
    } else {
      EXPECT_EQ(t.text("btnStart"), "かえで");
    }
  }
}

TEST(SceneScope, TimersAndFrameCallbacksOfALeftSceneNeverRun) {
  TestApp t;
  toTitle(t);
  t.waitForPresses();  // the tap below leaves at once
  int fired = 0, frames = 0;
  auto oneShot = t.flow().scope().after(500, [&] { ++fired; });
  auto repeating = t.flow().scope().every(100, 0, [&](int) { ++fired; });
  t.flow().scope().onFrame([&] { ++frames; });
  const auto timers = t.scheduler.pendingTimers();
  const auto callbacks = t.scheduler.frameCallbacks();
  ASSERT_TRUE(t.tap("btnHowto"));
  EXPECT_EQ(t.scheduler.pendingTimers(), timers - 2);
  EXPECT_EQ(t.scheduler.frameCallbacks(), callbacks - 1);
  t.advance(2000);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(oneShot.active());
  // A scene that is not shown starts nothing.
  auto late = t.flow().scene(app::SceneId::Title).scope().after(10, [&] { ++fired; });
  t.advance(100);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(late.active());
}

TEST(SceneScope, LeavingTheCountdownDropsItsTimerAndItsDialogs) {
  TestApp t;
  toTitle(t);
  t.user().dispHelpFlag = 1;
  t.flow().gotoScene(app::SceneId::Count);
  ASSERT_TRUE(t.play().countDownRunning());
  t.back();
  ASSERT_TRUE(t.visible("menuMC"));
  ASSERT_NE(t.play().menuMC.mc, nullptr);
  t.flow().gotoScene(app::SceneId::Title);
  EXPECT_EQ(t.play().menuMC.mc, nullptr);
  EXPECT_EQ(t.play().helpWindow.mc, nullptr);
  t.advance(5000);
  EXPECT_EQ(t.scene(), "title");
}

TEST(Dialog, TheFirstPressDisarmsEveryButton) {
  TestApp t;
  toTitle(t);
  // The review prompt is due from the stored date on.
  t.user().nextMsgDate = "2026-12-01";
  t.flow().gotoScene(app::SceneId::Title);
  ASSERT_TRUE(t.visible("reviewMenu"));
  ui::Control* later = t.find("reviewMenu/btnLater");
  ui::Control* close = t.find("reviewMenu/btnClose");
  ASSERT_TRUE(t.tap("reviewMenu/btnReview"));
  EXPECT_FALSE(t.visible("reviewMenu"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_FALSE(later->onTap);
  EXPECT_FALSE(close->onTap);
  EXPECT_EQ(t.browser.opened.size(), 1u);
}

TEST(Lookup, AMissingControlNameFailsTheTest) {
  TestApp t;
  toTitle(t);
  ui::Control& root = t.stage().scene();
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(root.get("btnStrat"), nullptr),
                          "no control named \"btnStrat\"");
  // Arming a button that is not there is the same error, not a silently dead button.
  EXPECT_NONFATAL_FAILURE(app::arm(
                              root, "btnNoSuch", [] {}, [](ui::Control&) {}),
                          "btnNoSuch");
}

#ifndef NDEBUG
TEST(Lookup, ANameThatRepeatsIsLookedUpInItsOwnSubtree) {
  TestApp t;
  toTitle(t);
  ui::Control& root = t.stage().scene();
  // Three notices of the title each have a btnClose.
  EXPECT_NONFATAL_FAILURE(root.get("btnClose"), "repeats");
  ui::Control* review = root.get("reviewMenu");
  ASSERT_NE(review, nullptr);
  ui::Control* close = review->get("btnClose");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->parent(), review);
}
#endif
