#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/app_controller.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;
using namespace std::string_literals;

namespace {

const std::string kRegist = "ranking/maze/regist/";
const std::string kConnectJa = "通信エラーが発生しました";

std::string field(const std::vector<std::pair<std::string, std::string>>& form,
                  const std::string& name) {
  for (const auto& [k, v] : form)
    if (k == name) return v;
  return "<missing " + name + ">";
}

// Stands on the title with an account, as a registered player would.
void registeredOnTitle(TestApp& t) {
  t.startToTitle();
  t.app->user.userName = "me";
  t.app->user.userID = "100000001";
  t.app->user.secretID = "sec1";
}

// A finished play of `level` taking `ms`, shown by the result.
void toResult(TestApp& t, int level, std::int64_t ms) {
  t.app->gameLevel = level;
  t.app->play.timeArray = {ms};
  t.app->flow.gotoScene(app::SceneId::Result);
  ASSERT_EQ(t.scene(), "result");
}

// How a score submission can end, and whether the player is told.
struct Ending {
  const char* what;
  bool transportFailure;
  std::string body;
  std::string dialogText;  // empty: no dialog
};

std::vector<Ending> endings() {
  return {
      {"success", false, TestApp::envelope("true"), ""},
      {"refusal", false, TestApp::envelope("false", "", "登録できません"), "登録できません"},
      {"neither", false, TestApp::envelope("later"), ""},
      {"malformed", false, "<response><result>false", ""},
      {"no connection", true, "", kConnectJa},
  };
}

bool end(TestApp& t, const Ending& e) {
  return e.transportFailure ? t.failRequest(kRegist) : t.reply(kRegist, e.body);
}

}  // namespace

TEST(SendScore, FromTheResultSendsThePlayCappedAtTheLongestTime) {
  struct Case {
    int level;
    std::int64_t ms;
    const char* response;
  } cases[] = {{0, 83456, "83456"}, {3, 3599999, "3599999"}, {2, 3600000, "3599999"},
               {1, 9000000, "3599999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    TestApp t;
    registeredOnTitle(t);
    toResult(t, c.level, c.ms);
    ASSERT_EQ(t.pendingCount(kRegist), 1);
    const auto form = t.sentForm(kRegist);
    EXPECT_EQ(field(form, "secret_id"), "sec1");
    EXPECT_EQ(field(form, "level"), std::to_string(c.level));
    EXPECT_EQ(field(form, "score"), "100");
    EXPECT_EQ(field(form, "response"), c.response);
    EXPECT_EQ(field(form, "os"), "TestOS 1.0");
  }
  // Without an account nothing goes to the ranking.
  TestApp guest;
  guest.startToTitle();
  toResult(guest, 0, 83456);
  EXPECT_EQ(guest.pendingCount(kRegist), 0);
}

TEST(SendScore, EndingsOnTheResult) {
  for (const Ending& e : endings()) {
    SCOPED_TRACE(e.what);
    TestApp t;
    registeredOnTitle(t);
    toResult(t, 1, 83456);
    ASSERT_TRUE(end(t, e));
    const bool told = !e.dialogText.empty();
    EXPECT_EQ(t.visible("menuErrorID"), told);
    EXPECT_EQ(t.visible("coverScreenMC"), told);
    if (!told) continue;
    EXPECT_EQ(t.text("menuErrorID/errorMSG"), e.dialogText);
    // Closing it leaves the result usable, with the play kept and nothing sent again.
    ASSERT_TRUE(t.tap("menuErrorID/btnY"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_EQ(t.pendingCount(kRegist), 0);
    ASSERT_TRUE(t.tap("btnRetry"));
    EXPECT_EQ(t.scene(), "count");
  }
}

TEST(SendScore, AFailureAfterTheResultWasLeftOpensNothing) {
  for (const Ending& e : endings()) {
    SCOPED_TRACE(e.what);
    TestApp t;
    registeredOnTitle(t);
    toResult(t, 1, 83456);
    ASSERT_TRUE(t.tap("btnHome"));
    ASSERT_EQ(t.scene(), "title");
    ASSERT_TRUE(end(t, e));
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
  }
}

// Registration from the result, then the play of that result goes out with the new secret ID.
void registerFromResult(TestApp& t, std::int64_t ms) {
  t.startToTitle();
  toResult(t, 2, ms);
  ASSERT_EQ(t.pendingCount(kRegist), 0);
  ASSERT_TRUE(t.tap("btnJoinRank"));
  ui::Control* name = t.find("menuEntry/nameMC");
  ASSERT_NE(name, nullptr);
  name->text = "りざると";
  ASSERT_TRUE(t.tap("menuEntry/btnDecide"));
}

TEST(SendScore, AfterARegistrationFromTheResult) {
  for (const Ending& e : endings()) {
    SCOPED_TRACE(e.what);
    TestApp t;
    registerFromResult(t, 3700000);
    ASSERT_TRUE(t.reply("regist/", TestApp::envelope("true",
                                                     "<user_id>100000002</user_id>"
                                                     "<secret_id>sec2</secret_id>")));
    ASSERT_TRUE(t.visible("menuEntry2"));
    ASSERT_EQ(t.pendingCount(kRegist), 1);
    const auto form = t.sentForm(kRegist);
    EXPECT_EQ(field(form, "secret_id"), "sec2");
    EXPECT_EQ(field(form, "level"), "2");
    EXPECT_EQ(field(form, "response"), "3599999");
    ASSERT_TRUE(end(t, e));
    const bool told = !e.dialogText.empty();
    EXPECT_EQ(t.visible("menuErrorID"), told);
    if (told) {
      EXPECT_EQ(t.text("menuErrorID/errorMSG"), e.dialogText);
    }
    EXPECT_TRUE(t.visible("coverScreenMC"));  // under menuEntry2 or the error
  }
}

TEST(SendScore, ARegistrationAnsweredAfterTheResultWasLeftStillSendsThePlay) {
  TestApp t;
  registerFromResult(t, 83456);
  t.app->flow.gotoScene(app::SceneId::Select);
  t.app->gameLevel = 0;  // a new choice does not change the play already finished
  ASSERT_TRUE(t.reply("regist/", TestApp::envelope("true",
                                                   "<user_id>100000002</user_id>"
                                                   "<secret_id>sec2</secret_id>")));
  ASSERT_EQ(t.pendingCount(kRegist), 1);
  const auto form = t.sentForm(kRegist);
  EXPECT_EQ(field(form, "secret_id"), "sec2");
  EXPECT_EQ(field(form, "level"), "2");
  EXPECT_EQ(field(form, "response"), "83456");
  ASSERT_TRUE(t.failRequest(kRegist));
  EXPECT_FALSE(t.visible("menuErrorID"));
  EXPECT_FALSE(t.visible("menuErrorSystem"));
}
