// The news list from a real maze-server on loopback through the shell's HTTP client: items whose
// comments carry HTML are shown with only their simple formatting, and reading them clears the
// title's badge.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e_support.h"
#include "event_loop.h"
#include "screens/info/title.h"
#include "shell/qt/qt_platform.h"
#include "support/server_process.h"
#include "support/test_app.h"

namespace {

using testing_support::TestApp;

using e2e::idle;

class NewsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string db = service_.db();
    const struct {
      const char* date;
      const char* comment;
    } items[] = {
        {"2026-12-01 10:00:00", "<b>新しい迷路</b><!-- 下書き: まだ出さない --><br>あそんでね"},
        {"2026-12-10 09:00:00",
         "<p>大会 <a href=\"https://example.com/cup?a=1&amp;b=2\">くわしく</a></p>"
         "<img src=\"http://127.0.0.1:9/banner.png\"><script>alert(1)</script>"},
        {"2026-12-20 08:00:00", "<font color=\"#e0457b\">メンテナンス</font> & お知らせ"},
    };
    for (const auto& i : items) {
      ASSERT_EQ(maze::testing::runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db, "--date",
                                           i.date, "--comment", i.comment}),
                0);
    }
    service_.start();
    settings_ = service_.settings();
  }

  e2e::LoopbackService service_{"news"};
  app::DeploymentSettings settings_;
  shell::QtHttp http_;
};

TEST_F(NewsE2E, HtmlItemsAreShownAndReadingThemClearsTheBadge) {
  TestApp t("ja", settings_, http_);
  t.clock.setLocal({2026, 12, 23, 9, 0, 0});
  t.start();
  t.advance(3000);
  ASSERT_EQ(t.scene(), "title");
  ASSERT_TRUE(idle(t));
  ASSERT_TRUE(t.scene<screens::Title>().armed());
  ASSERT_TRUE(t.visible("badgeMC"));
  EXPECT_EQ(t.text("badgeMC/textMC"), "3");
  if (t.visible("menuBegin")) {
    ASSERT_TRUE(t.tap("menuBegin/btnClose"));
  }

  ASSERT_TRUE(t.tap("btnNews"));
  ASSERT_EQ(t.scene(), "news");
  ASSERT_TRUE(idle(t));
  EXPECT_FALSE(t.visible("menuErrorSystem"));
  ASSERT_EQ(t.rankings().newsList.size(), 3u);
  ASSERT_NE(t.find("listBaseMC/newsDocMC2"), nullptr);
  EXPECT_EQ(t.find("listBaseMC/newsDocMC3"), nullptr);
  // The rows, in the service's order, keep the formatting and lose the rest; the HTML comment
  // in the first never shows.
  std::string all;
  for (int i = 0; i < 3; ++i) {
    const std::string row = "listBaseMC/newsDocMC" + std::to_string(i);
    all += t.text(row + "/dateText") + "|" + t.text(row + "/newsText") + "\n";
  }
  EXPECT_NE(all.find("<b>新しい迷路</b><br>あそんでね"), std::string::npos) << all;
  EXPECT_EQ(all.find("下書き"), std::string::npos) << all;
  EXPECT_NE(all.find("<a href=\"https://example.com/cup?a=1&amp;b=2\">くわしく</a>"),
            std::string::npos)
      << all;
  EXPECT_EQ(all.find("img"), std::string::npos) << all;
  EXPECT_EQ(all.find("alert"), std::string::npos) << all;
  EXPECT_NE(all.find("<font color=\"#e0457b\">メンテナンス</font> &amp; お知らせ"),
            std::string::npos)
      << all;
  // The service's dates ("2026-12-01 10:00:00" ...) as the day they fall on.
  for (const char* date : {"2026年12月1日|", "2026年12月10日|", "2026年12月20日|"})
    EXPECT_NE(all.find(date), std::string::npos) << date;
  EXPECT_EQ(t.user().checkNewsDay, "2026-12-23 09:00:03");

  // Back on the title, the service counts nothing unread.
  ASSERT_TRUE(t.tap("btnReturn"));
  ASSERT_EQ(t.scene(), "title");
  ASSERT_TRUE(idle(t));
  EXPECT_FALSE(t.visible("badgeMC"));
}

}  // namespace
