#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/sharing.h"
#include "support/test_app.h"

using app::ShareFrom;
using testing_support::TestApp;

namespace {

const std::string kTwitter = "https://twitter.com/";
const std::string kMobile = "https://mobile.twitter.com/";
const std::string kSignIn = "https://twitter.com/i/flow/login";
const std::string kComplete = "https://twitter.com/intent/tweet/complete?latest_status_id=1";
const std::string kMessage = "今日のランキング 現在3位\nタイム：01'23\"45";

// On the world ranking screen of a registered player whose place in level 1's list for today is
// known, as the ranking screen leaves it before its share buttons are tapped.
void onRankingWorld(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userName = "me";
  t.user().userID = "100000001";
  t.user().secretID = "sec1";
  t.flow().gotoScene(app::SceneId::RankingWorld);
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", TestApp::envelope("true")));
  t.rankings().rankLevel = 1;
  t.rankings().rankMessage = kMessage;
  t.sound.calls.clear();
  t.webView.take();
}

std::string coverMessage(TestApp& t) {
  return t.text("coverScreenMC/msgMC");
}

bool tapped(const TestApp& t) {
  int n = 0;
  for (const auto& c : t.sound.calls) n += c.what == "play" && c.asset == "SeTap";
  return n == 1;
}

// Open, closed: the three parts of a Twitter share come and go together.
void expectOpen(TestApp& t) {
  EXPECT_TRUE(t.sharing().twitterOpen());
  EXPECT_TRUE(t.visible("coverScreenMC/msgBandMC"));
  EXPECT_TRUE(t.webView.exists());
  EXPECT_TRUE(t.visible("tw_closeBtn"));
  EXPECT_TRUE(t.visible("coverScreenMC"));
}

void expectClosed(TestApp& t) {
  EXPECT_FALSE(t.sharing().twitterOpen());
  EXPECT_FALSE(t.webView.exists());
  EXPECT_EQ(t.find("tw_closeBtn"), nullptr);
  EXPECT_FALSE(t.visible("coverScreenMC"));
}

std::string intentFor(TestApp& t) {
  return app::twitterIntentURL(
      t.settings().twitterIntent,
      app::twitterText(ShareFrom::World, t.config().appName, "ふつう", kMessage, t.config().ftURL));
}

}  // namespace

TEST(TwitterShare, OpensThePageOverTheScreenAboveTheStrip) {
  TestApp t;
  onRankingWorld(t);
  t.sharing().goTwitter(ShareFrom::World);
  EXPECT_TRUE(tapped(t));
  expectOpen(t);
  EXPECT_EQ(coverMessage(t), "Now Access to Twitter");
  const std::string intent = intentFor(t);
  EXPECT_EQ(t.webView.take(), (std::vector<std::string>{"create 0,0,480,700", "load " + intent}));
  EXPECT_EQ(t.sharing().tw_sendMSG, intent);
  EXPECT_EQ(t.sharing().tw_postMessage,
            "【迷路】 ワールドランキング 難易度：ふつう で今日のランキング 現在3位%0D"
            "タイム：01'23\"45 %0D" +
                t.config().ftURL);
  // The close button in the bottom right corner, in the strip the page leaves free, and the
  // cover's message beside it in the same strip.
  const ui::Rect b = t.find("tw_closeBtn")->stageRect();
  EXPECT_GE(b.y, 700);
  EXPECT_LE(b.y + b.h, 800);
  EXPECT_GT(b.x + b.w, 440);
  const ui::Rect m = t.find("coverScreenMC/msgMC")->stageRect();
  EXPECT_GE(m.y, 700);
  EXPECT_LE(m.x + m.w, b.x);
  // Nothing of the screen beneath takes a tap while the share is open.
  EXPECT_FALSE(t.tap("btnReturn"));
  EXPECT_EQ(t.scene(), "rankingWorld");
}

// What the page's addresses do, step by step: sign-ins land on the home page, a post ends on a
// page whose address says "complete", other pages change nothing.
TEST(TwitterShare, LocationRules) {
  struct Step {
    std::string arrive;
    bool open;                       // after the step
    std::vector<std::string> calls;  // asked of the web view by the step
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::string intentMark = "<intent>";
  const Case cases[] = {
      {"signed in, posts", {{kComplete, false, {"dispose"}}}},
      {"signs in, lands home, posts",
       {{kSignIn, true, {}},
        {kTwitter, true, {"stop", "load " + intentMark}},
        {kComplete, false, {"dispose"}}}},
      {"home twice: closed without posting",
       {{kTwitter, true, {"stop", "load " + intentMark}}, {kTwitter, false, {"dispose"}}}},
      {"the mobile home page counts as home",
       {{kMobile, true, {"stop", "load " + intentMark}}, {kMobile, false, {"dispose"}}}},
      {"either form, once each",
       {{kMobile, true, {"stop", "load " + intentMark}}, {kTwitter, false, {"dispose"}}}},
      {"only the exact home address",
       {{"https://twitter.com", true, {}},
        {"https://twitter.com/home", true, {}},
        {"https://twitter.com/?lang=ja", true, {}}}},
      {"complete anywhere in the address",
       {{"https://x.example/a?state=completed", false, {"dispose"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp t;
    onRankingWorld(t);
    t.sharing().goTwitter(ShareFrom::World);
    const std::string intent = intentFor(t);
    t.webView.take();
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.arrive);
      ASSERT_TRUE(t.webView.arrive(s.arrive));
      std::vector<std::string> want = s.calls;
      for (std::string& w : want)
        if (w == "load " + intentMark) w = "load " + intent;
      EXPECT_EQ(t.webView.take(), want);
      if (s.open)
        expectOpen(t);
      else
        expectClosed(t);
    }
    EXPECT_EQ(t.scene(), "rankingWorld");
  }
}

TEST(TwitterShare, ALoadErrorOnlyChangesTheMessage) {
  TestApp t;
  onRankingWorld(t);
  t.sharing().goTwitter(ShareFrom::Friend);
  t.webView.take();
  ASSERT_TRUE(t.webView.fail());
  EXPECT_EQ(coverMessage(t), "Twitter Access Error");
  expectOpen(t);
  EXPECT_TRUE(t.webView.take().empty());
  // The page may still get somewhere after the error.
  ASSERT_TRUE(t.webView.arrive(kComplete));
  expectClosed(t);
}

TEST(TwitterShare, TheCloseButtonEndsTheShare) {
  TestApp t("en");
  onRankingWorld(t);
  t.sharing().goTwitter(ShareFrom::World);
  EXPECT_EQ(t.text("tw_closeBtn"), "Close");
  t.webView.take();
  ASSERT_TRUE(t.webView.fail());
  t.sound.calls.clear();
  ASSERT_TRUE(t.tap("tw_closeBtn"));
  EXPECT_TRUE(tapped(t));
  EXPECT_EQ(t.webView.take(), std::vector<std::string>{"dispose"});
  expectClosed(t);
  EXPECT_FALSE(t.webView.arrive(kComplete));
  // The screen takes taps again, and the cover's message is back where it was, without its band.
  EXPECT_LT(t.find("coverScreenMC/msgMC")->stageRect().y, 700);
  EXPECT_FALSE(t.find("coverScreenMC/msgBandMC")->visible);
  EXPECT_TRUE(t.tap("btnReturn"));
  // A second share opens as the first did.
  ASSERT_TRUE(t.tap("btnWorld"));
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", TestApp::envelope("true")));
  t.sharing().goTwitter(ShareFrom::World);
  expectOpen(t);
  ASSERT_TRUE(t.webView.arrive(kComplete));
  expectClosed(t);
}

// The back key while the page is open closes the share as its close button does and leaves the
// player on the ranking screen; only the next press goes to the title.
TEST(TwitterShare, TheBackKeyClosesTheShareFirst) {
  TestApp t;
  onRankingWorld(t);
  t.sharing().goTwitter(ShareFrom::World);
  t.webView.take();
  t.back();
  EXPECT_EQ(t.scene(), "rankingWorld");
  EXPECT_EQ(t.webView.take(), std::vector<std::string>{"dispose"});
  expectClosed(t);
  EXPECT_FALSE(t.visible("coverScreenMC/msgBandMC"));
  EXPECT_FALSE(t.webView.arrive(kComplete));
  // The screen is usable again: its tabs load, and the back key now leaves it.
  ASSERT_TRUE(t.tap("btnWeek"));
  EXPECT_EQ(t.pendingCount("ranking/maze/list/world/weekly/"), 1);
  ASSERT_TRUE(t.reply("ranking/maze/list/world/weekly/", TestApp::envelope("true")));
  t.back();
  EXPECT_EQ(t.scene(), "title");
}

// Leaving the screen while the page is open takes the page and its button with it; the page's
// late events reach nothing.
TEST(TwitterShare, LeavingTheScreenWhileOpen) {
  TestApp t;
  onRankingWorld(t);
  t.sharing().goTwitter(ShareFrom::World);
  t.webView.take();
  t.flow().gotoScene(app::SceneId::Title);
  EXPECT_EQ(t.scene(), "title");
  EXPECT_EQ(t.webView.take(), std::vector<std::string>{"dispose"});
  EXPECT_FALSE(t.sharing().twitterOpen());
  EXPECT_EQ(t.find("tw_closeBtn"), nullptr);
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_FALSE(t.webView.arrive(kComplete));
  EXPECT_TRUE(t.tap("btnRanking"));
}

TEST(LineShare, OpensTheLinkWithNoCover) {
  TestApp t;
  onRankingWorld(t);
  t.sharing().goLine(ShareFrom::Friend);
  EXPECT_TRUE(tapped(t));
  const std::string text =
      "【迷路】 お友達ランキング 難易度：ふつう で" + kMessage + " \n" + t.config().ftURL;
  const std::string url = app::lineURL(t.settings().lineLink, text);
  EXPECT_EQ(t.browser.opened, std::vector<std::string>{url});
  EXPECT_EQ(t.sharing().ln_sendMSG, url);
  EXPECT_EQ(url.rfind("https://line.me/R/msg/text/?", 0), 0u);
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_TRUE(t.webView.take().empty());
  EXPECT_EQ(t.scene(), "rankingWorld");
  EXPECT_TRUE(t.tap("btnReturn"));
}

TEST(FacebookShare, ANoticeThenTheCoverGoes) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    onRankingWorld(t);
    t.sharing().goFacebook(ShareFrom::World);
    EXPECT_TRUE(tapped(t));
    EXPECT_EQ(coverMessage(t), "Now Access to Facebook");
    EXPECT_TRUE(t.visible("coverScreenMC"));
    EXPECT_TRUE(t.visible("fb_noticeMC"));
    EXPECT_EQ(t.text("fb_noticeMC/fb_noticeText"), std::string(lang) == "ja"
                                                       ? "Facebookへの投稿は\nご利用いただけません"
                                                       : "Sharing to Facebook\nis not available");
    EXPECT_EQ(t.sharing().fb_postMessage, "【" + t.config().appName +
                                              "】 ワールドランキング 難易度：ふつう で" + kMessage +
                                              " \n" + t.config().ftURL);
    EXPECT_FALSE(t.tap("btnReturn"));
    t.advance(app::Sharing::kFacebookNoticeMs - 50);
    EXPECT_TRUE(t.visible("fb_noticeMC"));
    t.advance(100);
    EXPECT_EQ(t.find("fb_noticeMC"), nullptr);
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_TRUE(t.browser.opened.empty());
    EXPECT_TRUE(t.webView.take().empty());
  }
}

TEST(FacebookShare, ClosedByItsButtonOrByLeaving) {
  TestApp t;
  onRankingWorld(t);
  t.sharing().goFacebook(ShareFrom::Friend);
  ASSERT_TRUE(t.tap("fb_noticeMC/fb_closeBtn"));
  EXPECT_EQ(t.find("fb_noticeMC"), nullptr);
  EXPECT_FALSE(t.visible("coverScreenMC"));
  t.advance(app::Sharing::kFacebookNoticeMs * 2);
  EXPECT_FALSE(t.visible("coverScreenMC"));

  // The back key closes the notice first; the next press leaves the screen.
  t.sharing().goFacebook(ShareFrom::Friend);
  t.back();
  EXPECT_EQ(t.scene(), "rankingWorld");
  EXPECT_EQ(t.find("fb_noticeMC"), nullptr);
  EXPECT_FALSE(t.visible("coverScreenMC"));
  t.advance(app::Sharing::kFacebookNoticeMs * 2);
  EXPECT_FALSE(t.visible("coverScreenMC"));
  t.back();
  EXPECT_EQ(t.scene(), "title");

  t.flow().gotoScene(app::SceneId::RankingWorld);
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", TestApp::envelope("true")));
  t.sharing().goFacebook(ShareFrom::World);
  t.flow().gotoScene(app::SceneId::Title);
  EXPECT_EQ(t.find("fb_noticeMC"), nullptr);
  t.advance(app::Sharing::kFacebookNoticeMs * 2);
  EXPECT_EQ(t.scene(), "title");
  EXPECT_FALSE(t.visible("coverScreenMC"));
}

// A list that failed to load leaves the last good load in place: what is shared names the level
// and the period that are shown, never the choice that failed.
TEST(Shares, AfterAFailedListLoad) {
  TestApp t;
  onRankingWorld(t);
  // Level 2 shown, then this week's list fails to load.
  ASSERT_TRUE(t.tap("btn_5"));
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", TestApp::envelope("true")));
  ASSERT_TRUE(t.tap("btnWeek"));
  ASSERT_TRUE(t.failRequest("ranking/maze/list/world/weekly/"));
  ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
  ASSERT_FALSE(t.visible("coverScreenMC"));
  const std::string shown = "すべてのランキング 現在\u3000順位外";
  ASSERT_EQ(t.rankings().rankMessage, shown);
  EXPECT_FALSE(t.visible("markWeek"));
  EXPECT_TRUE(t.visible("markAll"));

  t.sharing().goTwitter(ShareFrom::World);
  const std::string tweet = t.sharing().tw_postMessage;
  const std::string tail = shown + " %0D" + t.config().ftURL;
  ASSERT_GE(tweet.size(), tail.size());
  EXPECT_EQ(tweet.substr(tweet.size() - tail.size()), tail);
  EXPECT_NE(tweet.find("難易度：むずかしい"), std::string::npos);
  EXPECT_EQ(t.webView.loaded, app::twitterIntentURL(t.settings().twitterIntent, tweet));
  ASSERT_TRUE(t.tap("tw_closeBtn"));

  t.sharing().goLine(ShareFrom::World);
  ASSERT_EQ(t.browser.opened.size(), 1u);
  const std::string lineTail = app::percentEncode(shown + " \n" + t.config().ftURL);
  const std::string& url = t.browser.opened[0];
  ASSERT_GE(url.size(), lineTail.size());
  EXPECT_EQ(url.substr(url.size() - lineTail.size()), lineTail);
}

// Hosts from the settings: a test or a staging build points the shares elsewhere.
TEST(Shares, ToTheConfiguredHosts) {
  app::DeploymentSettings s;
  s.twitterIntent = "http://127.0.0.1:9001/";
  s.twitterHome = "http://127.0.0.1:9001/home/";
  s.twitterHomeMobile = "http://127.0.0.1:9001/m/";
  s.lineLink = "http://127.0.0.1:9002/";
  TestApp t("ja", s);
  onRankingWorld(t);
  t.sharing().goTwitter(ShareFrom::World);
  EXPECT_EQ(t.webView.loaded.rfind("http://127.0.0.1:9001/intent/tweet?text=", 0), 0u);
  // The public home page is just another page now.
  ASSERT_TRUE(t.webView.arrive(kTwitter));
  expectOpen(t);
  ASSERT_TRUE(t.webView.arrive("http://127.0.0.1:9001/home/"));
  ASSERT_TRUE(t.webView.arrive("http://127.0.0.1:9001/m/"));
  expectClosed(t);
  t.sharing().goLine(ShareFrom::World);
  ASSERT_EQ(t.browser.opened.size(), 1u);
  EXPECT_EQ(t.browser.opened[0].rfind("http://127.0.0.1:9002/R/msg/text/?", 0), 0u);
}

// ---- From the ranking screens' own buttons ----

namespace {

// A registered player on the world ranking of level 1 for today, where the player is third in
// 01'23"45; the all-time list of the entry answered first.
void onWorldTodayThird(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userName = "me";
  t.user().userID = "100000001";
  t.user().secretID = "sec1";
  t.rankings().openLevel = 1;
  ASSERT_TRUE(t.tap("btnRanking"));
  ASSERT_TRUE(t.tap("btnWorld"));
  ASSERT_EQ(t.scene(), "rankingWorld");
  ASSERT_TRUE(t.reply("ranking/maze/list/world/past/", TestApp::envelope("true")));
  ASSERT_TRUE(t.tap("btnDay"));
  std::string rows;
  const char* ids[] = {"7", "8", "100000001"};
  for (int i = 0; i < 3; ++i)
    rows += TestApp::rankingRow(i + 1, ids[i], "p" + std::to_string(i), i == 2 ? 83456 : 50000 + i);
  ASSERT_TRUE(t.reply("ranking/maze/list/world/daily/", TestApp::envelope("true", rows)));
  ASSERT_FALSE(t.visible("coverScreenMC"));
  t.sound.calls.clear();
  t.webView.take();
}

}  // namespace

TEST(SharesFromTheWorldScreen, EachButtonWithThePlaceOfTheListShown) {
  TestApp t;
  onWorldTodayThird(t);
  const std::string link = t.config().ftURL;

  ASSERT_TRUE(t.tap("btnLine"));
  const std::string line =
      "【迷路】 ワールドランキング 難易度：ふつう で今日のランキング 現在3位\n"
      "タイム：01'23\"45 \n" +
      link;
  EXPECT_EQ(t.browser.opened, std::vector<std::string>{app::lineURL(t.settings().lineLink, line)});
  EXPECT_FALSE(t.visible("coverScreenMC"));

  ASSERT_TRUE(t.tap("btnTwitter"));
  expectOpen(t);
  const std::string tweet =
      "【迷路】 ワールドランキング 難易度：ふつう で今日のランキング 現在3位%0D"
      "タイム：01'23\"45 %0D" +
      link;
  EXPECT_EQ(t.webView.take(),
            (std::vector<std::string>{
                "create 0,0,480,700",
                "load " + app::twitterIntentURL(t.settings().twitterIntent, tweet)}));
  EXPECT_FALSE(t.tap("btnLine"));
  ASSERT_TRUE(t.webView.arrive(kComplete));
  expectClosed(t);

  ASSERT_TRUE(t.tap("btnFacebook"));
  EXPECT_TRUE(t.visible("fb_noticeMC"));
  EXPECT_EQ(t.sharing().fb_postMessage, line);
  t.advance(app::Sharing::kFacebookNoticeMs + 100);
  EXPECT_FALSE(t.visible("coverScreenMC"));
  // The screen is as it was: its tabs load again, its back button leaves.
  ASSERT_TRUE(t.tap("btnWeek"));
  EXPECT_EQ(t.pendingCount("ranking/maze/list/world/weekly/"), 1);
  ASSERT_TRUE(t.reply("ranking/maze/list/world/weekly/", TestApp::envelope("true")));
  ASSERT_TRUE(t.tap("btnReturn"));
  EXPECT_EQ(t.scene(), "ranking");
}

// The friend screen's buttons share its own words; the back key during its share closes it.
TEST(SharesFromTheFriendScreen, TheBackKeyClosesAnOpenShare) {
  TestApp t;
  t.startToTitle();
  if (t.visible("menuBegin")) t.tap("menuBegin/btnClose");
  t.user().userID = "100000001";
  t.user().secretID = "sec1";
  ASSERT_TRUE(t.tap("btnRanking"));
  ASSERT_TRUE(t.tap("btnFriend"));
  ASSERT_EQ(t.scene(), "rankingFriend");
  ASSERT_TRUE(t.reply("ranking/maze/list/friend/past/", TestApp::envelope("true")));
  ASSERT_TRUE(t.tap("btnTwitter"));
  EXPECT_NE(t.sharing().tw_postMessage.find(
                "お友達ランキング 難易度：やさしい ですべてのランキング 現在\u3000順位外 %0D"),
            std::string::npos)
      << t.sharing().tw_postMessage;
  expectOpen(t);
  t.back();
  EXPECT_EQ(t.scene(), "rankingFriend");
  expectClosed(t);
  t.back();
  EXPECT_EQ(t.scene(), "title");
}
