// The news screen with scripted service replies: rows of their own heights, reading marks the
// news read, failures, and links opened from a row.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "screens/info/news.h"
#include "storage/user_record.h"
#include "support/test_app.h"

using testing_support::TestApp;

namespace {

const std::string kNews = "information/maze/jp.xml";

struct Item {
  std::string comment;  // as the document carries it: XML-escaped
  std::string date;
};

std::string document(const std::vector<Item>& items) {
  std::string out = "<news>";
  for (const Item& i : items)
    out += "<info><comment>" + i.comment + "</comment><date>" + i.date + "</date></info>";
  return out + "</news>";
}

// On the title with the first-run notice closed, then on the news screen with its request out.
void onNews(TestApp& t) {
  t.startToTitle();
  if (t.visible("menuBegin")) {
    ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  }
  // The same day as the title's start, so that coming back asks for no day-start list.
  t.clock.setLocal({2026, 12, 23, 11, 2, 3});
  ASSERT_TRUE(t.tap("btnNews"));
  ASSERT_EQ(t.scene(), "news");
  ASSERT_EQ(t.pendingCount(kNews), 1);
}

ui::Control* row(TestApp& t, int i) {
  return t.find("listBaseMC/newsDocMC" + std::to_string(i));
}

int rowCount(TestApp& t) {
  ui::Control* base = t.find("listBaseMC");
  return base ? static_cast<int>(base->children().size()) : -1;
}

std::string savedNewsDay(TestApp& t) {
  auto saved = storage::UserRecordStore(t.paths.priv, "UserInfo").load();
  if (!saved) return "(no record)";
  return std::get<std::string>((*saved)[storage::save_pos::checkNewsDay]);
}

// A press and release at the stage point of character `index` of a row's text, as the fake
// text measure lays it out.
void tapCharacter(TestApp& t, int rowIndex, std::size_t index) {
  ui::Control* text = t.find("listBaseMC/newsDocMC" + std::to_string(rowIndex) + "/newsText");
  ASSERT_NE(text, nullptr);
  ASSERT_LT(index, text->text.size());
  const auto [x, y] =
      t.textMeasure.charCentre(index, text->rect.w, text->fontSize, text->lineSpacing);
  const ui::Point at = text->stagePos();
  t.touch(1, {at.x + x, at.y + y}, {at.x + x, at.y + y});
}

}  // namespace

TEST(NewsScreen, RowsStackByTheirMeasuredHeights) {
  TestApp t;
  onNews(t);
  // Lines of 28.6 + 10 units: heights with fractions.
  t.textMeasure.lineFactor = 1.43;
  const std::string longText(300, 'x');
  ASSERT_TRUE(t.reply(kNews, document({{"&lt;b&gt;短い&lt;/b&gt;", "2026-12-20"},
                                       {longText, "2026-12-10"},
                                       {"three", "2026-12-01"},
                                       {"four", "2026-11-30"},
                                       {longText, "2026-11-01"}})));
  ASSERT_EQ(rowCount(t), 5);
  EXPECT_EQ(t.text("listBaseMC/newsDocMC0/dateText"), "2026年12月20日");
  EXPECT_EQ(t.text("listBaseMC/newsDocMC0/newsText"), "<b>短い</b>");
  EXPECT_EQ(t.find("listBaseMC/newsDocMC0/newsText")->kind, ui::Kind::HtmlText);
  EXPECT_EQ(t.find("listBaseMC/newsDocMC0/newsText")->lineSpacing, 10);

  // Each row starts at the whole part of where the one above it ends, so rows meet without a
  // gap and never overlap.
  double y = 0;
  std::vector<double> heights;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ui::Control* r = row(t, i);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->rect.x, 0);
    EXPECT_EQ(r->rect.y, y);
    // The row's parts in their order: text, 10 below it the separator, 5 below that the end.
    ui::Control* text = r->get("newsText");
    ui::Control* sep = r->get("separateMC");
    ui::Control* base = r->get("baseMC");
    const double measured =
        t.textMeasure.htmlHeight(text->text, text->rect.w, text->fontSize, text->lineSpacing);
    EXPECT_DOUBLE_EQ(text->rect.h, measured + 10);
    EXPECT_DOUBLE_EQ(sep->rect.y, text->rect.y + text->rect.h + 10);
    EXPECT_DOUBLE_EQ(base->rect.y + base->rect.h, sep->rect.y + sep->rect.h + 5);
    EXPECT_NE(base->rect.h, std::floor(base->rect.h)) << "the fixture should give fractions";
    heights.push_back(base->rect.h);
    y += std::floor(base->rect.h);
  }
  // The long comment wraps into more lines than the short one.
  EXPECT_GT(heights[1], heights[0] + 3 * 38);
  EXPECT_EQ(heights[4], heights[1]);
  // The lowest position brings the bottom of the last row to the bottom of the window.
  const double window = t.find("listMaskMC")->rect.h;
  EXPECT_EQ(t.flick().listMaxHeight, static_cast<int>(y - window - 144));
  ASSERT_GT(t.flick().listMaxHeight, 0);
  EXPECT_EQ(t.flick().contentY(), 144);
  EXPECT_FALSE(t.visible("emptyMC"));

  // A long drag up and its easing end with the last row's bottom at the window's bottom.
  t.press({240, 600});
  for (int step = 1; step <= 40; ++step) t.drag({240, 600.0 - step * 100});
  t.release({240, -3400});
  t.frames(200);
  EXPECT_EQ(t.flick().contentY(), -t.flick().listMaxHeight);
  ui::Control* last = row(t, 4);
  EXPECT_NEAR(last->stagePos().y + std::floor(last->rect.h), 144 + window, 1);
  // Leaving releases the items with their memory.
  ASSERT_TRUE(t.tap("btnReturn"));
  EXPECT_EQ(t.rankings().newsList.capacity(), 0u);
}

// A row's date is the day as a player reads it, in the player's language, without the seconds
// (or the time) of the service's form; a date of another form is shown as it came.
TEST(NewsScreen, DatesShowTheDayInThePlayersLanguage) {
  struct Case {
    const char* sent;
    const char* ja;
    const char* en;
  };
  const Case cases[] = {
      {"2025-04-01 10:00:00", "2025年4月1日", "Apr 1, 2025"},
      {"2026-12-20 23:59", "2026年12月20日", "Dec 20, 2026"},
      {"2026-01-09", "2026年1月9日", "Jan 9, 2026"},
      // Not the service's form: as it came.
      {"2026-13-01 10:00:00", "2026-13-01 10:00:00", "2026-13-01 10:00:00"},
      {"2026-12-20 25:00:00", "2026-12-20 25:00:00", "2026-12-20 25:00:00"},
      {"2026-12-20T10:00:00", "2026-12-20T10:00:00", "2026-12-20T10:00:00"},
      {"20 Dec 2026", "20 Dec 2026", "20 Dec 2026"},
      {"2026-12", "2026-12", "2026-12"},
      {"", "", ""},
  };
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    onNews(t);
    std::vector<Item> items;
    for (const Case& c : cases) items.push_back({"news", c.sent});
    ASSERT_TRUE(t.reply(kNews, document(items)));
    ASSERT_EQ(rowCount(t), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].sent);
      EXPECT_EQ(t.text("listBaseMC/newsDocMC" + std::to_string(i) + "/dateText"),
                std::string(lang) == "ja" ? cases[i].ja : cases[i].en);
    }
  }
}

TEST(NewsScreen, AnEmptyReplyShowsAStillEmptyScreenAndMarksTheNewsRead) {
  TestApp t;
  onNews(t);
  const std::string before = t.user().checkNewsDay;
  ASSERT_NE(before, "2026-12-23 11:02:03");
  ASSERT_TRUE(t.reply(kNews, "<news/>"));
  EXPECT_EQ(rowCount(t), 0);
  EXPECT_TRUE(t.visible("emptyMC"));
  EXPECT_FALSE(t.visible("coverScreenMC"));
  EXPECT_EQ(t.user().checkNewsDay, "2026-12-23 11:02:03");
  EXPECT_EQ(savedNewsDay(t), "2026-12-23 11:02:03");
  // Neither a drag nor a flick moves it.
  t.press({240, 400});
  t.drag({240, 200});
  t.drag({240, 100});
  t.release({240, 80});
  t.frames(60);
  EXPECT_EQ(t.flick().contentY(), 144);
  // The next title visit asks for the badge with the moment read.
  ASSERT_TRUE(t.tap("btnReturn"));
  ASSERT_EQ(t.scene(), "title");
  const auto form = t.sentForm("badge/ios/");
  ASSERT_FALSE(form.empty());
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"date", "2026-12-23 11:02:03"}));
}

// Back button or back key before the reply: the request goes with the screen, so the news stay
// unread and nothing is drawn, on the title or on a news screen entered again.
TEST(NewsScreen, LeavingCancelsTheRequestAndKeepsTheNewsUnread) {
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "back key" : "back button");
    TestApp t;
    onNews(t);
    const std::string before = t.user().checkNewsDay;
    if (key)
      t.back();
    else
      ASSERT_TRUE(t.tap("btnReturn"));
    ASSERT_EQ(t.scene(), "title");
    EXPECT_EQ(t.pendingCount(kNews), 0);
    EXPECT_EQ(t.http.cancelledUrls, std::vector<std::string>{t.service().sBaseURL + kNews});
    EXPECT_EQ(t.user().checkNewsDay, before);
    EXPECT_EQ(t.textMeasure.measured, 0);
    EXPECT_EQ(t.find("newsDocMC0"), nullptr);
    EXPECT_FALSE(t.visible("coverScreenMC"));

    // Entered again: only the new showing's request is out, and its reply draws it.
    ASSERT_TRUE(t.tap("btnNews"));
    ASSERT_EQ(t.scene(), "news");
    ASSERT_TRUE(t.tap("btnReturn"));
    ASSERT_TRUE(t.tap("btnNews"));
    ASSERT_EQ(t.pendingCount(kNews), 1);
    ASSERT_TRUE(t.reply(kNews, document({{"two", "2026-12-21"}, {"three", "2026-12-22"}})));
    EXPECT_EQ(rowCount(t), 2);
    EXPECT_EQ(t.text("listBaseMC/newsDocMC1/dateText"), "2026年12月22日");
  }
}

TEST(NewsScreen, NoConnectionShowsTheErrorAndKeepsTheNewsUnread) {
  for (const char* lang : {"ja", "en"}) {
    SCOPED_TRACE(lang);
    TestApp t(lang);
    onNews(t);
    const std::string before = t.user().checkNewsDay;
    ASSERT_TRUE(t.failRequest(kNews));
    EXPECT_TRUE(t.visible("coverScreenMC"));
    ASSERT_TRUE(t.visible("menuErrorSystem"));
    EXPECT_EQ(t.text("menuErrorSystem/errorMSG"),
              std::string(lang) == "ja" ? "通信エラーが発生しました" : "Connect error");
    EXPECT_EQ(rowCount(t), 0);
    EXPECT_TRUE(t.rankings().newsList.empty());
    EXPECT_EQ(t.user().checkNewsDay, before);
    EXPECT_EQ(savedNewsDay(t), before);
    // The cover takes the taps meant for the screen beneath.
    EXPECT_FALSE(t.tap("btnReturn"));
    ASSERT_TRUE(t.tap("menuErrorSystem/btnY"));
    EXPECT_FALSE(t.visible("coverScreenMC"));
    EXPECT_FALSE(t.visible("menuErrorSystem"));
    EXPECT_EQ(t.scene(), "news");
    EXPECT_EQ(rowCount(t), 0);
    EXPECT_FALSE(t.visible("emptyMC"));  // nothing was read, so nothing says "no news"
    ASSERT_TRUE(t.tap("btnReturn"));
    EXPECT_EQ(t.scene(), "title");
  }
}

TEST(NewsScreen, ATapOnAWebLinkOpensItInTheBrowser) {
  TestApp t;
  onNews(t);
  ASSERT_TRUE(t.reply(
      kNews, document({{"新しい迷路 &lt;a href=\"https://example.com/news?id=1&amp;amp;x=2\"&gt;"
                        "くわしく&lt;/a&gt; です",
                        "2026-12-20"},
                       {"&lt;a href=\"javascript:alert(1)\"&gt;script&lt;/a&gt; and "
                        "&lt;a href=\"file:///etc/passwd\"&gt;file&lt;/a&gt; and "
                        "&lt;a href=\"jav&amp;#x61;script:alert(1)\"&gt;hidden&lt;/a&gt;",
                        "2026-12-19"}})));
  ASSERT_EQ(rowCount(t), 2);
  const std::string first = t.text("listBaseMC/newsDocMC0/newsText");
  const std::string second = t.text("listBaseMC/newsDocMC1/newsText");
  const int tapsBefore = static_cast<int>(t.sound.calls.size());

  // Beside the link: nothing opens.
  ASSERT_NO_FATAL_FAILURE(tapCharacter(t, 0, 0));
  EXPECT_TRUE(t.browser.opened.empty());
  EXPECT_EQ(static_cast<int>(t.sound.calls.size()), tapsBefore);
  // On the link: the address, its reference decoded.
  ASSERT_NO_FATAL_FAILURE(tapCharacter(t, 0, first.find("くわしく")));
  ASSERT_EQ(t.browser.opened.size(), 1u);
  EXPECT_EQ(t.browser.opened[0], "https://example.com/news?id=1&x=2");
  EXPECT_EQ(t.scene(), "news");

  // Other schemes never reach the browser, however they are spelt.
  for (const char* word : {"script", "file", "hidden"}) {
    SCOPED_TRACE(word);
    ASSERT_NO_FATAL_FAILURE(tapCharacter(t, 1, second.find(word)));
  }
  EXPECT_EQ(t.browser.opened.size(), 1u);

  // A press on the link that becomes a drag of the list opens nothing.
  ui::Control* text = t.find("listBaseMC/newsDocMC0/newsText");
  const auto [x, y] = t.textMeasure.charCentre(first.find("くわしく"), text->rect.w, text->fontSize,
                                               text->lineSpacing);
  const ui::Point at{text->stagePos().x + x, text->stagePos().y + y};
  t.press(at);
  t.drag({at.x, at.y + 30});
  t.drag({at.x, at.y});
  t.release(at);
  EXPECT_EQ(t.browser.opened.size(), 1u);
}
