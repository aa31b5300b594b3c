/*
 * Checks how a reply body becomes typed values in two steps. parseServerReply turns the XML into a
 * ServerReply or returns nothing, and the readers then pick out the fields of one kind of reply,
 * applying limits of their own. The news document has a separate parser. Missing or unreadable
 * fields mostly become empty texts or zeros, while broken XML and oversized content refuse the
 * reply as a whole.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "net/replies.h"
#include "net/reply.h"
#include "platform/http.h"

namespace net {
namespace {

// Wraps the children in a root element; its name is arbitrary, since the parser does not look at
// it.
std::string envelope(const std::string& inner) {
  return "<response>" + inner + "</response>";
}

// Trimming removes only spaces, tabs, carriage returns and line feeds, and the comparison is case
// sensitive. A document with a missing or unknown result still parses and gives neither, which is
// different from a body that cannot be parsed.
TEST(NetReply, ResultIsComparedExactlyAfterTrimming) {
  struct Case {
    std::string body;
    ReplyResult outcome;
  } cases[] = {
      {envelope("<result>true</result>"), ReplyResult::success},
      {envelope("<result> true </result>"), ReplyResult::success},
      {envelope("<result>\n\ttrue\r\n</result>"), ReplyResult::success},
      {envelope("<result><![CDATA[true]]></result>"), ReplyResult::success},
      {envelope("<result>false</result>"), ReplyResult::refusal},
      {envelope("<result>  false</result>"), ReplyResult::refusal},
      {envelope("<result>TRUE</result>"), ReplyResult::neither},
      {envelope("<result>True</result>"), ReplyResult::neither},
      {envelope("<result>yes</result>"), ReplyResult::neither},
      {envelope("<result>tr ue</result>"), ReplyResult::neither},
      {envelope("<result>\u3000true</result>"), ReplyResult::neither},  // not XML white space
      {envelope("<result></result>"), ReplyResult::neither},
      {envelope("<error_msg>x</error_msg>"), ReplyResult::neither},
      // Only the root's own child counts, and the first of two.
      {envelope("<data><result>true</result></data>"), ReplyResult::neither},
      {envelope("<result>true</result><result>false</result>"), ReplyResult::success},
      // The root's name is not examined.
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:y><result>true</result></x:y>",
       ReplyResult::success},
  };
  for (const Case& c : cases) {
    const auto reply = parseServerReply(c.body);
    // Stops before the optional is dereferenced below.
    ASSERT_TRUE(reply) << c.body;
    EXPECT_EQ(reply->outcome(), c.outcome) << c.body;
  }
}

// Covers bodies with no root, with two roots, with unclosed or mismatched tags and with an
// unquoted attribute. They give no reply at all, so callers can tell them from a parsed reply
// whose result is neither true nor false.
TEST(NetReply, BodiesThatAreNotOneWellFormedDocumentAreReportedAsSuch) {
  for (const char* body :
       {"", "   \n", "true", "<response>", "<response><result>true</result>", "<a></b>", "<a b=1/>",
        "<a/><b/>", "<!-- only a comment -->", "<html><body>502 Bad Gateway</body>"}) {
    EXPECT_FALSE(parseServerReply(body)) << body;
  }
}

// Only the ends are trimmed: the double spaces inside the message survive. A missing error_msg
// reads as an empty text and missing data as no children.
TEST(NetReply, TextsAreTrimmedUnescapedAndEmptyWhenMissing) {
  const auto refused = parseServerReply(envelope("<result>false</result>"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->error_msg, "");
  EXPECT_TRUE(refused->data.empty());

  const auto reply = parseServerReply(envelope(
      "<result>false</result><error_msg>\n  名前が &lt;長すぎ&gt; ます  a  b \n</error_msg>"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->error_msg, "名前が <長すぎ> ます  a  b");

  // Text content: text split by comments, CDATA or child elements is read as one.
  const auto split = parseServerReply(
      envelope("<result>true</result><data><name>a<!-- c --><![CDATA[&b]]><i>c</i> </name>"
               "</data>"));
  ASSERT_TRUE(split);
  // The pieces are a, then &b from the CDATA section, then c from the child element; the comment
  // adds nothing and the last space is trimmed.
  EXPECT_EQ(readUserName(*split), "a&bc");
}

// Each level costs seven bytes of tags, so the nesting takes about 2.8 MB of body. Parsing,
// collecting the text and releasing the result must all avoid one recursive call per level, or
// this test crashes instead of failing.
TEST(NetReply, DeepNestingIsReadWithoutExhaustingTheStack) {
  constexpr int kDepth = 400'000;  // within the reply limit, far beyond any stack
  std::string name;
  for (int i = 0; i < kDepth; ++i) name += "<a>";
  name += "x";
  for (int i = 0; i < kDepth; ++i) name += "</a>";
  const auto reply =
      parseServerReply(envelope("<result>true</result><data><name>" + name + "</name></data>"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(readUserName(*reply), "x");
}

// Fields are found by name, so the different readers can take what they need from the same reply
// and ignore the rest.
TEST(NetReply, NamedDataFields) {
  const auto reply = parseServerReply(
      envelope("<result>true</result>\n  <data>\n    <user_id> 1234 </user_id>\n"
               "    <secret_id>abc9</secret_id>\n    <name>やまだ</name>\n    <pass>0042</pass>\n"
               "  </data>"));
  ASSERT_TRUE(reply);
  // On an empty optional value() throws, which GoogleTest reports as a failure of this test.
  const RegisteredIds ids = readRegistration(*reply).value();
  EXPECT_EQ(ids.user_id, "1234");
  EXPECT_EQ(ids.secret_id, "abc9");
  const TransferredAccount account = readTransferredAccount(*reply).value();
  EXPECT_EQ(account.user_id, "1234");
  EXPECT_EQ(account.secret_id, "abc9");
  EXPECT_EQ(account.name, "やまだ");
  EXPECT_EQ(readOneTimePass(*reply), "0042");  // leading zeros are text

  // Absent ids are not a refusal: the reader succeeds with empty texts, so a caller that needs an
  // id has to check for that itself.
  const auto empty = parseServerReply(envelope("<result>true</result>"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(readRegistration(*empty).value().user_id, "");
  EXPECT_EQ(readTransferredAccount(*empty).value().name, "");
}

// Each child element of data is one row, and its fields may come in any order. A status counts
// only when its whole trimmed text is a decimal that fits an int; friend, 1x, +1 and 99999999999
// all become 0. A bad row is kept with defaults rather than dropped.
TEST(NetReply, FriendRowsWhateverTheirElementNames) {
  const auto reply = parseServerReply(
      envelope("<result>true</result><data>\n"
               "<row><name>A</name><user_id>1</user_id><status>1</status></row>\n"
               "<friend><status> 2 </status><user_id>2</user_id><name>B</name></friend>\n"
               "<x><name>C</name><user_id>3</user_id><status>0</status></x>\n"
               "<row><name>D</name><user_id>4</user_id><status>friend</status></row>\n"
               "<row><name>E</name><user_id>5</user_id><status>1x</status></row>\n"
               "<row><name>F</name><user_id>6</user_id><status>99999999999</status></row>\n"
               "<row><name>G</name><user_id>7</user_id><status>+1</status></row>\n"
               "<row><name>H</name></row>\n"
               "<row/>\n"
               "</data>"));
  ASSERT_TRUE(reply);
  const std::vector<FriendEntry> expected = {
      {"A", "1", 1}, {"B", "2", 2}, {"C", "3", 0}, {"D", "4", 0}, {"E", "5", 0},
      {"F", "6", 0}, {"G", "7", 0}, {"H", "", 0},  {"", "", 0},
  };
  const std::vector<FriendEntry> list = readFriendList(*reply).value();
  EXPECT_EQ(list, expected);
  // Of the nine rows one counts. The rows with 1x and +1 do not, because their status was read as
  // 0.
  EXPECT_EQ(confirmedFriends(list), 1);
}

// White space inside data is not a row, and a missing data element gives an empty list rather than
// a failure.
TEST(NetReply, FriendListWithoutRows) {
  for (const char* inner : {"<result>true</result><data/>", "<result>true</result><data>\n</data>",
                            "<result>true</result>"}) {
    const auto reply = parseServerReply(envelope(inner));
    ASSERT_TRUE(reply) << inner;
    EXPECT_TRUE(readFriendList(*reply).value().empty()) << inner;
  }
}

// Uses the strict integer reading, so 3 followed by a word gives 0 and not 3, and 2147483648, one
// past the largest int, gives 0 as well. A caller cannot tell a real 0 from a missing or
// unreadable value.
TEST(NetReply, BadgeAndPermissionAreTopLevelIntegers) {
  struct Case {
    std::string inner;
    int value;
  } cases[] = {
      {"<badge>3</badge>", 3},
      {"<badge> 12 </badge>", 12},
      {"<badge>0</badge>", 0},
      {"<badge>-2</badge>", -2},
      {"<badge>abc</badge>", 0},
      {"<badge>3 new</badge>", 0},
      {"<badge>2147483648</badge>", 0},
      {"<badge></badge>", 0},
      {"", 0},
      {"<data><badge>5</badge></data>", 0},  // beside data, not inside it
  };
  for (const Case& c : cases) {
    const auto reply = parseServerReply(envelope("<result>true</result>" + c.inner));
    ASSERT_TRUE(reply) << c.inner;
    EXPECT_EQ(readBadge(*reply), c.value) << c.inner;

    std::string permission = c.inner;
    // Reuses the same cases under the other element name by renaming both the opening and the
    // closing tag. The loop ends because the replacement does not contain the text it searches
    // for.
    for (std::size_t at; (at = permission.find("badge")) != std::string::npos;) {
      permission.replace(at, 5, "permission");
    }
    const auto p = parseServerReply(envelope("<result>true</result>" + permission));
    ASSERT_TRUE(p) << permission;
    EXPECT_EQ(readPermission(*p), c.value) << permission;
  }
}

// parseDecimal needs the whole text to be a number in int range, allows a minus but no plus, and
// returns nothing otherwise. leadingInteger reads as far as the digits go, so 12abc gives 12 and
// 1.5 gives 1, and it falls back to 0 when there are no digits or the number overflows.
TEST(NetReply, IntegerReaders) {
  struct Case {
    const char* text;
    std::optional<int> decimal;
    // 64 bits wide, so 2147483648 is still read in full here while the strict reader refuses it.
    std::int64_t leading;
  } cases[] = {
      {"0", 0, 0},
      {"42", 42, 42},
      {"-7", -7, -7},
      {"+7", std::nullopt, 7},
      {"12abc", std::nullopt, 12},
      {"abc", std::nullopt, 0},
      {"", std::nullopt, 0},
      {"-", std::nullopt, 0},
      {"1.5", std::nullopt, 1},
      {"2147483647", INT_MAX, 2147483647},
      {"2147483648", std::nullopt, 2147483648},
      {"99999999999999999999", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseDecimal(c.text), c.decimal) << c.text;
    EXPECT_EQ(leadingInteger(c.text), c.leading) << c.text;
  }
}

std::string rankingReply(const std::vector<std::string>& rows) {
  std::string inner = "<result>true</result><data>";
  for (const std::string& r : rows) inner += "<rank>" + r + "</rank>";
  return envelope(inner + "</data>");
}

// Score and response are passed as text so that cases can hold values that are not clean numbers.
std::string row(int num, const std::string& user, const std::string& name, const std::string& score,
                const std::string& response) {
  return "<num>" + std::to_string(num) + "</num><user_id>" + user + "</user_id><name>" + name +
         "</name><score>" + score + "</score><response>" + response + "</response>";
}

// Scores and times use the lenient reading, so 12pts gives 12 and abc gives 0.
TEST(NetReply, RankingRowsAndThePlayersPlace) {
  const auto reply = parseServerReply(rankingReply({
      row(1, "u1", "いち", "3", "60000"),
      row(2, "u2", "に", "12pts", "abc"),
      row(3, "me", "わたし", "2", "83456"),
  }));
  ASSERT_TRUE(reply);
  // The id is matched against each row's user_id, and the num of the matching row becomes the
  // player's place.
  const RankingList list = readRankingList(*reply, "me").value();
  const std::vector<RankingRow> expected = {
      {"いち", 3, 60000}, {"に", 12, 0}, {"わたし", 2, 83456}};
  EXPECT_EQ(list.rows, expected);
  ASSERT_TRUE(list.playerNum);
  EXPECT_EQ(*list.playerNum, 3);
  // The time is in milliseconds: 83456 is 1 minute, 23 seconds and 456 milliseconds, shown as
  // 01'23"45 because the last digit is cut off, not rounded. The second argument of placeText
  // chooses what is shown: 2 the time, 1 the score, 0 both.
  EXPECT_EQ(rankingHeading(1) + placeText(list, 2), "今日のランキング 現在3位\nタイム：01'23\"45");
  EXPECT_EQ(placeText(list, 1), "現在3位\nスコア：2点");
  EXPECT_EQ(placeText(list, 0), "現在3位\nスコア：2点\u3000タイム：01'23\"45");

  // An id that is not listed changes only the place; the rows stay the same.
  const RankingList absent = readRankingList(*reply, "someone else").value();
  EXPECT_EQ(absent.rows, expected);
  EXPECT_FALSE(absent.playerNum);
  EXPECT_EQ(placeText(absent, 2), "現在\u3000順位外");
  // Without an account no row is the player's, not even one without a user_id.
  const auto anonymous = parseServerReply(rankingReply({"<name>x</name><num>1</num>"}));
  ASSERT_TRUE(anonymous);
  EXPECT_FALSE(readRankingList(*anonymous, "").value().playerNum);
}

// The place comes from the player's row, but the time comes from the row at that position in the
// list. With num 2 on the first of two rows, the second row's 2000 ms is shown, not the player's
// own 1000. When num is 0 or larger than the list, the player's own row is used. A negative time
// shows as zero, and 3683456 ms loses its full hour and shows as 83456 ms would.
TEST(NetReply, PlayersPlaceEdgeCases) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::string place;
  } cases[] = {
      {"empty data", {}, "現在\u3000順位外"},
      {"the last of several rows of the player wins",
       {row(1, "me", "a", "1", "1000"), row(2, "me", "b", "1", "2000")},
       "現在2位\nタイム：00'02\"00"},
      // The time is the row at position num, as the service numbers rows by position.
      {"num points at another row",
       {row(2, "me", "a", "1", "1000"), row(9, "u", "b", "1", "2000")},
       "現在2位\nタイム：00'02\"00"},
      {"num beyond the list falls back to the player's row",
       {row(7, "u", "a", "1", "1000"), row(8, "me", "b", "1", "2000")},
       "現在8位\nタイム：00'02\"00"},
      {"num 0", {row(0, "me", "a", "1", "1500")}, "現在0位\nタイム：00'01\"50"},
      {"negative time", {row(1, "me", "a", "1", "-5")}, "現在1位\nタイム：00'00\"00"},
      {"time over an hour wraps like the stopwatch",
       {row(1, "me", "a", "1", "3683456")},
       "現在1位\nタイム：01'23\"45"},
  };
  for (const Case& c : cases) {
    const auto reply = parseServerReply(rankingReply(c.rows));
    ASSERT_TRUE(reply) << c.what;
    // Mode 2 shows only the time, the part that depends on which row was chosen.
    EXPECT_EQ(placeText(readRankingList(*reply, "me").value(), 2), c.place) << c.what;
  }
}

// Terms 1 and 2 have headings of their own; 3 and the values outside the range share the last one.
// The trailing space separates the heading from the place text appended to it.
TEST(NetReply, HeadingsByTerm) {
  EXPECT_EQ(rankingHeading(1), "今日のランキング ");
  EXPECT_EQ(rankingHeading(2), "今週のランキング ");
  for (int term : {0, 3, 4, -1}) EXPECT_EQ(rankingHeading(term), "すべてのランキング ");
}

// The second row has neither date nor response and an unreadable score, and it still yields a
// record with an empty label and zeros.
TEST(NetReply, OwnRecordsAreLabelledByTheirDate) {
  const auto reply = parseServerReply(envelope(
      "<result>true</result><data>"
      "<r><created>2025-04-01 10:00:00</created><score>3</score><response>83456</response></r>"
      "<r><score>x</score></r></data>"));
  ASSERT_TRUE(reply);
  const std::vector<RankingRow> expected = {{"2025-04-01 10:00:00", 3, 83456}, {"", 0, 0}};
  EXPECT_EQ(readSelfRanking(*reply).value(), expected);
}

// Only info elements directly under the root are news, so the one inside wrap is left out. Markup
// in a comment arrives as plain characters, whether it was sent in a CDATA section or escaped, and
// a missing date reads as empty.
TEST(NetReply, NewsDocument) {
  const auto news = parseNewsDocument(
      "<?xml version=\"1.0\"?><information>"
      "<info><date>2025-04-01 10:00:00</date><comment><![CDATA[<b>新しい</b>レベル]]></comment>"
      "</info>"
      "<other><comment>not news</comment></other>"
      "<info><comment>&lt;i&gt;x&lt;/i&gt;</comment></info>"
      "<wrap><info><comment>nested</comment></info></wrap>"
      "</information>");
  ASSERT_TRUE(news);
  const std::vector<NewsItem> expected = {{"<b>新しい</b>レベル", "2025-04-01 10:00:00"},
                                          {"<i>x</i>", ""}};
  EXPECT_EQ(*news, expected);

  const auto none = parseNewsDocument("<information/>");
  ASSERT_TRUE(none);  // parsed: still marks the news as read
  EXPECT_TRUE(none->empty());

  // A broken document returns nothing rather than an empty list, so a failed fetch is not taken
  // for a document without news.
  for (const char* body : {"", "<information><info></information>", "not xml"}) {
    EXPECT_FALSE(parseNewsDocument(body)) << body;
  }
}

std::string repeat(const std::string& part, std::size_t n) {
  std::string out;
  // Reserves the final length at once, as the bodies built here can have very many rows.
  out.reserve(part.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += part;
  return out;
}

// A well-formed "true" reply of exactly `size` bytes.
std::string bodyOfSize(std::size_t size) {
  // The filler goes into a comment, so the length can be set freely without adding to any text or
  // row. The size has to be at least the 49 bytes of head and tail; below that the unsigned
  // subtraction would wrap to a huge number.
  const std::string head = "<response><result>true</result><!--";
  const std::string tail = "--></response>";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Each bound holds at its value and refuses one past it, so a hostile reply costs at most the
// bounded memory and never reaches the player's record.
TEST(NetReply, EnvelopeBoundsAtAndJustPastTheirLimits) {
  const auto data = [](const std::string& inner) {
    return envelope("<result>true</result><data>" + inner + "</data>");
  };
  const std::string row = "<r><name>a</name></r>";
  struct Case {
    const char* what;
    std::string body;
    bool read;
  } cases[] = {
      {"rows at the bound", data(repeat(row, kMaxDataChildren)), true},
      {"one row more", data(repeat(row, kMaxDataChildren + 1)), false},
      {"fields at the bound", data("<r>" + repeat("<f>1</f>", kMaxRowFields) + "</r>"), true},
      {"one field more", data("<r>" + repeat("<f>1</f>", kMaxRowFields + 1) + "</r>"), false},
      {"a field text at the bound", data("<r><f>" + std::string(kMaxTextBytes, 'x') + "</f></r>"),
       true},
      {"one byte more", data("<r><f>" + std::string(kMaxTextBytes + 1, 'x') + "</f></r>"), false},
      {"error_msg one byte past",
       envelope("<result>false</result><error_msg>" + std::string(kMaxTextBytes + 1, 'x') +
                "</error_msg>"),
       false},
      // A comment counts towards the body, not towards any text: a body at the limit parses.
      {"a body at the platform's limit", bodyOfSize(platform::kMaxReplyBytes), true},
      {"one byte past it", bodyOfSize(platform::kMaxReplyBytes + 1), false},
  };
  for (const Case& c : cases) {
    // Prints the label and not the body, which can be as long as the reply limit.
    EXPECT_EQ(parseServerReply(c.body).has_value(), c.read) << c.what;
  }
}

// These limits belong to the readers and are tighter than those of the envelope. The lambda calls
// value(), so each body must first pass parseServerReply, and a refusal can then only come from
// the reader. One field that is too long refuses the whole reply; it is neither cut short nor is
// just its row skipped.
TEST(NetReply, EachReplyKindRefusesWhatTheServiceNeverSends) {
  const auto reply = [](const std::string& inner) {
    return parseServerReply(envelope("<result>true</result><data>" + inner + "</data>")).value();
  };
  // The limits count bytes, not characters; the filler is ASCII, so here both are the same.
  const std::string longName(kMaxNameBytes + 1, 'n');
  const std::string name(kMaxNameBytes, 'n');
  const std::string longId(kMaxIdBytes + 1, '1');
  EXPECT_TRUE(readUserName(reply("<name>" + name + "</name>")));
  EXPECT_FALSE(readUserName(reply("<name>" + longName + "</name>")));
  EXPECT_FALSE(readOneTimePass(reply("<pass>" + longId + "</pass>")));
  EXPECT_FALSE(
      readRegistration(reply("<user_id>1</user_id><secret_id>" + longId + "</secret_id>")));
  EXPECT_FALSE(readTransferredAccount(reply("<user_id>1</user_id><name>" + longName + "</name>")));
  // Holds both limits at once: the full number of rows, each with a name of the greatest length.
  EXPECT_TRUE(readFriendList(reply(repeat("<f><name>" + name + "</name></f>", kMaxFriendRows))));
  EXPECT_FALSE(readFriendList(reply("<f><name>" + longName + "</name></f>")));
  EXPECT_FALSE(readFriendList(reply("<f><user_id>" + longId + "</user_id></f>")));
  EXPECT_FALSE(readRankingList(reply("<r><name>" + longName + "</name></r>"), ""));
  EXPECT_FALSE(readSelfRanking(reply("<r><created>" + longName + "</created></r>")));

  // Takes the number of items and the comment length separately, so each limit is passed while the
  // other value stays at 1.
  const auto news = [](std::size_t items, std::size_t comment) {
    return parseNewsDocument("<information>" +
                             repeat("<info><comment>" + std::string(comment, 'c') +
                                        "</comment><date>2026-12-01</date></info>",
                                    items) +
                             "</information>");
  };
  EXPECT_TRUE(news(kMaxNewsItems, 1));
  EXPECT_FALSE(news(kMaxNewsItems + 1, 1));
  EXPECT_TRUE(news(1, kMaxNewsCommentBytes));
  EXPECT_FALSE(news(1, kMaxNewsCommentBytes + 1));
}

}  // namespace
}  // namespace net
