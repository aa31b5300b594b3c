// Two devices (two home folders) playing against one real maze-server on loopback, driven
// through the game's own screens: registration, a friend request and its approval, the news
// badge, and the allowance that a confirmed friend raises on the days that follow.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <filesystem>
#include <memory>
#include <string>

#include "e2e_support.h"
#include "screens/info/title.h"
#include "shell/qt/qt_platform.h"
#include "support/server_process.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

platform::CalendarTime day(int y, int m, int d) {
  return {y, m, d, 9, 0, 0};
}

using e2e::Device;

// Runs the event loop until none of the devices has a request out. The bound only keeps a
// broken service from hanging the suite; the fake clocks do not move meanwhile, so no request
// reaches its time-out.
::testing::AssertionResult settle(std::initializer_list<Device*> devices) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    int out = 0;
    for (Device* d : devices) out += d->t.service().pending();
    if (out == 0) return ::testing::AssertionSuccess();
    if (waited.elapsed() > 60000)
      return ::testing::AssertionFailure() << out << " requests still out after a minute";
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  }
}

// Enters the title on `date` (from any scene) and lets the day start and the badge answer.
void titleOn(Device& d, platform::CalendarTime date) {
  d.t.clock.setLocal(date);
  d.t.flow().gotoScene(app::SceneId::Title);
  ASSERT_TRUE(settle({&d}));
  ASSERT_TRUE(d.t.scene<screens::Title>().armed());
}

// Title -> friend menu -> registration dialogs with `name`.
void registerAs(Device& d, const std::string& name) {
  ASSERT_TRUE(d.t.tap("btnFriend"));
  ASSERT_EQ(d.t.scene(), "friend");
  ASSERT_TRUE(d.t.tap("btnEntry"));
  ASSERT_TRUE(d.t.tap("menuEntryBefore/btnEntry"));
  ASSERT_TRUE(d.t.visible("menuEntry"));
  d.t.find("menuEntry/nameMC")->text = name;
  ASSERT_TRUE(d.t.tap("menuEntry/btnDecide"));
  ASSERT_TRUE(settle({&d}));
  ASSERT_TRUE(d.t.visible("menuEntry2")) << "registration did not complete";
  ASSERT_TRUE(d.t.tap("menuEntry2/btnClose"));
  EXPECT_EQ(d.t.user().userName, name);
  ASSERT_FALSE(d.t.user().userID.empty());
  ASSERT_FALSE(d.t.user().secretID.empty());
  EXPECT_EQ(d.t.text("playerIDMC"), d.t.user().userID);
  ASSERT_TRUE(d.t.tap("btnHome"));
  ASSERT_EQ(d.t.scene(), "title");
}

class TwoDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string db = service_.db();
    // One news item, older than nothing a fresh game has seen.
    ASSERT_EQ(maze::testing::runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db, "--date",
                                         "2026-12-01 10:00:00", "--comment", "<b>新しい迷路</b>"}),
              0);
    service_.start();
    base_ = service_.baseURL();
  }
  e2e::LoopbackService service_{"devices"};
  std::string base_;
};

TEST_F(TwoDevices, RegisterBefriendAndRaiseTheAllowanceFloor) {
  Device a(base_, "ja");
  Device b(base_, "en");
  ASSERT_NE(a.t.paths.shared, b.t.paths.shared);  // two homes

  // Day 1: both start fresh; the day start asks without an account and gets the floor of 5.
  for (Device* d : {&a, &b}) {
    d->t.clock.setLocal(day(2026, 12, 23));
    d->t.start();
    d->t.advance(3000);
    ASSERT_EQ(d->t.scene(), "title");
    ASSERT_TRUE(settle({d}));
    EXPECT_EQ(d->t.user().maxPlayCount, 5);
    EXPECT_EQ(d->t.find("playCountMC")->state, 6);
    // The service's one news item is unread on a fresh game.
    EXPECT_TRUE(d->t.visible("badgeMC"));
    EXPECT_EQ(d->t.text("badgeMC/textMC"), "1");
    ASSERT_TRUE(d->t.visible("menuBegin"));
    ASSERT_TRUE(d->t.tap("menuBegin/btnClose"));
  }

  ASSERT_NO_FATAL_FAILURE(registerAs(a, "あおい"));
  ASSERT_NO_FATAL_FAILURE(registerAs(b, "Banri"));
  ASSERT_NE(a.t.user().userID, b.t.user().userID);
  // Each home holds its own device's shared ID file.
  EXPECT_TRUE(std::filesystem::exists(a.t.paths.shared / ".corvelEduID"));
  EXPECT_TRUE(std::filesystem::exists(b.t.paths.shared / ".corvelEduID"));

  // B finds A by A's user ID and asks.
  ASSERT_TRUE(b.t.tap("btnFriend"));
  ASSERT_TRUE(b.t.tap("btnSearch"));
  ASSERT_EQ(b.t.scene(), "friendSearch");
  b.t.find("friendIDMC")->text = a.t.user().userID;
  ASSERT_TRUE(b.t.tap("btnSearch"));
  ASSERT_TRUE(settle({&b}));
  ASSERT_TRUE(b.t.visible("foundMC"));
  EXPECT_EQ(b.t.text("foundMC/fNameMC"), "あおい");
  ASSERT_TRUE(b.t.tap("foundMC/btnAdd"));
  ASSERT_TRUE(settle({&b}));
  ASSERT_TRUE(b.t.visible("menuRequest"));
  ASSERT_TRUE(b.t.tap("menuRequest/btnReturn"));

  // Day 2: A's first title of the day brings the request with the day-start list; no friend is
  // confirmed yet, so the streak goes on from the floor of 5.
  ASSERT_NO_FATAL_FAILURE(titleOn(a, day(2026, 12, 24)));
  EXPECT_EQ(a.t.user().maxPlayCount, 6);
  ASSERT_TRUE(a.t.visible("menuFriend"));
  ASSERT_TRUE(a.t.tap("menuFriend/btnClose"));

  // A approves on the friend list.
  ASSERT_TRUE(a.t.tap("btnFriend"));
  ASSERT_TRUE(a.t.tap("btnList"));
  ASSERT_EQ(a.t.scene(), "friendList");
  ASSERT_TRUE(settle({&a}));
  ASSERT_EQ(a.t.friends().friendList.size(), 1u);
  EXPECT_EQ(a.t.text("listBaseMC/0/fnameMC"), "Banri");
  ASSERT_TRUE(a.t.visible("listBaseMC/0/btnBecome"));
  ASSERT_TRUE(a.t.tap("listBaseMC/0/btnBecome"));
  ASSERT_TRUE(a.t.tap("menuBecomeF/btnY"));
  ASSERT_TRUE(settle({&a}));
  ASSERT_TRUE(a.t.visible("menuOK"));
  ASSERT_EQ(a.t.friends().friendList.size(), 1u);
  EXPECT_EQ(a.t.friends().friendList[0].status, 1);
  ASSERT_TRUE(a.t.tap("menuOK/btnClose"));
  EXPECT_TRUE(a.t.visible("listBaseMC/0/btnDelete"));

  // The same day's second title visit asks for no list and changes nothing.
  ASSERT_NO_FATAL_FAILURE(titleOn(a, day(2026, 12, 24)));
  EXPECT_EQ(a.t.user().maxPlayCount, 6);
  EXPECT_FALSE(a.t.visible("menuFriend"));

  // Day 3: A's streak goes on from the friend's floor of 7: max(6, 7) + 1.
  ASSERT_NO_FATAL_FAILURE(titleOn(a, day(2026, 12, 25)));
  EXPECT_EQ(a.t.user().maxPlayCount, 8);
  EXPECT_EQ(a.t.find("playCountMC")->state, 9);
  EXPECT_TRUE(a.t.visible("playCountMC/ex8"));
  EXPECT_FALSE(a.t.visible("menuFriend"));
  // B missed day 2: its streak breaks, and the floor is now 7.
  ASSERT_NO_FATAL_FAILURE(titleOn(b, day(2026, 12, 25)));
  EXPECT_EQ(b.t.user().maxPlayCount, 7);
  EXPECT_EQ(b.t.find("playCountMC")->state, 8);
  ASSERT_EQ(b.t.friends().friendList.size(), 1u);
  EXPECT_EQ(b.t.friends().friendList[0].name, "あおい");
  EXPECT_EQ(b.t.friends().friendList[0].status, 1);

  // Day 5: A missed day 4 and falls back to the floor of 7, not 5.
  ASSERT_NO_FATAL_FAILURE(titleOn(a, day(2026, 12, 27)));
  EXPECT_EQ(a.t.user().maxPlayCount, 7);
  EXPECT_EQ(a.t.find("playCountMC")->state, 8);
}

}  // namespace

namespace {

// With the service gone, the refused connection is a transport failure: the new day's title waits
// behind its connection dialog, each press asks again, and the badge stays hidden.
TEST_F(TwoDevices, WithTheServiceGoneTheDayStartWaitsBehindItsDialog) {
  Device a(base_, "ja");
  a.t.clock.setLocal(day(2026, 12, 23));
  a.t.start();
  a.t.advance(3000);
  ASSERT_TRUE(settle({&a}));
  ASSERT_TRUE(a.t.tap("menuBegin/btnClose"));
  EXPECT_TRUE(a.t.visible("badgeMC"));

  service_.stop();
  a.t.clock.setLocal(day(2026, 12, 24));
  a.t.flow().gotoScene(app::SceneId::Other);
  a.t.back();
  ASSERT_TRUE(settle({&a}));
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    ASSERT_TRUE(a.t.visible("menuErrorConnection"));
    EXPECT_EQ(a.t.text("menuErrorConnection/errorMSG"),
              "通信エラーが発生しました。\n電波の良い所で再度ためしてください。");
    EXPECT_FALSE(a.t.visible("badgeMC"));
    EXPECT_FALSE(a.t.scene<screens::Title>().armed());
    EXPECT_EQ(a.t.user().lastStartedDate, "2026-12-23");
    ASSERT_TRUE(a.t.tap("menuErrorConnection/btnY"));
    EXPECT_EQ(a.t.service().pending(), 1);
    ASSERT_TRUE(settle({&a}));
  }
}

}  // namespace
