// The settings and other screens driven by taps: what is shown, what applies at once, what is
// saved on leaving and what the notification switch asks of the service.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screens/info/title.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

// The title on a processed day with no notice, then the settings screen by its button.
void toSettings(TestApp& t, const std::function<void(TestApp&)>& stored = {}) {
  t.clock.setLocal({2026, 12, 23, 9, 0, 0});
  t.start();
  if (stored) stored(t);
  t.user().nextMsgDate = "2099-01-01";
  t.user().lastStartedDate = t.scene<screens::Title>().todayString();
  t.record().saveData();
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
  ASSERT_TRUE(t.tap("btnSetting"));
  ASSERT_EQ(t.scene(), "setting");
}

std::optional<std::vector<storage::SavedValue>> saved(TestApp& t) {
  return storage::UserRecordStore(t.paths.priv, "UserInfo").load();
}

int tapsPlayed(TestApp& t) {
  int n = 0;
  for (const auto& c : t.sound.calls)
    n += c.what == "play" && c.asset.find("Tap") != std::string::npos;
  return n;
}

// Drags the panel up by `dy` and lets it come to rest.
void scrollUp(TestApp& t, double dy) {
  t.press({240, 600});
  t.drag({240, 590});
  t.drag({240, 600 - dy});
  t.release({240, 600 - dy});
  t.frames(120);
}

std::vector<std::string> shownOf(TestApp& t, const std::vector<std::string>& names) {
  std::vector<std::string> shown;
  for (const std::string& n : names)
    if (t.visible(n)) shown.push_back(n);
  return shown;
}

const std::vector<std::string> kSoundControls = {"btnS1", "btnST1", "btnS0", "btnST0"};
const std::vector<std::string> kStyleControls = {"btnC0",  "btnCT0", "btnC1",  "btnCT1", "btnC2",
                                                 "btnCT2", "btnC3",  "btnCT3", "btnC4",  "btnCT4"};

}  // namespace

// Each sound tap clicks with the setting as it was before it, then the current choice shows as a
// mark and the other as a button; the flag applies at once.
TEST(SettingsScreen, SoundSwitchClicksWithTheOldSettingAndShowsTheChoice) {
  struct Step {
    const char* tap;
    bool flagAfter;
    int clicks;  // taps heard for this step
    std::vector<std::string> shown;
  };
  const Step steps[] = {
      {"btnS0", false, 1, {"btnS1", "btnST0"}},
      {"btnS1", true, 0, {"btnST1", "btnS0"}},
      {"btnS0", false, 1, {"btnS1", "btnST0"}},
  };
  TestApp t;
  toSettings(t);
  ASSERT_TRUE(t.user().soundFlag);
  EXPECT_EQ(shownOf(t, kSoundControls), (std::vector<std::string>{"btnST1", "btnS0"}));
  // The current choice cannot be tapped: its button is hidden.
  EXPECT_FALSE(t.tap("btnS1"));
  for (const Step& s : steps) {
    SCOPED_TRACE(s.tap);
    const int before = tapsPlayed(t);
    ASSERT_TRUE(t.tap(s.tap));
    EXPECT_EQ(t.user().soundFlag, s.flagAfter);
    EXPECT_EQ(tapsPlayed(t) - before, s.clicks);
    EXPECT_EQ(shownOf(t, kSoundControls), s.shown);
  }
}

// Choosing a wall style shows its mark in place of its button; the next maze's walls show that
// style (state style + 1).
TEST(SettingsScreen, WallStyleMarksAndTheNextMaze) {
  for (int style : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(style);
    TestApp t;
    toSettings(t);
    // A fresh record starts on style 0; pick another first so that every style is a tap away.
    if (style == 0) {
      ASSERT_TRUE(t.tap("btnC2"));
    }
    const std::string btn = "btnC" + std::to_string(style);
    ASSERT_TRUE(t.tap(btn));
    EXPECT_EQ(t.user().monBaseType, style);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
      expected.push_back((i == style ? "btnCT" : "btnC") + std::to_string(i));
    EXPECT_EQ(shownOf(t, kStyleControls), expected);
    // Each row shows its style as the board will: the sample blocks carry that wall state.
    for (int i = 0; i < 5; ++i) {
      const ui::Control* sample = t.find("wallSample" + std::to_string(i) + "_0");
      ASSERT_NE(sample, nullptr);
      EXPECT_EQ(sample->art.rfind("wallMC", 0), 0u);
      EXPECT_EQ(sample->state, i + 1);
    }

    ASSERT_TRUE(t.tap("btnHome"));
    ASSERT_EQ(t.scene(), "title");
    t.user().dispHelpFlag = 1;
    t.play().startPlay(1);
    t.advance(3000);
    ASSERT_EQ(t.scene(), "game");
    int walls = 0;
    for (std::size_t r = 0; r < t.board().mazeArray.size(); ++r) {
      for (std::size_t c = 0; c < t.board().mazeArray[r].size(); ++c) {
        const ui::Control* b = t.board().findBlock(int(r), int(c));
        ASSERT_NE(b, nullptr);
        if (b->art.rfind("wallMC", 0) != 0) continue;
        ++walls;
        EXPECT_EQ(b->state, style + 1);
      }
    }
    EXPECT_GT(walls, 0);
  }
}

// The home button saves sound and wall style, and a new start reads them back; the back key
// leaves without saving, so only a later save by something else keeps the change.
TEST(SettingsScreen, HomeSavesAndTheBackKeyDoesNot) {
  struct Case {
    const char* what;
    bool byHome;
    bool laterSave;  // another part of the game saves the record before the app ends
    bool kept;
  };
  const Case cases[] = {
      {"home button", true, false, true},
      {"back key", false, false, false},
      {"back key, then another save", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp first;
    toSettings(first);
    ASSERT_TRUE(first.tap("btnS0"));
    ASSERT_TRUE(first.tap("btnC3"));
    if (c.byHome) {
      ASSERT_TRUE(first.tap("btnHome"));
    } else {
      first.back();
    }
    EXPECT_EQ(first.scene(), "title");
    if (c.laterSave) first.record().saveData();
    auto rec = saved(first);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(std::get<int>((*rec)[storage::save_pos::monBaseType]), c.kept ? 3 : 0);
    EXPECT_EQ(std::get<bool>((*rec)[storage::save_pos::soundFlag]), !c.kept);

    TestApp second;
    second.paths.priv = first.paths.priv;
    toSettings(second);
    EXPECT_EQ(second.user().monBaseType, c.kept ? 3 : 0);
    EXPECT_EQ(second.user().soundFlag, !c.kept);
    EXPECT_EQ(second.visible("btnCT3"), c.kept);
    EXPECT_EQ(second.visible("btnST0"), c.kept);
  }
}

// The panel is taller than its window: it starts at 141 and scrolls no further than bringing its
// bottom to the window's bottom, which is where the notification controls can be reached.
TEST(SettingsScreen, PanelScrollsWithinItsBounds) {
  TestApp t;
  toSettings(t);
  const app::FlickList& f = t.flick();
  EXPECT_EQ(f.defaultY, 141);
  EXPECT_EQ(f.contentY(), 141);
  const ui::Control* base = t.find("listBaseMC");
  const ui::Control* mask = t.find("listMaskMC");
  ASSERT_TRUE(base && mask);
  EXPECT_EQ(f.listMaxHeight, int(base->rect.h - mask->rect.h - 141));
  EXPECT_GT(f.listMaxHeight, 0);
  // Below the window at first: a tap there reaches nothing.
  EXPECT_FALSE(t.tap("btnPOFF"));
  scrollUp(t, 2000);
  EXPECT_EQ(f.contentY(), -f.listMaxHeight);
  const ui::Rect panel = base->stageRect();
  const ui::Rect window = mask->stageRect();
  EXPECT_DOUBLE_EQ(panel.y + panel.h, window.y + window.h);
  EXPECT_TRUE(t.visible("btnPOFF"));
  const ui::Rect poff = t.find("btnPOFF")->stageRect();
  EXPECT_LE(poff.y + poff.h, window.y + window.h);
  // A press and a drag back down stops at the start again.
  t.press({240, 300});
  t.drag({240, 310});
  t.drag({240, 1500});
  t.release({240, 1500});
  t.frames(120);
  EXPECT_EQ(f.contentY(), 141);
  // Leaving ends the scrolling: no frame callback lives on.
  t.back();
  t.frames(5);
  EXPECT_FALSE(f.easing());
  EXPECT_FALSE(f.pressed());
}

// A notification tap asks the service for the opposite of the stored permission; the controls
// follow only what it confirms, and a refusal or no connection keeps them as they were behind the
// error dialog.
TEST(SettingsScreen, NotificationTapSendsTheChangeAndRedrawsFromTheReply) {
  struct Case {
    const char* what;
    int flagBefore;
    std::string body;  // "" with fail
    bool fail;
    int flagAfter;
    const char* dialog;  // system error text, or nullptr
  };
  const std::string perm1 = TestApp::envelope("true", "", "", "<permission>1</permission>");
  const std::string perm0 = TestApp::envelope("true", "", "", "<permission>0</permission>");
  const Case cases[] = {
      {"off to on", 0, perm1, false, 1, nullptr},
      {"on to off", 1, perm0, false, 0, nullptr},
      {"service keeps it off", 0, perm0, false, 0, nullptr},
      {"refused", 0, TestApp::envelope("false", "", "IDが違います"), false, 0, "IDが違います"},
      {"no connection", 1, "", true, 1, "通信エラーが発生しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    toSettings(t, [&](TestApp& a) {
      a.user().secretID = "S3CR3T";
      a.user().PushNotifFlag = c.flagBefore;
    });
    const char* shownBefore = c.flagBefore == 1 ? "btnPON" : "btnPOFF";
    EXPECT_EQ(shownOf(t, {"btnPON", "btnPOFF"}), std::vector<std::string>{shownBefore});
    scrollUp(t, 2000);
    const int clicks = tapsPlayed(t);
    ASSERT_TRUE(t.tap(shownBefore));
    EXPECT_EQ(tapsPlayed(t) - clicks, 1);
    const std::vector<std::pair<std::string, std::string>> form = {
        {"secret_id", "S3CR3T"},
        {"game_name", "maze"},
        {"device_token", ""},
        {"permission", c.flagBefore == 0 ? "1" : "0"}};
    EXPECT_EQ(t.sentForm("notification/ios/change/"), form);
    // Until the reply the controls keep the stored state.
    EXPECT_EQ(shownOf(t, {"btnPON", "btnPOFF"}), std::vector<std::string>{shownBefore});
    ASSERT_TRUE(c.fail ? t.failRequest("notification/ios/change/")
                       : t.reply("notification/ios/change/", c.body));
    EXPECT_EQ(t.user().PushNotifFlag, c.flagAfter);
    const std::string shownAfter = c.flagAfter == 1 ? "btnPON" : "btnPOFF";
    EXPECT_EQ(shownOf(t, {"btnPON", "btnPOFF"}), std::vector<std::string>{shownAfter});
    EXPECT_EQ(t.visible("menuErrorSystem"), c.dialog != nullptr);
    if (c.dialog) {
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), c.dialog);
    }
    EXPECT_EQ(t.scene(), "setting");
  }
}

// A confirmation that arrives after the screen was left is stored, and the next visit shows it.
TEST(SettingsScreen, LateNotificationReplyIsStoredAndShownNextTime) {
  TestApp t;
  toSettings(t);
  scrollUp(t, 2000);
  ASSERT_TRUE(t.tap("btnPOFF"));
  t.back();
  ASSERT_EQ(t.scene(), "title");
  ASSERT_TRUE(t.reply("notification/ios/change/",
                      TestApp::envelope("true", "", "", "<permission>1</permission>")));
  EXPECT_EQ(t.user().PushNotifFlag, 1);
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  ASSERT_TRUE(t.tap("btnSetting"));
  EXPECT_TRUE(t.visible("btnPON"));
  EXPECT_FALSE(t.visible("btnPOFF"));
}

// The two links open their configured pages in the browser each time they are tapped, with a
// click, and the game stays on the screen; its title button and the back key lead to the title.
TEST(OtherScreen, LinksOpenTheConfiguredPagesAndTheScreenStays) {
  app::DeploymentSettings s;
  s.kiyakuURL = "http://127.0.0.1:9/terms.html";
  s.appURL = "http://127.0.0.1:9/apps.html";
  TestApp t("en", s);
  t.startToTitle();
  ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  struct Step {
    const char* tap;
    std::vector<std::string> opened;  // all pages opened so far
  };
  const Step steps[] = {
      {"btnKiyaku", {s.kiyakuURL}},
      {"btnKiyaku", {s.kiyakuURL, s.kiyakuURL}},
      {"btnOther", {s.kiyakuURL, s.kiyakuURL, s.appURL}},
  };
  for (const char* leave : {"btnHome", "back"}) {
    SCOPED_TRACE(leave);
    t.browser.opened.clear();
    ASSERT_TRUE(t.tap("btnOther"));  // the title's button to this screen
    ASSERT_EQ(t.scene(), "other");
    for (const Step& step : steps) {
      SCOPED_TRACE(step.tap);
      const int clicks = tapsPlayed(t);
      ASSERT_TRUE(t.tap(step.tap));
      EXPECT_EQ(tapsPlayed(t) - clicks, 1);
      EXPECT_EQ(t.browser.opened, step.opened);
      EXPECT_EQ(t.scene(), "other");
    }
    if (std::string(leave) == "back") {
      t.back();
    } else {
      ASSERT_TRUE(t.tap("btnHome"));
    }
    EXPECT_EQ(t.scene(), "title");
    EXPECT_EQ(t.browser.opened.size(), 3u);
  }
}

// The maker's other-apps page has one name on the title and on this screen, in each language.
TEST(OtherScreen, TheOtherAppsPageHasTheTitlesName) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    t.startToTitle();
    if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
    const std::string onTitle = t.text("btnRecomend");
    EXPECT_FALSE(onTitle.empty());
    ASSERT_TRUE(t.tap("btnOther"));
    ASSERT_EQ(t.scene(), "other");
    EXPECT_EQ(t.text("btnOther"), onTitle);
  }
}
