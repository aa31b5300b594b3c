#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config.h"
#include "app/sharing.h"
#include "net/replies.h"

using app::ShareFrom;

namespace {

const std::string kLink = "http://127.0.0.1:8630/comment/maze/";

// The player's row at `num` of a list of three, 83,456 ms and 100 points, as the ranking reply
// leaves it.
net::RankingList placedThird() {
  net::RankingList list;
  list.rows = {{"a", 100, 50000}, {"b", 100, 60000}, {"me", 100, 83456}};
  list.playerNum = 3;
  list.playerRow = 2;
  return list;
}

}  // namespace

// rankMessage as the ranking operations build it (heading, then place text), in each of the
// share texts.
TEST(ShareTexts, HeadingsPlacesAndScreens) {
  net::RankingList absent;
  absent.rows = {{"a", 100, 50000}};
  struct Case {
    ShareFrom from;
    int term;
    int snsScoreType;
    net::RankingList list;
    std::string level;
    std::string line;   // LINE and Facebook
    std::string tweet;  // before encoding
  } cases[] = {
      {ShareFrom::World, 1, 2, placedThird(), "ふつう",
       "【迷路】 ワールドランキング 難易度：ふつう で今日のランキング 現在3位\nタイム：01'23\"45 "
       "\n" +
           kLink,
       "【迷路】 ワールドランキング 難易度：ふつう で今日のランキング 現在3位%0Dタイム：01'23\"45 "
       "%0D" +
           kLink},
      {ShareFrom::Friend, 2, 1, placedThird(), "やさしい",
       "【迷路】 お友達ランキング 難易度：やさしい で今週のランキング 現在3位\nスコア：100点 \n" +
           kLink,
       "【迷路】 お友達ランキング 難易度：やさしい で今週のランキング 現在3位%0Dスコア：100点 %0D" +
           kLink},
      {ShareFrom::World, 3, 0, placedThird(), "激むずかしい",
       "【迷路】 ワールドランキング 難易度：激むずかしい ですべてのランキング "
       "現在3位\nスコア：100点\u3000タイム：01'23\"45 \n" +
           kLink,
       "【迷路】 ワールドランキング 難易度：激むずかしい ですべてのランキング "
       "現在3位%0Dスコア：100点\u3000タイム：01'23\"45 %0D" +
           kLink},
      {ShareFrom::Friend, 0, 2, absent, "むずかしい",
       "【迷路】 お友達ランキング 難易度：むずかしい ですべてのランキング 現在\u3000順位外 \n" +
           kLink,
       "【迷路】 お友達ランキング 難易度：むずかしい ですべてのランキング 現在\u3000順位外 %0D" +
           kLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string rankMessage =
        net::rankingHeading(c.term) + net::placeText(c.list, c.snsScoreType);
    EXPECT_EQ(app::lineText(c.from, "迷路", c.level, rankMessage, kLink), c.line);
    EXPECT_EQ(app::twitterText(c.from, "迷路", c.level, rankMessage, kLink), c.tweet);
  }
}

// After a failed list load only the heading is there: the text ends with it and the link.
TEST(ShareTexts, OnlyTheHeadingAfterAFailedLoad) {
  const std::string heading = net::rankingHeading(1);
  EXPECT_EQ(app::twitterText(ShareFrom::World, "Maze", "ふつう", heading, kLink),
            "【Maze】 ワールドランキング 難易度：ふつう で今日のランキング  %0D" + kLink);
  EXPECT_EQ(app::lineText(ShareFrom::World, "Maze", "ふつう", heading, kLink),
            "【Maze】 ワールドランキング 難易度：ふつう で今日のランキング  \n" + kLink);
  // Every line feed of the tweet's parts becomes "%0D", also one in the link.
  EXPECT_EQ(app::twitterText(ShareFrom::Friend, "A", "B", "x\ny\n", "l\nk"),
            "【A】 お友達ランキング 難易度：B でx%0Dy%0D %0Dl%0Dk");
}

TEST(ShareAddresses, PercentEncodingOfTheQueryValue) {
  struct Case {
    std::string text;
    std::string query;  // LINE: every byte but the unreserved ones
    std::string tweet;  // Twitter: the same, "%0D" kept as the line break it already is
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~", "AZaz09-._~"},
      {"あ", "%E3%81%82", "%E3%81%82"},
      {"a b", "a%20b", "a%20b"},
      {"01'23\"45", "01%2723%2245", "01%2723%2245"},
      {"a&b=c#d+e", "a%26b%3Dc%23d%2Be", "a%26b%3Dc%23d%2Be"},
      {"1\n2", "1%0A2", "1%0A2"},
      {"x%0Dy", "x%250Dy", "x%0Dy"},
      {"100%", "100%25", "100%25"},
      {"%0", "%250", "%250"},
      {"%0d", "%250d", "%250d"},
      {"\u3000：", "%E3%80%80%EF%BC%9A", "%E3%80%80%EF%BC%9A"},
      {"http://h/p?q", "http%3A%2F%2Fh%2Fp%3Fq", "http%3A%2F%2Fh%2Fp%3Fq"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::percentEncode(c.text), c.query) << c.text;
    EXPECT_EQ(app::encodeTweet(c.text), c.tweet) << c.text;
  }
}

TEST(ShareAddresses, ComposedOnTheConfiguredHosts) {
  app::DeploymentSettings s;
  std::vector<std::string> errors;
  app::parseSettings("settings.ini",
                     "twitter_intent = http://127.0.0.1:9001/\n"
                     "line_link = http://127.0.0.1:9002/\n"
                     "twitter_home = http://127.0.0.1:9001/home/\n"
                     "twitter_home_mobile = http://127.0.0.1:9003/\n"
                     "twitter_home = file:///etc/\n"
                     "line_link = http://no-slash\n",
                     s, errors);
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_EQ(s.twitterIntent, "http://127.0.0.1:9001/");
  EXPECT_EQ(s.twitterHome, "http://127.0.0.1:9001/home/");
  EXPECT_EQ(s.twitterHomeMobile, "http://127.0.0.1:9003/");
  EXPECT_EQ(s.lineLink, "http://127.0.0.1:9002/");

  const std::string tweet = app::twitterText(ShareFrom::World, "迷路", "ふつう",
                                             "今日のランキング 現在3位\nタイム：01'23\"45", kLink);
  const std::string intent = app::twitterIntentURL(s.twitterIntent, tweet);
  EXPECT_EQ(intent.rfind("http://127.0.0.1:9001/intent/tweet?text=%E3%80%90", 0), 0u) << intent;
  // The place's line feed and the one before the link arrive as carriage returns; nothing of the
  // text can end the value or start another.
  EXPECT_NE(intent.find("%E4%BD%8D%0D%E3%82%BF"), std::string::npos) << intent;
  EXPECT_NE(intent.find("%2245%20%0Dhttp%3A%2F%2F127.0.0.1%3A8630%2Fcomment%2Fmaze%2F"),
            std::string::npos)
      << intent;
  EXPECT_EQ(intent.find("%250D"), std::string::npos);
  const std::string query = intent.substr(intent.find('?') + 1);
  EXPECT_EQ(query.find_first_of("&#+ \n\"'"), std::string::npos) << query;

  const std::string line = app::lineURL(
      s.lineLink, app::lineText(ShareFrom::Friend, "迷路", "ふつう", "現在3位\nタイム", kLink));
  EXPECT_EQ(line.rfind("http://127.0.0.1:9002/R/msg/text/?%E3%80%90", 0), 0u) << line;
  EXPECT_NE(line.find("%E4%BD%8D%0A%E3%82%BF"), std::string::npos) << line;
  EXPECT_NE(line.find("%20%0Ahttp%3A%2F%2F127.0.0.1"), std::string::npos) << line;

  // The built-in hosts are the public services'.
  const app::DeploymentSettings d;
  EXPECT_EQ(app::twitterIntentURL(d.twitterIntent, "a"), "https://twitter.com/intent/tweet?text=a");
  EXPECT_EQ(app::lineURL(d.lineLink, "a"), "https://line.me/R/msg/text/?a");
  EXPECT_EQ(d.twitterHome, "https://twitter.com/");
  EXPECT_EQ(d.twitterHomeMobile, "https://mobile.twitter.com/");
}
