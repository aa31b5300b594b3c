/*
 * Plays through the result, select and how-to screens and checks the saved record and the daily
 * play allowance behind them. Cases set fields of user() directly and then enter a scene, since
 * the screens read that state when they are opened. The record cases open a second store on the
 * app's own directory to compare what is on disk with what is in memory. The allowance cases move
 * the clock from day to day and re-enter the title, where a new day is noticed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/result.h"
#include "rules/levels.h"
#include "screens/friends/friend_list.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {
// The notice shows on a first visit only, so its absence is accepted without failing.
void closeNotice(TestApp& t) {
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
}
}  // namespace

TEST(ResultScreen, MarksAtTheThresholdsOfLevelZero) {
  struct Case {
    std::int64_t ms;
    int mark;
    const char* text;
  } cases[] = {{29999, 3, "00'29\"99"}, {59999, 2, "00'59\"99"}, {60000, 1, "01'00\"00"}};
  // Both upper marks end just below a round time: 59999 ms still earns 2, while 60000 earns 1. The
  // text cuts hundredths off instead of rounding, so 59999 reads 00'59"99; rounding would show
  // 01'00"00.
  for (const Case& c : cases) {
    TestApp t;
    t.startToTitle();
    t.scene<game::Result>().open(0, c.ms);
    EXPECT_EQ(t.find("totalMark")->state, c.mark) << c.ms;
    EXPECT_EQ(t.text("resultMCT"), c.text);
  }
}

TEST(ResultScreen, ButtonsByAccount) {
  TestApp t;
  t.startToTitle();
  t.scene<game::Result>().open(0, 42000);
  EXPECT_TRUE(t.visible("btnJoinRank"));
  EXPECT_FALSE(t.visible("btnRetry"));
  ASSERT_TRUE(t.tap("btnJoinRank"));
  ASSERT_TRUE(t.tap("menuEntry/btnClose"));
  EXPECT_FALSE(t.visible("coverScreenMC"));

  // The account must be set before open(), which is when the choice between joining the ranking
  // and retrying is made.
  t.user().userID = "12345";
  t.scene<game::Result>().open(2, 42000);
  EXPECT_FALSE(t.visible("btnJoinRank"));
  ASSERT_TRUE(t.tap("btnRetry"));
  EXPECT_EQ(t.scene(), "count");
  // Retry carries on with the level given to open(), here 2, not with level 0 of the earlier
  // result.
  EXPECT_EQ(t.play().gameLevel(), 2);
  t.flow().gotoScene(app::SceneId::Result);
  for (auto [btn, scene] :
       {std::pair{"btnSelect", "select"}, {"btnHome", "title"}, {"btnRanking", "ranking"}}) {
    // Each button leaves the result screen, so it is entered anew for every pass.
    t.flow().gotoScene(app::SceneId::Result);
    ASSERT_TRUE(t.tap(btn));
    EXPECT_EQ(t.scene(), scene);
  }
}

TEST(SelectScreen, FourthLevelRuleAndLockDialog) {
  struct Case {
    int lockLevel, maxPlayCount;
    bool open;
  } cases[] = {{0, 9, false}, {0, 10, true}, {1, 5, true}};
  // Either condition alone opens the fourth level: ten lamps with lockLevel 0, or lockLevel 1 with
  // only five lamps. Nine lamps with lockLevel 0 keep it shut.
  for (const Case& c : cases) {
    TestApp t;
    t.startToTitle();
    t.user().lockLevel = c.lockLevel;
    t.user().maxPlayCount = t.user().playCount = c.maxPlayCount;
    t.flow().gotoScene(app::SceneId::Select);
    EXPECT_EQ(t.visible("btn3"), c.open);
    EXPECT_EQ(t.visible("btnLock"), !c.open);
    // The state is one above the lamp count, so 9 lamps give state 10.
    EXPECT_EQ(t.find("playCountMC")->state, c.maxPlayCount + 1);
    EXPECT_EQ(t.visible("ex10"), c.maxPlayCount >= 10);
  }
  for (auto [userID, target] : {std::pair{"", "friend"}, {"777", "friendSearch"}}) {
    TestApp t;
    t.startToTitle();
    t.user().userID = userID;
    t.flow().gotoScene(app::SceneId::Select);
    // Counted just before the tap, because starting the app and entering the scene may have made
    // sound calls already.
    const auto calls = t.sound.calls.size();
    ASSERT_TRUE(t.tap("btnLock"));
    EXPECT_EQ(t.sound.calls.size(), calls);  // no sound
    EXPECT_TRUE(t.visible("menuLock"));
    EXPECT_FALSE(t.tap("btn0"));
    // The same button leads to different scenes depending on userID; with 777 it opens the friend
    // search.
    ASSERT_TRUE(t.tap("menuLock/btnFriend"));
    EXPECT_EQ(t.scene(), target);
  }
}

TEST(HowtoScreen, PagesAndTheirButtons) {
  TestApp t;
  t.startToTitle();
  closeNotice(t);
  ASSERT_TRUE(t.tap("btnHowto"));
  EXPECT_EQ(t.find("howtoMC")->state, 1);
  EXPECT_FALSE(t.visible("btnPrev"));
  EXPECT_TRUE(t.visible("btnNext"));
  // Starting from page 1, six taps reach page 7, the last, where btnNext disappears.
  for (int page = 2; page <= 7; ++page) {
    ASSERT_TRUE(t.tap("btnNext"));
    EXPECT_EQ(t.find("howtoMC")->state, page);
    EXPECT_TRUE(t.visible("btnPrev"));
    EXPECT_EQ(t.visible("btnNext"), page < 7);
  }
  ASSERT_TRUE(t.tap("btnPrev"));
  EXPECT_EQ(t.find("howtoMC")->state, 6);
  ASSERT_TRUE(t.tap("btnHome"));
  ASSERT_TRUE(t.tap("btnHowto"));
  // Home was pressed on page 6, yet the screen opens at page 1 again: the page is not remembered
  // between visits.
  EXPECT_EQ(t.find("howtoMC")->state, 1);
}

TEST(SavedRecord, FirstRunWritesDefaultsAndSettingsSurviveARestart) {
  TestApp first;
  first.startToTitle();
  storage::UserRecordStore store(first.paths.priv, "UserInfo");
  auto saved = store.load();
  ASSERT_TRUE(saved.has_value());
  // Fields are found by position through save_pos, so adding or removing one changes this count
  // and the layout of stored records.
  ASSERT_EQ(saved->size(), 15u);
  // The title's first visit has already stored the day start and the review date.
  EXPECT_EQ(std::get<std::string>((*saved)[storage::save_pos::lastStartedDate]), "2026-12-23");
  EXPECT_EQ(std::get<std::string>((*saved)[storage::save_pos::nextMsgDate]), "2027-02-01");
  EXPECT_EQ(std::get<std::string>((*saved)[storage::save_pos::checkNewsDay]),
            "1970-01-01 00:00;00");
  first.user().monBaseType = 3;
  first.user().soundFlag = false;
  first.record().saveData();

  TestApp second;
  // The directory has to be swapped before the start, which is when the record is read.
  second.paths.priv = first.paths.priv;
  second.startToTitle();
  EXPECT_EQ(second.user().monBaseType, 3);
  EXPECT_FALSE(second.user().soundFlag);
  EXPECT_FALSE(second.visible("menuBegin"));  // not the first visit any more
}

TEST(SavedRecord, FailedWriteShowsSaveErrorAndKeepsMemory) {
  for (auto [lang, msg] : {std::pair{"ja", "データが保存できませんでした"}, {"en", "Save error"}}) {
    TestApp t(lang);
    t.startToTitle();
    closeNotice(t);
    // Returning false from the hook makes the save fail before the new file replaces the old one.
    // The stored monBaseType therefore stays 0 while memory keeps 4.
    t.record().setBeforeRenameHook([] { return false; });
    t.user().monBaseType = 4;
    t.record().saveData();
    EXPECT_TRUE(t.visible("menuErrorSystem"));
    EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), msg);
    EXPECT_EQ(t.user().monBaseType, 4);
    EXPECT_EQ(t.scene(), "title");
    storage::UserRecordStore store(t.paths.priv, "UserInfo");
    EXPECT_EQ(std::get<int>((*store.load())[storage::save_pos::monBaseType]), 0);
  }
}

TEST(SavedRecord, CorruptRecordIsKeptAsideAndStartIsAFirstRun) {
  TestApp t;
  // The app has not started yet, so the directory must be made here before the broken file can be
  // put in it.
  std::filesystem::create_directories(t.paths.priv);
  {
    std::ofstream f(t.paths.priv / "UserInfo.rec");
    f << "garbage that is no record";
  }
  t.startToTitle();
  EXPECT_TRUE(t.visible("menuBegin"));
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(t.paths.priv)) {
    // The comparison adds 1 for every file name containing "corrupt", so exactly one copy must
    // have been set aside.
    kept += e.path().filename().string().find("corrupt") != std::string::npos;
  }
  EXPECT_EQ(kept, 1);
}

TEST(DailyAllowance, ConsecutiveTitleVisitsLightMoreLamps) {
  TestApp t;
  t.clock.setLocal({2016, 2, 26, 9, 0, 0});
  t.startToTitle();
  // A visit on the following day adds one lamp to the first day's 5, up to a ceiling of 10, which
  // is why the last two values are equal.
  const int want[] = {5, 6, 7, 8, 9, 10, 10};
  for (int day = 0; day < 7; ++day) {
    if (day > 0) {
      t.clock.setLocal({2016, 2, 26 + day > 29 ? 26 + day - 29 : 26 + day, 9, 0, 0});
      // 2016 is a leap year, so February runs to the 29th. Day 4 gives 26 + 4 = 30, which this
      // call turns into 1 March before the title is entered.
      if (26 + day > 29) t.clock.setLocal({2016, 3, 26 + day - 29, 9, 0, 0});
      t.flow().gotoScene(app::SceneId::Title);
      ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true"))) << "a new day asks";
    }
    EXPECT_EQ(t.user().maxPlayCount, want[day]) << day;
    EXPECT_EQ(t.user().playCount, want[day]);
    EXPECT_EQ(t.find("playCountMC")->state, want[day] + 1);
  }
  // Missing a day falls back to the floor.
  t.clock.setLocal({2016, 3, 10, 9, 0, 0});
  t.flow().gotoScene(app::SceneId::Title);
  ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("true")));
  // The last visit was on 3 March and this one is on the 10th, so the run of days is broken.
  EXPECT_EQ(t.user().maxPlayCount, 5);
  // A second visit the same day changes nothing and asks for nothing.
  t.flow().gotoScene(app::SceneId::Title);
  EXPECT_EQ(t.pendingCount("friend/list/"), 0);
  EXPECT_EQ(t.user().maxPlayCount, 5);
}

TEST(DailyAllowance, TwoConfirmedFriendsOpenTheFourthLevelForGood) {
  TestApp t;
  t.startToTitle();
  t.friends().friendList = {{"a", "1", 1}, {"b", "2", 1}};
  t.flow().gotoScene(app::SceneId::Select);
  t.scene<screens::FriendList>().checkLockRelease();
  EXPECT_FALSE(t.visible("menuLock"));  // the select screen's lock dialog is not the notice
  EXPECT_EQ(t.user().lockLevel, 1);
  t.friends().friendList.clear();
  t.scene<screens::FriendList>().checkLockRelease();
  // The release is one-way: emptying the friend list and checking again does not lower lockLevel.
  EXPECT_EQ(t.user().lockLevel, 1);
  t.flow().gotoScene(app::SceneId::Select);
  EXPECT_TRUE(t.visible("btn3"));
}
