/*
 * Runs the app under a controlled clock and checks which scene is shown as time passes, buttons
 * are tapped, the back key is pressed or the app is deactivated. A fresh app greets the title with
 * the first-run notice, so cases that press title buttons close it first. Dialogs and the loading
 * indicator share one cover, coverScreenMC, which blocks the controls beneath, and several cases
 * check that it goes away with what it was shown for. The sceneNo checked along the way is 1 on
 * the title, 2 in a game and 0 on the screens the title buttons open.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/test_app.h"

using testing_support::TestApp;

TEST(SceneFlow, LogoShowsForThreeSecondsThenTitle) {
  TestApp t;
  t.start();
  EXPECT_EQ(t.scene(), "");
  EXPECT_TRUE(t.visible("logoMC"));
  // Stopping at 2999 ms and then adding one pins the change to exactly 3000 ms, neither earlier
  // nor later.
  t.advance(2999);
  EXPECT_EQ(t.scene(), "");
  t.advance(1);
  EXPECT_EQ(t.scene(), "title");
  EXPECT_EQ(t.flow().sceneNo, 1);
}

TEST(SceneFlow, TitleButtonsReachEveryScreenAndBackKeyReturns) {
  struct Case {
    const char* button;
    const char* scene;
  };
  const Case cases[] = {{"btnStart", "select"}, {"btnRanking", "ranking"},
                        {"btnHowto", "howto"},  {"btnFriend", "friend"},
                        {"btnNews", "news"},    {"btnSetting", "setting"},
                        {"btnOther", "other"}};
  TestApp t;
  t.startToTitle();
  // The first visit shows the first-run notice over the cover: nothing beneath reacts.
  ASSERT_TRUE(t.visible("menuBegin"));
  EXPECT_FALSE(t.tap("btnStart"));
  ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  // Every pass has to end back on the title, because the next button is looked up there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(t.tap(c.button));
    EXPECT_EQ(t.scene(), c.scene);
    EXPECT_EQ(t.flow().sceneNo, 0);
    t.back();
    EXPECT_EQ(t.scene(), "title");
    EXPECT_EQ(t.flow().sceneNo, 1);
  }
}

TEST(SceneFlow, BackKeyOnTitleDoesNothing) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  // The press returns true although the scene stays, so the result must not be read as "the scene
  // changed".
  EXPECT_TRUE(t.hardKey(app::HardKey::Back));
  EXPECT_EQ(t.scene(), "title");
  ASSERT_TRUE(t.tap("btnStart"));
  t.back();
  // The first press already led from select to the title; the second arrives there and must be
  // harmless.
  t.back();
  EXPECT_EQ(t.scene(), "title");
}

TEST(SceneFlow, BackKeyWithDialogOpenGoesToTitle) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  t.tap("btnOther");
  t.flow().showSystemError("boom");
  ASSERT_TRUE(t.visible("menuErrorSystem"));
  EXPECT_FALSE(t.tap("btnHome"));  // under the cover
  // One press both leaves the scene and removes the dialog; a dialog that outlived its scene would
  // be left lying over the title.
  t.back();
  EXPECT_EQ(t.scene(), "title");
  EXPECT_FALSE(t.visible("menuErrorSystem"));
}

TEST(SceneFlow, DeactivationOnTitleChangesNothing) {
  TestApp t;
  t.startToTitle();
  t.deactivate();
  t.activate();
  EXPECT_EQ(t.scene(), "title");
  EXPECT_TRUE(t.visible("menuBegin"));
}

TEST(SceneFlow, SystemErrorDialogClosesWithCover) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  t.flow().showSystemError("データベースエラー");
  EXPECT_TRUE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), "データベースエラー");
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  // If the cover stayed behind, the title would be visible but none of its buttons would react.
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.scene(), "title");
}

TEST(Loader, TimesOutAfterSixtyTicks) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  t.tap("btnRanking");
  t.flow().dispLoaderMC();
  EXPECT_TRUE(t.visible("loaderMC"));
  EXPECT_TRUE(t.visible("coverScreenMC"));
  // The limit is 60000 ms: after 59999 the indicator still stands, and one more millisecond takes
  // it and its cover away.
  t.advanceTimeOnly(59999);
  EXPECT_TRUE(t.visible("loaderMC"));
  t.advanceTimeOnly(1);
  EXPECT_FALSE(t.visible("loaderMC"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  // A late reply removing the indicator changes nothing.
  t.flow().deleteLoaderMC(0);
  EXPECT_FALSE(t.visible("coverScreenMC"));
}

TEST(Loader, KeepCoverLeavesCoverForTheErrorDialog) {
  TestApp t;
  t.startToTitle();
  t.tap("menuBegin/btnClose");
  t.tap("btnRanking");
  t.flow().dispLoaderMC();
  t.flow().dispLoaderMC();  // at most one indicator
  // With 1 the indicator goes but the cover stays, so nothing beneath can be pressed before the
  // error dialog opens.
  t.flow().deleteLoaderMC(1);
  EXPECT_EQ(t.find("loaderMC"), nullptr);
  EXPECT_TRUE(t.visible("coverScreenMC"));
  t.flow().showSystemError("error");
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  // A second timer started by the repeated dispLoaderMC() would still be pending here.
  EXPECT_EQ(t.scheduler.pendingTimers(), 0u);
}

TEST(Language, OnlyJaGivesJapanese) {
  // The element type is deduced from the first entry alone, so that one must keep its explicit
  // std::pair.
  for (auto [lang, label] :
       {std::pair{"ja", "スタート"}, {"en", "Start"}, {"fr", "Start"}, {"ar", "Start"}}) {
    TestApp t(lang);
    t.startToTitle();
    EXPECT_EQ(t.text("btnStart"), label) << lang;
  }
}

TEST(SceneFlow, BackKeyOnTheLogoShowsTheTitleAndTheTimerDoesNotSkipAhead) {
  TestApp t;
  t.start();
  t.advance(1000);
  t.back();
  EXPECT_EQ(t.scene(), "title");
  // The clock runs to 6000 ms, past the 3000 ms at which the logo would have ended. A timer left
  // running would step on to the scene after the title.
  t.advance(5000);
  EXPECT_EQ(t.scene(), "title");
}

TEST(SceneFlow, DeactivationDuringAGameOpensItsPauseMenu) {
  TestApp t;
  t.startToTitle();
  t.user().dispHelpFlag = 1;
  t.flow().gotoScene(app::SceneId::Count);
  t.advance(3000);
  ASSERT_EQ(t.scene(), "game");
  EXPECT_EQ(t.flow().sceneNo, 2);
  t.deactivate();
  EXPECT_TRUE(t.visible("menuMC"));
  EXPECT_TRUE(t.play().paused());
  ASSERT_TRUE(t.tap("menuMC/btnGameEnd"));
  EXPECT_EQ(t.flow().sceneNo, 0);
  // The game is over by now, so a further deactivation must leave select in place.
  t.deactivate();
  EXPECT_EQ(t.scene(), "select");
}

// The registry's rows against the scenes built from them: each row's id is its place (the
// scene the logo timer reaches next), its label finds it again, and its list column says whether
// entering it sets up the flick list.
TEST(SceneRegistry, RowsMatchTheScenesBuiltFromThem) {
  TestApp t;
  t.startToTitle();
  std::set<std::string> labels;
  for (int i = 0; i < app::kSceneCount; ++i) {
    const app::SceneInfo& row = app::kScenes[i];
    SCOPED_TRACE(row.label);
    EXPECT_EQ(static_cast<int>(row.id), i);
    EXPECT_TRUE(labels.insert(row.label).second) << "two rows with one label";
    app::SceneId found{};
    if (row.id == app::SceneId::Logo) {
      // The logo cannot be reached by label, so its row ends here, before the checks that enter
      // the scene.
      EXPECT_FALSE(app::SceneFlow::fromLabel(row.label, found));
      continue;
    }
    ASSERT_TRUE(app::SceneFlow::fromLabel(row.label, found));
    EXPECT_EQ(found, row.id);
    t.flow().gotoScene(row.id);
    EXPECT_EQ(t.flow().current, row.id);
    // The scenes are entered one after another in the same app, so a row without a list also fails
    // if the previous scene's list was left behind.
    EXPECT_EQ(t.flick().listBaseMC() != nullptr, row.list);
  }
}
