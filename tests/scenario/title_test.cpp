#include <gtest/gtest.h>

#include <string>

#include "screens/info/title.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

platform::CalendarTime day(int y, int m, int d) {
  return {y, m, d, 9, 0, 0};
}

// Starts the app on `today` with the review date and last start date as given and stands on the
// title. A last start of today skips the day start, so no friend list is asked for.
void titleOn(TestApp& t, platform::CalendarTime today, const std::string& nextMsgDate,
             const std::string& lastStartedDate) {
  t.clock.setLocal(today);
  t.start();
  t.app->user.nextMsgDate = nextMsgDate;
  t.app->user.lastStartedDate = lastStartedDate;
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
}

std::string savedText(TestApp& t, std::size_t pos) {
  storage::UserRecordStore store(t.paths.priv, "UserInfo");
  auto saved = store.load();
  return saved ? std::get<std::string>((*saved)[pos]) : "<no record>";
}

int tapsPlayed(TestApp& t) {
  int n = 0;
  for (const auto& c : t.sound.calls) n += c.what == "play" && c.asset.find("Tap") != std::string::npos;
  return n;
}

}  // namespace

// The review prompt's schedule: the first visit sets the date and shows the first-run notice;
// from that date on the prompt shows until one of its buttons moves the date on.
TEST(TitleNotices, ReviewScheduleByDateAndButton) {
  struct Case {
    platform::CalendarTime today;
    const char* nextMsgDate;  // before the visit
    const char* notice;       // shown, or "" for none
    const char* button;       // pressed on the notice, or nullptr
    const char* after;        // nextMsgDate after the press (saved too)
    bool opensReview;
  };
  const Case cases[] = {
      {day(2015, 3, 15), "", "menuBegin", "menuBegin/btnClose", "2015-05-01", false},
      {day(2015, 3, 1), "", "menuBegin", "menuBegin/btnClose", "2015-04-01", false},
      {day(2015, 11, 20), "", "menuBegin", "menuBegin/btnClose", "2016-01-01", false},
      {day(2015, 5, 3), "2015-05-01", "reviewMenu", "reviewMenu/btnLater", "2015-07-01", false},
      {day(2015, 5, 3), "2015-05-01", "reviewMenu", "reviewMenu/btnClose", "2015-07-01", false},
      {day(2015, 5, 3), "2015-05-01", "reviewMenu", "reviewMenu/btnReview", "2015-12-01", true},
      {day(2015, 5, 1), "2015-05-01", "reviewMenu", "reviewMenu/btnLater", "2015-06-01", false},
      {day(2015, 8, 10), "2015-06-01", "reviewMenu", "reviewMenu/btnReview", "2016-03-01", true},
      {day(2015, 11, 20), "2015-06-01", "reviewMenu", "reviewMenu/btnLater", "2016-01-01", false},
      {day(2016, 1, 1), "2015-12-31", "reviewMenu", "reviewMenu/btnLater", "2016-02-01", false},
      {day(2015, 4, 30), "2015-05-01", "", nullptr, "2015-05-01", false},
      {day(2015, 12, 31), "2016-01-01", "", nullptr, "2016-01-01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.nextMsgDate) + " visited " + std::to_string(c.today.year) + "-" +
                 std::to_string(c.today.month) + "-" + std::to_string(c.today.day));
    TestApp t;
    titleOn(t, c.today, c.nextMsgDate, t.app->todayString());
    for (const char* n : {"menuBegin", "reviewMenu", "menuFriend"}) {
      EXPECT_EQ(t.visible(n), std::string(n) == c.notice) << n;
    }
    EXPECT_EQ(t.visible("coverScreenMC"), *c.notice != '\0');
    if (c.button) {
      // The first visit stores its date before the notice is closed.
      if (*c.nextMsgDate == '\0') {
        EXPECT_EQ(savedText(t, storage::save_pos::nextMsgDate), c.after);
      }
      // Nothing beneath the notice reacts.
      EXPECT_FALSE(t.tap("btnStart"));
      const int taps = tapsPlayed(t);
      ASSERT_TRUE(t.tap(c.button));
      EXPECT_EQ(tapsPlayed(t), taps + 1);
      EXPECT_FALSE(t.visible(c.notice));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
    EXPECT_EQ(t.app->user.nextMsgDate, c.after);
    EXPECT_EQ(savedText(t, storage::save_pos::nextMsgDate), c.after);
    if (c.opensReview) {
      ASSERT_EQ(t.browser.opened.size(), 1u);
      EXPECT_EQ(t.browser.opened[0], t.app->config.thisURL);
      EXPECT_NE(t.app->config.thisURL.find("comment/maze/"), std::string::npos);
    } else {
      EXPECT_TRUE(t.browser.opened.empty());
    }
    EXPECT_EQ(t.scene(), "title");
    EXPECT_TRUE(t.app->scene<screens::Title>().armed());
  }
}

// Until one of its buttons is pressed the prompt comes back on every visit; a press acts once.
TEST(TitleNotices, ReviewPromptReturnsUntilAnswered) {
  TestApp t;
  titleOn(t, day(2015, 5, 3), "2015-05-01", "2015-05-03");
  ASSERT_TRUE(t.visible("reviewMenu"));
  t.app->flow.gotoScene(app::SceneId::Other);
  t.back();
  ASSERT_EQ(t.scene(), "title");
  EXPECT_TRUE(t.visible("reviewMenu"));
  EXPECT_EQ(t.app->user.nextMsgDate, "2015-05-01");
  ui::Control* later = t.find("reviewMenu/btnLater");
  ui::Control* review = t.find("reviewMenu/btnReview");
  ASSERT_TRUE(t.tap("reviewMenu/btnLater"));
  // The prompt's other buttons were disarmed by the first press.
  EXPECT_FALSE(later->onTap);
  EXPECT_FALSE(review->onTap);
  EXPECT_EQ(t.app->user.nextMsgDate, "2015-07-01");
  t.app->flow.gotoScene(app::SceneId::Other);
  t.back();
  EXPECT_FALSE(t.visible("reviewMenu"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
}

// The two page buttons open their page in the browser and stay on the title.
TEST(TitleControls, PageButtonsOpenTheBrowserAndStay) {
  struct Case {
    const char* button;
    std::string app::Configuration::*page;
  };
  const Case cases[] = {{"btnRecomend", &app::Configuration::appURL},
                        {"hpButton", &app::Configuration::webSite}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TestApp t;
    titleOn(t, day(2026, 12, 23), "2027-02-01", "2026-12-23");
    ASSERT_FALSE(t.visible("coverScreenMC"));
    const int taps = tapsPlayed(t);
    ASSERT_TRUE(t.tap(c.button));
    EXPECT_EQ(tapsPlayed(t), taps + 1);
    ASSERT_EQ(t.browser.opened.size(), 1u);
    EXPECT_EQ(t.browser.opened[0], t.app->config.*c.page);
    EXPECT_FALSE(t.browser.opened[0].empty());
    EXPECT_EQ(t.scene(), "title");
    EXPECT_EQ(t.app->flow.sceneNo, 1);
  }
}

// A demo-event build takes every day as processed: ten lamps, yet the notices keep their dates.
TEST(TitleDayStart, DemoEventBuildLightsTenLampsAndKeepsTheNotices) {
  struct Case {
    const char* nextMsgDate;
    const char* notice;
  };
  for (const Case& c : {Case{"", "menuBegin"}, Case{"2026-12-01", "reviewMenu"},
                        Case{"2027-02-01", ""}}) {
    SCOPED_TRACE(c.nextMsgDate);
    TestApp t;
    t.clock.setLocal(day(2026, 12, 23));
    t.start();
    t.app->config.DemoEventFlag = 1;
    t.app->user.nextMsgDate = c.nextMsgDate;
    t.app->user.lastStartedDate = "2026-11-02";
    t.advance(3000);
    ASSERT_EQ(t.scene(), "title");
    EXPECT_EQ(t.app->user.lastStartedDate, "2026-12-23");
    EXPECT_EQ(t.app->user.maxPlayCount, 10);
    EXPECT_EQ(t.app->user.playCount, 10);
    EXPECT_EQ(t.find("playCountMC")->state, 11);
    EXPECT_TRUE(t.visible("playCountMC/ex10"));
    for (const std::string& url : t.http.sentUrls) {
      EXPECT_EQ(url.find("friend/list/"), std::string::npos) << url;
    }
    for (const char* n : {"menuBegin", "reviewMenu"}) {
      EXPECT_EQ(t.visible(n), std::string(n) == c.notice) << n;
    }
  }
}
