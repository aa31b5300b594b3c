// The one way the game sends a request to its service and how each request ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "net/requests.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

// Completions and errors are counted apart, so a handler that runs twice, or both handlers running
// for one request, shows up. The handlers hold a reference to this object, so it must stay alive
// until the request has ended.
struct Ending {
  std::optional<net::Outcome> completed;  // set when onComplete ran
  int errors = 0;                         // times onError ran
  int completions = 0;
};

// Sends one "getname/" request whose handlers record how it ended.
void sendRecorded(TestApp& t, Ending& e, const std::string& secret = "s") {
  t.service().send(
      net::syncUserName(secret),
      [&e](const net::Completion& c) {
        e.completed = c.outcome;
        ++e.completions;
      },
      [&e] { ++e.errors; });
}

TEST(ServiceClient, EachEndingRunsExactlyOneHandler) {
  struct Case {
    const char* what;
    std::optional<std::string> body;  // nullopt: transport failure
    std::optional<net::Outcome> completed;
  };
  // The result text is matched exactly, so "TRUE" is neither success nor refusal, just like a
  // well-formed reply with no result at all. A body that cannot be parsed still reaches
  // onComplete, as malformed; only a transport failure goes to onError.
  const Case cases[] = {
      {"true", TestApp::envelope("true", "<name>a</name>"), net::Outcome::success},
      {"false", TestApp::envelope("false", "", "no"), net::Outcome::refusal},
      {"TRUE in capitals", TestApp::envelope("TRUE"), net::Outcome::neither},
      {"no result", "<response><data/></response>", net::Outcome::neither},
      {"not XML", "<response><result>true</result>", net::Outcome::malformed},
      {"empty body", "", net::Outcome::malformed},
      {"transport failure", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    t.startToTitle();
    Ending e;
    sendRecorded(t, e);
    EXPECT_EQ(t.service().pending(), 1);
    ASSERT_TRUE(c.body ? t.reply("getname/", *c.body) : t.failRequest("getname/"));
    // For the transport failure both sides are nullopt, which shows that onComplete never ran.
    EXPECT_EQ(e.completed, c.completed);
    EXPECT_EQ(e.completions, c.completed ? 1 : 0);
    EXPECT_EQ(e.errors, c.completed ? 0 : 1);
    EXPECT_EQ(t.service().pending(), 0);
  }
}

TEST(ServiceClient, PostsTheFormToTheBaseUrlAndPath) {
  app::DeploymentSettings s;
  // The path is appended directly, so the base URL has to end with a slash.
  s.productionBaseURL = "http://127.0.0.1:9/svc/";
  TestApp t("ja", s);
  t.startToTitle();
  const std::size_t before = t.http.pending.size();
  // Both handlers are left empty; the request must be sent all the same.
  t.service().send(net::changeUserName("sec", "迷路 a&b"), {}, {});
  ASSERT_EQ(t.http.pending.size(), before + 1);
  EXPECT_EQ(t.http.pending.back().url, "http://127.0.0.1:9/svc/changename/");
  // An unescaped & would split the name into two fields. Comparing the whole vector also fixes the
  // order of the fields and rules out extra ones.
  const auto form = t.sentForm("changename/");
  const std::vector<std::pair<std::string, std::string>> want = {{"secret_id", "sec"},
                                                                 {"name", "迷路 a&b"}};
  EXPECT_EQ(form, want);
}

TEST(ServiceClient, ARequestWithoutAnEndFailsAfterThirtySecondsAndItsLateReplyIsDropped) {
  TestApp t;
  t.startToTitle();
  Ending e;
  sendRecorded(t, e);
  // One millisecond short of the limit the request is still pending and no handler has run.
  t.advanceTimeOnly(app::ServiceClient::kTimeoutMs - 1);
  EXPECT_EQ(e.errors, 0);
  EXPECT_EQ(t.service().pending(), 1);
  t.advanceTimeOnly(1);
  EXPECT_EQ(e.errors, 1);
  EXPECT_EQ(t.service().pending(), 0);
  // The transfer given up on is aborted: nothing of it can come back.
  EXPECT_EQ(t.pendingCount("getname/"), 0);
  // Comparing the full list also requires that exactly one transfer was cancelled.
  EXPECT_EQ(t.http.cancelledUrls, std::vector<std::string>{t.service().sBaseURL + "getname/"});
  EXPECT_EQ(e.completions, 0);
  EXPECT_EQ(e.errors, 1);
}

TEST(ServiceClient, AnAnswerInTimeLeavesNoTimerBehind) {
  TestApp t;
  t.startToTitle();
  const std::size_t timers = t.scheduler.pendingTimers();
  Ending e;
  sendRecorded(t, e);
  // Every request out holds one timer of its own, which the answer must remove again.
  EXPECT_EQ(t.scheduler.pendingTimers(), timers + 1);
  ASSERT_TRUE(t.reply("getname/", TestApp::envelope("true")));
  EXPECT_EQ(t.scheduler.pendingTimers(), timers);
  // Twice the limit passes, so a timeout left armed would run onError after the completion.
  t.advanceTimeOnly(app::ServiceClient::kTimeoutMs * 2);
  EXPECT_EQ(e.completions, 1);
  EXPECT_EQ(e.errors, 0);
}

TEST(ServiceClient, OverlappingRequestsEachSeeWhatTheirOwnRequestKept) {
  TestApp t;
  t.startToTitle();
  std::vector<std::string> seen;
  for (const std::string name : {"first", "second"})
    t.service().send(
        net::nameEntry(name),
        [&seen, name](const net::Completion& c) { seen.push_back(name + ":" + c.reply.result); },
        [&seen, name] { seen.push_back(name + ":error"); });
  // The replies come back in the other order.
  auto& pending = t.http.pending;
  // Nothing else may be outstanding, since the front entry is taken for "first" and the back one
  // for "second".
  ASSERT_EQ(pending.size(), 2u);
  auto second = std::move(pending.back().done);
  auto first = std::move(pending.front().done);
  // Both callbacks have been moved out by now, so they can be called in any order without
  // depending on the list.
  pending.clear();
  platform::HttpResult ok{true, 200, TestApp::envelope("false"), ""};
  second(ok);
  // A default HttpResult counts as a transport failure, so "first" ends in its error handler even
  // though "second" has already been answered. Each handler reports the name it captured when its
  // own request was sent.
  first(platform::HttpResult{});
  const std::vector<std::string> want = {"second:false", "first:error"};
  EXPECT_EQ(seen, want);
}

TEST(ServiceClient, ACompletionAfterItsSceneWasLeftChangesStateButNoControl) {
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "scene left" : "scene still shown");
    TestApp t;
    t.startToTitle();
    int state = 0, ui = 0, errState = 0, errUi = 0;
    // Taken while the title is shown, so the guards belong to that showing and not to the scene
    // entered later.
    auto& scope = t.flow().scope();
    // Two identical requests go out so that one can be answered and the other failed, covering
    // both guarded handlers in one run.
    for (int i = 0; i < 2; ++i)
      t.service().send(net::syncUserName("s"),
                       scope.guard([&](const net::Completion&) { ++state; },
                                   [&](const net::Completion&) { ++ui; }),
                       scope.guard([&] { ++errState; }, [&] { ++errUi; }));
    if (leave) t.flow().gotoScene(app::SceneId::Other);
    ASSERT_TRUE(t.reply("getname/", TestApp::envelope("true")));
    ASSERT_TRUE(t.failRequest("getname/"));
    // The first function given to guard() runs whether or not the scene was left; the second runs
    // only while it is still shown. After leaving, the counts are 1 and 1 for state but 0 and 0
    // for controls.
    EXPECT_EQ(state, 1);
    EXPECT_EQ(errState, 1);
    EXPECT_EQ(ui, leave ? 0 : 1);
    EXPECT_EQ(errUi, leave ? 0 : 1);
  }
}

TEST(ServiceClient, ConnectionTextsFollowTheLanguage) {
  struct Case {
    const char* lang;
    const char* text;
    const char* dayStart;
  };
  const Case cases[] = {
      {"ja", "通信エラーが発生しました",
       "通信エラーが発生しました。\n電波の良い所で再度ためしてください。"},
      {"en", "Connect error", "Connect error\nPlease try again."},
      {"fr", "Connect error", "Connect error\nPlease try again."},
  };
  // The texts are available without starting the app. French gets the English wording, as only
  // "ja" selects Japanese.
  for (const Case& c : cases) {
    TestApp t(c.lang);
    EXPECT_EQ(t.service().getServerConnectErrorMsg(), c.text) << c.lang;
    EXPECT_EQ(t.service().getDayStartServerConnectErrorMsg(), c.dayStart) << c.lang;
  }
}

TEST(ServiceClient, RepliesStillOutWhenTheAppEndsReachNothing) {
  auto t = std::make_unique<TestApp>();
  t->startToTitle();
  bool ran = false;
  t->service().send(
      net::syncUserName("s"), [&](const net::Completion&) { ran = true; }, [&] { ran = true; });
  // The callback is moved out and its entry dropped before end(), so the test can still deliver a
  // reply once the app is gone.
  auto done = std::move(t->http.pending.back().done);
  t->http.pending.pop_back();
  t->end();
  done(platform::HttpResult{true, 200, TestApp::envelope("true"), ""});
  // Time then runs to the request's limit as well, so neither the late reply nor a leftover
  // timeout may reach a handler.
  t->advanceTimeOnly(app::ServiceClient::kTimeoutMs);
  EXPECT_FALSE(ran);
}

}  // namespace
