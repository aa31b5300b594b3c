// The title's badge and notices as the window paints them. The PNG files are kept in the build
// directory under shell-shots/.
#include <gtest/gtest.h>

#include "shot_util.h"

namespace {

using namespace shelltest;
using testing_support::TestApp;

platform::CalendarTime day(int y, int m, int d) {
  return {y, m, d, 9, 0, 0};
}

// The title on 2026-12-23 with the review date as given; by default that day is processed
// already, so no day-start friend list is asked for.
void titleOn(TestApp& t, const std::string& nextMsgDate,
             const std::string& lastStartedDate = "2026-12-23") {
  t.clock.setLocal(day(2026, 12, 23));
  t.start();
  t.user().nextMsgDate = nextMsgDate;
  t.user().lastStartedDate = lastStartedDate;
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
}

std::string badgeReply(const std::string& n) {
  return TestApp::envelope("true", "", "", "<badge>" + n + "</badge>");
}

// Share of the rectangle's pixels that are strongly red.
double redShare(const QImage& img, ui::Rect r) {
  int red = 0, n = 0;
  for (int y = int(r.y); y < int(r.y + r.h); ++y) {
    for (int x = int(r.x); x < int(r.x + r.w); ++x) {
      const QColor c = img.pixelColor(x, y);
      red += c.red() > 180 && c.red() - c.green() > 100;
      ++n;
    }
  }
  return n ? double(red) / n : 0;
}

// Count of white pixels inside the rectangle (the badge's digits).
int whiteCount(const QImage& img, ui::Rect r) {
  int n = 0;
  for (int y = int(r.y); y < int(r.y + r.h); ++y) {
    for (int x = int(r.x); x < int(r.x + r.w); ++x) n += luminance(img.pixelColor(x, y)) > 235;
  }
  return n;
}

TEST(TitleScreenshots, BadgeFromTheServiceReplyOnTheNewsButton) {
  TestApp t("ja");
  titleOn(t, "2099-01-01");
  const ui::Rect news = t.find("btnNews")->stageRect();
  const QImage none = shot(t, "title-badge-none-ja");
  ASSERT_TRUE(t.reply("badge/ios/", badgeReply("0")));
  ASSERT_FALSE(t.visible("badgeMC"));
  const ui::Rect badge = t.find("badgeMC")->stageRect();
  EXPECT_LT(redShare(none, badge), 0.02);

  for (const char* count : {"3", "12", "120", "4096"}) {
    SCOPED_TRACE(count);
    t.flow().gotoScene(app::SceneId::Other);
    t.back();
    ASSERT_TRUE(t.reply("badge/ios/", badgeReply(count)));
    ASSERT_TRUE(t.visible("badgeMC"));
    const QImage img = shot(t, std::string("title-badge-") + count + "-ja");
    // A red circle at the news button's upper right corner, its digits white inside it.
    EXPECT_GT(redShare(img, badge), 0.35);
    EXPECT_GT(badge.x + badge.w / 2, news.x + news.w * 0.6);
    EXPECT_LT(badge.y + badge.h / 2, news.y + news.h / 4);
    const ui::Rect inner{badge.x + 8, badge.y + 8, badge.w - 16, badge.h - 16};
    EXPECT_GT(whiteCount(img, inner), 12);
    // However many digits, they stay inside the circle: its left and right edges stay red.
    for (double x : {badge.x + 5, badge.x + badge.w - 6}) {
      const QColor edge = pixelAt(img, x, badge.y + badge.h / 2);
      EXPECT_GT(edge.red() - edge.green(), 100) << x;
    }
    // The button's own label is not covered.
    EXPECT_LT(redShare(img, {news.x + 20, news.y + 20, news.w - 70, news.h - 30}), 0.01);
  }
}

TEST(TitleScreenshots, EachNoticeOverTheDimmedTitle) {
  struct Case {
    const char* lang;
    const char* notice;
  };
  for (const Case& c :
       {Case{"ja", "menuBegin"}, Case{"en", "menuBegin"}, Case{"ja", "reviewMenu"},
        Case{"en", "reviewMenu"}, Case{"ja", "menuFriend"}, Case{"en", "menuFriend"}}) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.notice);
    TestApp t(c.lang);
    const std::string notice = c.notice;
    if (notice == "menuFriend") {
      // A new day whose friend list brings a request.
      titleOn(t, "2099-01-01", "2026-12-22");
      ASSERT_TRUE(
          t.reply("friend/list/", TestApp::envelope("true",
                                                    "<f><name>ゆき</name><user_id>U1</user_id>"
                                                    "<status>2</status></f>")));
    } else {
      titleOn(t, notice == "menuBegin" ? "" : "2026-12-01");
    }
    ASSERT_TRUE(t.visible(c.notice));
    ASSERT_TRUE(t.reply("badge/ios/", badgeReply("2")));
    const QImage img = shot(t, std::string("title-") + c.notice + "-" + c.lang);
    const ui::Rect card = t.find(c.notice)->stageRect();
    // A white card over a darkened title; the badge beneath is dimmed too.
    EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + card.h - 10)), 240);
    EXPECT_LT(luminance(meanColour(img, {0, 120, 480, 60})), 150);
    // The message is drawn: dark text on the card.
    int dark = 0;
    for (int y = int(card.y + 20); y < int(card.y + card.h / 2); ++y) {
      for (int x = int(card.x + 20); x < int(card.x + card.w - 20); ++x) {
        dark += luminance(img.pixelColor(x, y)) < 110;
      }
    }
    EXPECT_GT(dark, 200);
  }
}

}  // namespace

namespace {

TEST(TitleScreenshots, DayStartConnectionDialogOverTheWaitingTitle) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    t.clock.setLocal(day(2026, 12, 23));
    t.start();
    t.user().nextMsgDate = "2099-01-01";
    t.user().lastStartedDate = "2026-12-22";
    t.advance(3000);
    ASSERT_TRUE(t.failRequest("friend/list/"));
    ASSERT_TRUE(t.visible("menuErrorConnection"));
    const QImage img = shot(t, std::string("title-connection-error-") + lang);
    const ui::Rect card = t.find("menuErrorConnection")->stageRect();
    EXPECT_GT(luminance(pixelAt(img, card.x + 10, card.y + card.h - 10)), 240);
    // Both lines of the message are drawn inside the card, above its button.
    const ui::Rect msg = t.find("menuErrorConnection/errorMSG")->stageRect();
    const ui::Rect button = t.find("menuErrorConnection/btnY")->stageRect();
    int rowsWithInk = 0;
    for (int y = int(msg.y); y < int(button.y); ++y) {
      int dark = 0;
      for (int x = int(card.x + 10); x < int(card.x + card.w - 10); ++x) {
        dark += luminance(img.pixelColor(x, y)) < 110;
      }
      rowsWithInk += dark > 2;
    }
    EXPECT_GT(rowsWithInk, 30);
  }
}

}  // namespace
