/*
 * Pins the text of the client's requests by calling the builders with fixed arguments and
 * comparing the result with literal strings. Nothing is sent: a builder returns a Request holding
 * a relative path and an ordered list of fields, and body() turns those fields into form encoding.
 * The first table therefore fixes field order as well as names and values. The later tests take
 * one derived part each: the base address, the ranking term, the time cap and the permission flag.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "net/requests.h"

namespace net {
namespace {

struct Case {
  const char* what;
  Request request;
  std::string path;
  std::string body;
};

TEST(NetRequests, EachEndpointHasItsPathAndExactlyItsFields) {
  // Argument order and field order differ: sendScore takes level 2 before score 3 but sends level
  // last. In the ranking lists the last argument picks the path (1 daily, 2 weekly, 3 past) and
  // the one before it is sent as level.
  const Case cases[] = {
      {"register", nameEntry("山田"), "regist/", "name=%E5%B1%B1%E7%94%B0"},
      {"name sync", syncUserName("s1"), "getname/", "secret_id=s1"},
      {"name change", changeUserName("s1", "a b"), "changename/", "secret_id=s1&name=a+b"},
      // The one-time password is issued for the secret ID, sent as `id`.
      {"issue pass", getOneTimePass2("s1"), "onetimepass2/", "id=s1"},
      {"redeem pass", getSecretID2("p&1"), "secret2/", "pass=p%261"},
      {"friend list", getFriendList("s1"), "friend/list/", "secret_id=s1"},
      {"friend search", getUserNameFromID("s1", "u2"), "friend/getname/",
       "secret_id=s1&user_id=u2"},
      {"friend ask", demandFriend("s1", "u2"), "friend/add/", "secret_id=s1&user_id=u2"},
      {"friend approve", approvalFriend("s1", "u2"), "friend/change/", "secret_id=s1&user_id=u2"},
      {"friend refuse", refuseFriend("s1", "u2"), "friend/delete/", "secret_id=s1&user_id=u2"},
      {"badge", getNewsCount("1970-01-01 00:00;00", "maze"), "badge/ios/",
       "date=1970-01-01+00%3A00%3B00&game_name=maze"},
      {"permission register", entryPushNotification("s1", "maze", ""), "notification/ios/regist/",
       "secret_id=s1&game_name=maze&device_token="},
      {"permission change", changePushNotification("s1", "maze", "t", 0),
       "notification/ios/change/", "secret_id=s1&game_name=maze&device_token=t&permission=1"},
      {"score", sendScore("maze", "s1", 2, 3, 83456, "Linux 6.1"), "ranking/maze/regist/",
       "secret_id=s1&score=3&response=83456&os=Linux+6.1&level=2"},
      {"world today", getWorldRankingList("maze", "s1", 0, 1), "ranking/maze/list/world/daily/",
       "secret_id=s1&level=0"},
      {"world week", getWorldRankingList("maze", "s1", 1, 2), "ranking/maze/list/world/weekly/",
       "secret_id=s1&level=1"},
      {"world all", getWorldRankingList("maze", "s1", 3, 3), "ranking/maze/list/world/past/",
       "secret_id=s1&level=3"},
      {"friend today", getFriendRankingList("maze", "s1", 0, 1), "ranking/maze/list/friend/daily/",
       "secret_id=s1&level=0"},
      {"friend week", getFriendRankingList("maze", "s1", 0, 2), "ranking/maze/list/friend/weekly/",
       "secret_id=s1&level=0"},
      {"friend all", getFriendRankingList("maze", "s1", 0, 3), "ranking/maze/list/friend/past/",
       "secret_id=s1&level=0"},
      {"own records", getSelfRankingList("maze", "s1", 2), "ranking/maze/list/self/",
       "secret_id=s1&level=2"},
      {"news", getNewsList("maze"), "information/maze/jp.xml", ""},
  };
  for (const Case& c : cases) {
    // Both checks are non-fatal, so one wrong endpoint does not hide the rest.
    EXPECT_EQ(c.request.path, c.path) << c.what;
    EXPECT_EQ(c.request.body(), c.body) << c.what;
  }
}

TEST(NetRequests, EmptyValuesAreStillSent) {
  // An empty value keeps its name and equals sign, and a zero is sent as 0.
  EXPECT_EQ(getFriendList("").body(), "secret_id=");
  EXPECT_EQ(sendScore("maze", "", 0, 0, 0, "").body(), "secret_id=&score=0&response=0&os=&level=0");
}

TEST(NetRequests, UrlIsTheBaseFollowedByThePath) {
  // The base already ends in a slash and the path starts without one, so joining them adds
  // nothing.
  EXPECT_EQ(getFriendList("s").url("http://127.0.0.1:8630/"), "http://127.0.0.1:8630/friend/list/");
  // The game's name comes from configuration; it cannot reshape the path.
  EXPECT_EQ(getNewsList("a/b c").path, "information/a%2Fb%20c/jp.xml");
  // Paths write a space as %20, while form bodies write it as a plus sign.
  EXPECT_EQ(reviewPath("a/b c"), "comment/a%2Fb%20c/");
}

TEST(NetRequests, AnyOtherTermAsksForTheAllTimeList) {
  // Only 1 and 2 pick a shorter period; zero, negative and huge terms fall back to the same path
  // as 3.
  for (int term : {0, 4, -1, INT_MAX}) {
    EXPECT_EQ(getWorldRankingList("maze", "s", 0, term).path, "ranking/maze/list/world/past/");
    EXPECT_EQ(getFriendRankingList("maze", "s", 0, term).path, "ranking/maze/list/friend/past/");
  }
}

TEST(NetRequests, ScoreTimeIsCappedAt59m59s99) {
  struct {
    std::int64_t time;
    // The cap is 59 * 60000 + 59 * 1000 + 999 = 3599999 ms. INT64_MAX must be capped before any
    // narrowing, since its low 32 bits read as -1.
    const char* sent;
  } cases[] = {{0, "0"}, {3'599'999, "3599999"}, {3'600'000, "3599999"}, {INT64_MAX, "3599999"}};
  for (const auto& c : cases) {
    const Form f = sendScore("maze", "s", 0, 1, c.time, "os").fields;
    // Fatal on purpose: the indexing below needs the fields to be there.
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[2].name, "response");
    EXPECT_EQ(f[2].value, c.sent) << c.time;
  }
}

TEST(NetRequests, PermissionAskedIsTheOppositeOfTheFlag) {
  struct {
    int flag;
    // Even flags ask for 1 and odd ones for 0. The negative rows matter because -1 % 2 is -1 in
    // C++, so a test for remainder 1 would take -1 as even.
    int asked;
  } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {-1, 0}, {INT_MAX, 0}, {INT_MIN, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(requestedPermission(c.flag), c.asked) << c.flag;
    // The permission is the last field of the request, hence back().
    EXPECT_EQ(changePushNotification("s", "maze", "", c.flag).fields.back().value,
              std::to_string(c.asked));
  }
}

}  // namespace
}  // namespace net
