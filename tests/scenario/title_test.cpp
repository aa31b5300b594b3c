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

// Starts the app on `today` with the review date as given and stands on the title. Today counts
// as processed already, so no day-start friend list is asked for.
void titleOn(TestApp& t, platform::CalendarTime today, const std::string& nextMsgDate) {
  t.clock.setLocal(today);
  t.start();
  t.user().nextMsgDate = nextMsgDate;
  t.user().lastStartedDate = t.scene<screens::Title>().todayString();
  t.record().saveData();  // as an earlier session left them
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
  for (const auto& c : t.sound.calls)
    n += c.what == "play" && c.asset.find("Tap") != std::string::npos;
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
    titleOn(t, c.today, c.nextMsgDate);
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
    EXPECT_EQ(t.user().nextMsgDate, c.after);
    EXPECT_EQ(savedText(t, storage::save_pos::nextMsgDate), c.after);
    if (c.opensReview) {
      ASSERT_EQ(t.browser.opened.size(), 1u);
      EXPECT_EQ(t.browser.opened[0], t.config().thisURL);
      // The link stored pages and shared messages carry: it must not drift with the table.
      EXPECT_EQ(t.config().thisURL, t.settings().productionBaseURL + "comment/maze/");
    } else {
      EXPECT_TRUE(t.browser.opened.empty());
    }
    EXPECT_EQ(t.scene(), "title");
    EXPECT_TRUE(t.scene<screens::Title>().armed());
  }
}

// Until one of its buttons is pressed the prompt comes back on every visit; a press acts once.
TEST(TitleNotices, ReviewPromptReturnsUntilAnswered) {
  TestApp t;
  titleOn(t, day(2015, 5, 3), "2015-05-01");
  ASSERT_TRUE(t.visible("reviewMenu"));
  t.flow().gotoScene(app::SceneId::Other);
  t.back();
  ASSERT_EQ(t.scene(), "title");
  EXPECT_TRUE(t.visible("reviewMenu"));
  EXPECT_EQ(t.user().nextMsgDate, "2015-05-01");
  ui::Control* later = t.find("reviewMenu/btnLater");
  ui::Control* review = t.find("reviewMenu/btnReview");
  ASSERT_TRUE(t.tap("reviewMenu/btnLater"));
  // The prompt's other buttons were disarmed by the first press.
  EXPECT_FALSE(later->onTap);
  EXPECT_FALSE(review->onTap);
  EXPECT_EQ(t.user().nextMsgDate, "2015-07-01");
  t.flow().gotoScene(app::SceneId::Other);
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
    titleOn(t, day(2026, 12, 23), "2027-02-01");
    ASSERT_FALSE(t.visible("coverScreenMC"));
    const int taps = tapsPlayed(t);
    ASSERT_TRUE(t.tap(c.button));
    EXPECT_EQ(tapsPlayed(t), taps + 1);
    ASSERT_EQ(t.browser.opened.size(), 1u);
    EXPECT_EQ(t.browser.opened[0], t.config().*c.page);
    EXPECT_FALSE(t.browser.opened[0].empty());
    EXPECT_EQ(t.scene(), "title");
    EXPECT_EQ(t.flow().sceneNo, 1);
  }
}

// A demo-event build takes every day as processed: ten lamps, yet the notices keep their dates.
TEST(TitleDayStart, DemoEventBuildLightsTenLampsAndKeepsTheNotices) {
  struct Case {
    const char* nextMsgDate;
    const char* notice;
  };
  for (const Case& c :
       {Case{"", "menuBegin"}, Case{"2026-12-01", "reviewMenu"}, Case{"2027-02-01", ""}}) {
    SCOPED_TRACE(c.nextMsgDate);
    TestApp t;
    t.clock.setLocal(day(2026, 12, 23));
    t.start();
    t.config().DemoEventFlag = 1;
    t.user().nextMsgDate = c.nextMsgDate;
    t.user().lastStartedDate = "2026-11-02";
    t.advance(3000);
    ASSERT_EQ(t.scene(), "title");
    EXPECT_EQ(t.user().lastStartedDate, "2026-12-23");
    EXPECT_EQ(t.user().maxPlayCount, 10);
    EXPECT_EQ(t.user().playCount, 10);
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

namespace {

// The title on a day already processed and with no notice due: only the badge is asked for.
void quietTitle(TestApp& t) {
  titleOn(t, day(2026, 12, 23), "2099-01-01");
  ASSERT_FALSE(t.visible("coverScreenMC"));
}

// Leaves the title and comes back: a new showing, a new badge request.
void reenterTitle(TestApp& t) {
  t.flow().gotoScene(app::SceneId::Other);
  t.back();
  ASSERT_EQ(t.scene(), "title");
}

std::string badgeReply(const std::string& badge) {
  return TestApp::envelope("true", "", "", "<badge>" + badge + "</badge>");
}

int savedInt(TestApp& t, std::size_t pos) {
  storage::UserRecordStore store(t.paths.priv, "UserInfo");
  auto saved = store.load();
  return saved ? std::get<int>((*saved)[pos]) : -100;
}

}  // namespace

// Every entry asks again and hides the badge at once; only a "true" with a positive decimal count
// shows it. No ending of the request shows a message.
TEST(TitleBadge, EveryEntryAsksAndOnlyAPositiveCountShows) {
  struct Case {
    const char* what;
    std::string body;  // "" with fail: transport failure
    bool fail;
    const char* shown;  // badge text, or nullptr for hidden
  };
  const Case cases[] = {
      {"count 12", badgeReply("12"), false, "12"},
      {"count 3 with spaces", badgeReply(" 3\n"), false, "3"},
      {"count 0", badgeReply("0"), false, nullptr},
      {"no badge element", TestApp::envelope("true"), false, nullptr},
      {"badge not a number", badgeReply("three"), false, nullptr},
      {"badge with trailing text", badgeReply("4 new"), false, nullptr},
      {"negative count", badgeReply("-2"), false, nullptr},
      {"count too large for an int", badgeReply("99999999999"), false, nullptr},
      {"badge inside data only", TestApp::envelope("true", "<badge>5</badge>"), false, nullptr},
      {"refused", TestApp::envelope("false", "", "game unknown", "<badge>5</badge>"), false,
       nullptr},
      {"TRUE in capitals", TestApp::envelope("TRUE", "", "", "<badge>5</badge>"), false, nullptr},
      {"not XML", "<response><result>true</result><badge>5</badge>", false, nullptr},
      {"empty body", "", false, nullptr},
      {"transport failure", "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    quietTitle(t);
    ASSERT_EQ(t.pendingCount("badge/ios/"), 1);
    EXPECT_FALSE(t.visible("badgeMC"));
    // The stored default of a fresh installation goes as `date`.
    const std::vector<std::pair<std::string, std::string>> form = {{"date", "1970-01-01 00:00;00"},
                                                                   {"game_name", "maze"}};
    EXPECT_EQ(t.sentForm("badge/ios/"), form);
    ASSERT_TRUE(t.reply("badge/ios/", badgeReply("7")));
    ASSERT_TRUE(t.visible("badgeMC"));
    ASSERT_EQ(t.text("badgeMC/textMC"), "7");

    // Back on the title: hidden until this entry's own answer.
    reenterTitle(t);
    EXPECT_FALSE(t.visible("badgeMC"));
    ASSERT_EQ(t.pendingCount("badge/ios/"), 1);
    ASSERT_TRUE(c.fail ? t.failRequest("badge/ios/") : t.reply("badge/ios/", c.body));
    EXPECT_EQ(t.visible("badgeMC"), c.shown != nullptr);
    if (c.shown) {
      EXPECT_EQ(t.text("badgeMC/textMC"), c.shown);
    }
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_TRUE(t.tap("btnStart"));  // the title works as usual
  }
}

// The news date read by the news list goes with the next request; a request that never ends is
// over after the client's time-out, badge hidden and nothing shown.
TEST(TitleBadge, SendsTheStoredNewsDateAndOutlivesASilentService) {
  TestApp t;
  t.clock.setLocal(day(2026, 12, 23));
  t.start();
  t.user().checkNewsDay = "2026-12-20 08:30:00";
  t.user().nextMsgDate = "2099-01-01";
  t.user().lastStartedDate = "2026-12-23";
  t.advance(3000);
  EXPECT_EQ(t.sentForm("badge/ios/").at(0).second, "2026-12-20 08:30:00");
  t.advanceTimeOnly(app::ServiceClient::kTimeoutMs);
  EXPECT_EQ(t.service().pending(), 0);
  EXPECT_FALSE(t.visible("badgeMC"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  // The transfer given up on is aborted: no reply can come after all.
  EXPECT_EQ(t.pendingCount("badge/ios/"), 0);
  EXPECT_FALSE(t.visible("badgeMC"));
}

// A badge answer for a showing that is over touches nothing: not the screen it left for, not the
// title entered again (whose own request answers for it).
TEST(TitleBadge, AnAnswerAfterTheTitleWasLeftChangesNothing) {
  TestApp t;
  quietTitle(t);
  ASSERT_TRUE(t.tap("btnNews"));
  ASSERT_EQ(t.scene(), "news");
  ASSERT_TRUE(t.reply("badge/ios/", badgeReply("9")));
  EXPECT_EQ(t.find("badgeMC"), nullptr);

  // Left and entered again before the first answer: two requests out, only the second counts.
  t.back();
  ASSERT_EQ(t.scene(), "title");
  reenterTitle(t);
  ASSERT_EQ(t.pendingCount("badge/ios/"), 2);
  ASSERT_TRUE(t.reply("badge/ios/", badgeReply("5")));  // the earlier showing's
  EXPECT_FALSE(t.visible("badgeMC"));
  ASSERT_TRUE(t.reply("badge/ios/", badgeReply("0")));
  EXPECT_FALSE(t.visible("badgeMC"));
  reenterTitle(t);
  ASSERT_TRUE(t.reply("badge/ios/", badgeReply("2")));
  EXPECT_TRUE(t.visible("badgeMC"));
  // The badge never takes a touch of its own: a tap on it is a tap on the news button.
  ASSERT_TRUE(t.find("badgeMC")->touchThrough);
}

// Register and change of the push permission: the flag takes only what the service confirms,
// saved before the continuation runs; a refusal or a failed connection shows the system error
// and runs no continuation.
TEST(PushPermission, OutcomesOfRegisterAndChange) {
  struct Case {
    const char* what;
    bool change;     // the change request, else register
    int flagBefore;  // PushNotifFlag before
    const char* lang;
    std::string body;  // "" with fail: transport failure
    bool fail;
    int flagAfter;
    int continued;       // the value given to the continuation, or -1 when it did not run
    const char* dialog;  // system error text, or nullptr for none
  };
  const std::string perm1 = TestApp::envelope("true", "", "", "<permission>1</permission>");
  const std::string perm0 = TestApp::envelope("true", "", "", "<permission>0</permission>");
  const Case cases[] = {
      {"register, allowed", false, 0, "ja", perm1, false, 1, 1, nullptr},
      {"register, not allowed", false, 1, "ja", perm0, false, 0, 0, nullptr},
      {"register, no permission element", false, 1, "ja", TestApp::envelope("true"), false, 0, 0,
       nullptr},
      {"register, permission not a number", false, 1, "ja",
       TestApp::envelope("true", "", "", "<permission>yes</permission>"), false, 0, 0, nullptr},
      {"register, refused", false, 1, "ja", TestApp::envelope("false", "", "IDが違います"), false,
       1, -1, "IDが違います"},
      {"register, refused without a message", false, 0, "en", TestApp::envelope("false"), false, 0,
       -1, ""},
      {"register, no connection (ja)", false, 1, "ja", "", true, 1, -1, "通信エラーが発生しました"},
      {"register, no connection (fr)", false, 1, "fr", "", true, 1, -1, "Connect error"},
      // Nothing to read is told like no connection; the switch stays.
      {"register, neither", false, 1, "ja",
       TestApp::envelope("ok", "", "", "<permission>0</permission>"), false, 1, -1,
       "通信エラーが発生しました"},
      {"register, not XML", false, 1, "ja", "<response>", false, 1, -1, "通信エラーが発生しました"},
      {"change 0 to 1", true, 0, "ja", perm1, false, 1, 1, nullptr},
      {"change 1 to 0", true, 1, "ja", perm0, false, 0, 0, nullptr},
      {"change, service keeps 1", true, 1, "ja", perm1, false, 1, 1, nullptr},
      {"change, refused", true, 0, "en", TestApp::envelope("false", "", "bad permission"), false, 0,
       -1, "bad permission"},
      {"change, no connection", true, 0, "en", "", true, 0, -1, "Connect error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t(c.lang);
    quietTitle(t);
    t.user().secretID = "S3CR3T";
    t.user().PushNotifFlag = c.flagBefore;
    t.record().saveData();
    int continued = -1;
    std::vector<int> savedWhenContinued;
    auto next = [&](int p) {
      continued = p;
      savedWhenContinued.push_back(savedInt(t, storage::save_pos::PushNotifFlag));
    };
    const char* path = c.change ? "notification/ios/change/" : "notification/ios/regist/";
    if (c.change) {
      t.notifications().changePushNotification(next);
    } else {
      t.notifications().entryPushNotification(next);
    }
    std::vector<std::pair<std::string, std::string>> form = {
        {"secret_id", "S3CR3T"}, {"game_name", "maze"}, {"device_token", ""}};
    if (c.change) form.emplace_back("permission", c.flagBefore == 0 ? "1" : "0");
    EXPECT_EQ(t.sentForm(path), form);
    ASSERT_TRUE(c.fail ? t.failRequest(path) : t.reply(path, c.body));
    EXPECT_EQ(t.user().PushNotifFlag, c.flagAfter);
    EXPECT_EQ(savedInt(t, storage::save_pos::PushNotifFlag), c.flagAfter);
    EXPECT_EQ(continued, c.continued);
    if (c.continued >= 0) {
      EXPECT_EQ(savedWhenContinued, std::vector<int>{c.flagAfter});
    }
    EXPECT_EQ(t.visible("menuErrorSystem"), c.dialog != nullptr);
    EXPECT_EQ(t.visible("coverScreenMC"), c.dialog != nullptr);
    if (c.dialog) {
      EXPECT_EQ(t.text("menuErrorSystem/errorMSG"), c.dialog);
    }
  }
}

// Without a continuation the flag is still stored; a completion after its screen was left stores
// the flag and shows nothing there.
TEST(PushPermission, NoContinuationAndLateCompletions) {
  TestApp t;
  quietTitle(t);
  t.notifications().entryPushNotification();
  ASSERT_TRUE(t.reply("notification/ios/regist/",
                      TestApp::envelope("true", "", "", "<permission>1</permission>")));
  EXPECT_EQ(t.user().PushNotifFlag, 1);

  int continued = 0;
  t.notifications().changePushNotification([&](int) { ++continued; });
  t.notifications().changePushNotification([&](int) { ++continued; });
  ASSERT_TRUE(t.tap("btnOther"));
  ASSERT_EQ(t.scene(), "other");
  ASSERT_TRUE(t.reply("notification/ios/change/",
                      TestApp::envelope("true", "", "", "<permission>0</permission>")));
  EXPECT_EQ(t.user().PushNotifFlag, 0);
  EXPECT_EQ(savedInt(t, storage::save_pos::PushNotifFlag), 0);
  ASSERT_TRUE(t.failRequest("notification/ios/change/"));
  EXPECT_EQ(continued, 0);
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.user().PushNotifFlag, 0);
}

namespace {

struct Friend {
  const char* name;
  const char* user_id;
  const char* status;
};

std::string friendListReply(const std::vector<Friend>& rows) {
  std::string data;
  for (const Friend& f : rows) {
    data += std::string("<friend><name>") + f.name + "</name><user_id>" + f.user_id +
            "</user_id><status>" + f.status + "</status></friend>";
  }
  return TestApp::envelope("true", data);
}

// Starts on a new day: the last start was `lastStartedDate` with an allowance of `maxPlayCount`.
// Stands on the title, which waits for its day-start friend list.
void newDayTitle(TestApp& t, const std::string& nextMsgDate, const std::string& lastStartedDate,
                 int maxPlayCount) {
  t.clock.setLocal(day(2026, 12, 23));
  t.start();
  t.user().secretID = "SECRET-A";
  t.user().nextMsgDate = nextMsgDate;
  t.user().lastStartedDate = lastStartedDate;
  t.user().maxPlayCount = maxPlayCount;
  t.user().playCount = maxPlayCount;
  t.record().saveData();
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
}

// The title while it waits for the day start: five dark lamps, no notice, nothing reacts.
void expectWaiting(TestApp& t, const std::string& lastStartedDate, int maxPlayCount) {
  EXPECT_EQ(t.find("playCountMC")->state, 1);
  EXPECT_FALSE(t.visible("playCountMC/ex6"));
  EXPECT_EQ(t.user().lastStartedDate, lastStartedDate);
  EXPECT_EQ(t.user().maxPlayCount, maxPlayCount);
  EXPECT_FALSE(t.scene<screens::Title>().armed());
  for (const char* n : {"menuBegin", "reviewMenu", "menuFriend"}) EXPECT_FALSE(t.visible(n)) << n;
  t.tap("btnStart");
  t.tap("btnFriend");
  t.back();
  EXPECT_EQ(t.scene(), "title");
  EXPECT_EQ(t.flow().sceneNo, 1);
}

}  // namespace

// The day start waits for the friend list, then computes the allowance from the friends just
// fetched; the badge answers on its own in either order.
TEST(TitleDayStart, FriendListFirstThenTheAllowance) {
  struct Case {
    const char* what;
    const char* lastStartedDate;
    int maxPlayCount;
    std::string reply;
    int want;
  };
  const Case cases[] = {
      {"a friend on a streak", "2026-12-22", 6, friendListReply({{"ゆき", "U1", "1"}}), 8},
      {"no friend on a streak", "2026-12-22", 6, friendListReply({}), 7},
      {"only requests on a streak", "2026-12-22", 6,
       friendListReply({{"a", "U1", "0"}, {"b", "U2", "2"}}), 7},
      {"a friend after a missed day", "2026-12-20", 9, friendListReply({{"ゆき", "U1", "1"}}), 7},
      {"no friend after a missed day", "2026-12-20", 9, friendListReply({}), 5},
      {"first run with a friend", "", 5, friendListReply({{"ゆき", "U1", "1"}}), 7},
      {"refused", "2026-12-20", 9,
       TestApp::envelope("false", "<friend><status>1</status></friend>", "no"), 5},
      {"TRUE in capitals", "2026-12-20", 9,
       TestApp::envelope("TRUE", "<friend><status>1</status></friend>"), 5},
      {"not XML", "2026-12-20", 9, "<response><result>true</result>", 5},
  };
  for (bool badgeFirst : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (badgeFirst ? ", badge first" : ", badge last"));
      TestApp t;
      newDayTitle(t, "2099-01-01", c.lastStartedDate, c.maxPlayCount);
      ASSERT_EQ(t.pendingCount("friend/list/"), 1);
      EXPECT_EQ(t.sentForm("friend/list/"),
                (std::vector<std::pair<std::string, std::string>>{{"secret_id", "SECRET-A"}}));
      ASSERT_EQ(t.pendingCount("badge/ios/"), 1);
      expectWaiting(t, c.lastStartedDate, c.maxPlayCount);
      if (badgeFirst) {
        ASSERT_TRUE(t.reply("badge/ios/", badgeReply("4")));
        EXPECT_TRUE(t.visible("badgeMC"));  // while the title still waits
        expectWaiting(t, c.lastStartedDate, c.maxPlayCount);
      }
      ASSERT_TRUE(t.reply("friend/list/", c.reply));
      EXPECT_EQ(t.user().lastStartedDate, "2026-12-23");
      EXPECT_EQ(t.user().maxPlayCount, c.want);
      EXPECT_EQ(t.user().playCount, c.want);
      EXPECT_EQ(savedText(t, storage::save_pos::lastStartedDate), "2026-12-23");
      EXPECT_EQ(savedInt(t, storage::save_pos::maxPlayCount), c.want);
      EXPECT_EQ(t.find("playCountMC")->state, c.want + 1);
      EXPECT_EQ(t.visible("playCountMC/ex7"), c.want >= 7);
      EXPECT_TRUE(t.scene<screens::Title>().armed());
      if (!badgeFirst) {
        ASSERT_TRUE(t.reply("badge/ios/", badgeReply("4")));
        EXPECT_TRUE(t.visible("badgeMC"));
        EXPECT_EQ(t.find("playCountMC")->state, c.want + 1);
      }
      // A second entry the same day asks for no list and keeps the allowance.
      t.flow().gotoScene(app::SceneId::Other);
      t.back();
      EXPECT_EQ(t.pendingCount("friend/list/"), 0);
      EXPECT_EQ(t.user().maxPlayCount, c.want);
      EXPECT_EQ(t.find("playCountMC")->state, c.want + 1);
      EXPECT_TRUE(t.friends().friendList.empty());
      ASSERT_TRUE(t.tap("btnStart"));
      EXPECT_EQ(t.scene(), "select");
    }
  }
}

// At most one notice per entry: first run, then a due review prompt, then waiting friend
// requests, which only the day start can bring.
TEST(TitleNotices, PrecedenceOnANewDay) {
  struct Case {
    const char* what;
    const char* nextMsgDate;
    std::string reply;
    const char* notice;  // "" for none
  };
  const std::string request = friendListReply({{"ゆき", "U1", "1"}, {"はる", "U2", "2"}});
  const Case cases[] = {
      {"first run beats a request", "", request, "menuBegin"},
      {"due prompt beats a request", "2026-12-01", request, "reviewMenu"},
      {"prompt due today", "2026-12-23", request, "reviewMenu"},
      {"a request alone", "2027-01-01", request, "menuFriend"},
      {"a request this player sent", "2027-01-01", friendListReply({{"a", "U1", "0"}}), ""},
      {"friends only", "2027-01-01", friendListReply({{"a", "U1", "1"}}), ""},
      {"status not a number", "2027-01-01", friendListReply({{"a", "U1", "two"}}), ""},
      {"refused with a request in it", "2027-01-01",
       TestApp::envelope("false", "<f><name>a</name><user_id>1</user_id><status>2</status></f>"),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    newDayTitle(t, c.nextMsgDate, "2026-12-22", 6);
    ASSERT_TRUE(t.reply("friend/list/", c.reply));
    for (const char* n : {"menuBegin", "reviewMenu", "menuFriend"}) {
      EXPECT_EQ(t.visible(n), std::string(n) == c.notice) << n;
    }
    EXPECT_EQ(t.visible("coverScreenMC"), *c.notice != '\0');
    if (std::string(c.notice) == "menuFriend") {
      ASSERT_TRUE(t.tap("menuFriend/btnClose"));
      EXPECT_FALSE(t.visible("menuFriend"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
      // The requests are still waiting, but the next entry of the day asks for no list.
      t.flow().gotoScene(app::SceneId::Other);
      t.back();
      EXPECT_FALSE(t.visible("menuFriend"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
    }
  }
}

// No connection at the day start: the title waits behind the connection dialog, whose button
// asks again with the same next step, as often as it fails.
TEST(TitleDayStart, ConnectionDialogAsksAgainUntilAReply) {
  struct Case {
    const char* lang;
    const char* text;
  };
  for (const Case& c :
       {Case{"ja", "通信エラーが発生しました。\n電波の良い所で再度ためしてください。"},
        Case{"en", "Connect error\nPlease try again."},
        Case{"de", "Connect error\nPlease try again."}}) {
    SCOPED_TRACE(c.lang);
    TestApp t(c.lang);
    newDayTitle(t, "2099-01-01", "2026-12-22", 6);
    ASSERT_TRUE(t.reply("badge/ios/", badgeReply("0")));
    for (int attempt = 0; attempt < 3; ++attempt) {
      SCOPED_TRACE(attempt);
      ASSERT_EQ(t.pendingCount("friend/list/"), 1);
      if (attempt == 1) {
        // A service that never answers ends the same way, after the client's time-out.
        t.advanceTimeOnly(app::ServiceClient::kTimeoutMs);
        // The transfer is aborted: nothing can come after the time-out.
        EXPECT_EQ(t.pendingCount("friend/list/"), 0);
        EXPECT_TRUE(t.friends().friendList.empty());
      } else {
        ASSERT_TRUE(t.failRequest("friend/list/"));
      }
      ASSERT_TRUE(t.visible("menuErrorConnection"));
      EXPECT_TRUE(t.visible("coverScreenMC"));
      EXPECT_EQ(t.text("menuErrorConnection/errorMSG"), c.text);
      EXPECT_FALSE(t.visible("menuErrorSystem"));
      expectWaiting(t, "2026-12-22", 6);
      EXPECT_TRUE(t.visible("menuErrorConnection"));  // the back key left it open
      ASSERT_TRUE(t.tap("menuErrorConnection/btnY"));
      EXPECT_FALSE(t.visible("menuErrorConnection"));
      EXPECT_FALSE(t.visible("coverScreenMC"));
      EXPECT_EQ(t.sentForm("friend/list/"),
                (std::vector<std::pair<std::string, std::string>>{{"secret_id", "SECRET-A"}}));
    }
    EXPECT_EQ(t.pendingCount("badge/ios/"), 0) << "a retry asks for the list only";
    ASSERT_TRUE(t.reply("friend/list/", friendListReply({{"ゆき", "U1", "1"}, {"x", "U2", "2"}})));
    EXPECT_EQ(t.user().maxPlayCount, 8);
    EXPECT_EQ(t.find("playCountMC")->state, 9);
    EXPECT_TRUE(t.visible("menuFriend"));
    EXPECT_FALSE(t.visible("menuErrorConnection"));
    ASSERT_TRUE(t.tap("menuFriend/btnClose"));
    ASSERT_TRUE(t.tap("btnStart"));
    EXPECT_EQ(t.scene(), "select");
  }
}

// Without an account the day start still asks, with an empty `secret_id`; the floor stays 5.
TEST(TitleDayStart, WithoutAnAccountTheListIsAskedWithAnEmptySecret) {
  TestApp t;
  t.clock.setLocal(day(2026, 12, 23));
  t.start();
  t.user().nextMsgDate = "2099-01-01";
  t.advance(3000);
  ASSERT_EQ(t.pendingCount("friend/list/"), 1);
  EXPECT_EQ(t.sentForm("friend/list/"),
            (std::vector<std::pair<std::string, std::string>>{{"secret_id", ""}}));
  ASSERT_TRUE(t.reply("friend/list/", TestApp::envelope("false", "", "not registered")));
  EXPECT_EQ(t.user().maxPlayCount, 5);
  EXPECT_EQ(t.find("playCountMC")->state, 6);
  EXPECT_FALSE(t.visible("menuErrorSystem"));  // a refused day start shows nothing
  EXPECT_TRUE(t.scene<screens::Title>().armed());
}

// A day-start answer for a title that was left: the screen shown then is not touched, and the
// next title entry runs its own day start.
TEST(TitleDayStart, AnAnswerAfterTheTitleWasLeft) {
  {
    TestApp t;
    newDayTitle(t, "2099-01-01", "2026-12-22", 6);
    t.flow().gotoScene(app::SceneId::Other);
    const std::string heading = t.text("headingMC");
    // The title's own list goes with it: nothing of it can come back.
    EXPECT_EQ(t.pendingCount("friend/list/"), 0);
    EXPECT_EQ(t.scene(), "other");
    EXPECT_EQ(t.text("headingMC"), heading);
    EXPECT_EQ(t.find("menuErrorConnection"), nullptr);
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.user().lastStartedDate, "2026-12-22");
    EXPECT_EQ(t.flow().sceneNo, 0);
    t.back();
    ASSERT_EQ(t.scene(), "title");
    ASSERT_EQ(t.pendingCount("friend/list/"), 1);
    ASSERT_TRUE(t.reply("friend/list/", friendListReply({{"a", "U1", "1"}})));
    EXPECT_EQ(t.user().maxPlayCount, 8);
    EXPECT_FALSE(t.visible("menuFriend"));
  }
  // Entered again before the first answer: only the later showing's list counts.
  TestApp t;
  newDayTitle(t, "2099-01-01", "2026-12-22", 6);
  t.flow().gotoScene(app::SceneId::Other);
  t.back();
  ASSERT_EQ(t.pendingCount("friend/list/"), 1);
  EXPECT_FALSE(t.scene<screens::Title>().armed());
  EXPECT_EQ(t.user().lastStartedDate, "2026-12-22");
  ASSERT_TRUE(t.reply("friend/list/", friendListReply({{"a", "U1", "1"}})));
  EXPECT_EQ(t.user().maxPlayCount, 8);
  EXPECT_EQ(t.friends().friendList.size(), 1u);
  EXPECT_FALSE(t.visible("menuFriend"));
  EXPECT_TRUE(t.scene<screens::Title>().armed());
}
