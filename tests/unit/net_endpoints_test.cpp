// The game's requests and reply readers against the endpoint table the service routes by.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "net/replies.h"
#include "net/reply.h"
#include "net/requests.h"
#include "rules/endpoints.h"

namespace {

using rules::Endpoint;

// Used both to build the requests and to expand the table's paths, so the two sides can be
// compared as plain strings.
constexpr std::string_view kGame = "maze";

// Calls the request builders with placeholder arguments, since only paths and field names are
// compared. A new builder has to be added here, or the endpoint it sends will be reported as never
// built.
std::vector<net::Request> everyRequest() {
  std::vector<net::Request> all = {
      net::nameEntry("n"),
      net::syncUserName("s"),
      net::changeUserName("s", "n"),
      net::getOneTimePass2("s"),
      net::getSecretID2("p"),
      net::getFriendList("s"),
      net::getUserNameFromID("s", "u"),
      net::demandFriend("s", "u"),
      net::approvalFriend("s", "u"),
      net::refuseFriend("s", "u"),
      net::getNewsCount("20240605", kGame),
      net::entryPushNotification("s", kGame, "t"),
      net::changePushNotification("s", kGame, "t", 0),
      net::sendScore(kGame, "s", 1, 100, 1000, "os"),
      net::getSelfRankingList(kGame, "s", 1),
      net::getNewsList(kGame),
  };
  // The table has three world and three friend ranking endpoints, so one call per term is needed
  // to reach them all.
  for (int term : {1, 2, 3}) {
    all.push_back(net::getWorldRankingList(kGame, "s", 1, term));
    all.push_back(net::getFriendRankingList(kGame, "s", 1, term));
  }
  return all;
}

// Works in both directions: each built request must be found in the table, and each table entry
// must be built exactly when it is marked as sent by the game. Field names are compared in order,
// so swapping two fields in a builder fails as well.
TEST(NetEndpoints, EveryRequestIsATableEndpointWithExactlyItsFields) {
  std::set<const Endpoint*> built;
  for (const net::Request& r : everyRequest()) {
    const Endpoint* match = nullptr;
    // The search runs on after a match, so it relies on no two endpoints sharing a path, which the
    // PathsAreDistinct test checks.
    for (const Endpoint* e : rules::kEndpoints)
      if (rules::pathOf(*e, kGame) == r.path) match = e;
    // Has to stop the test here, because match is dereferenced below.
    ASSERT_NE(match, nullptr) << r.path;
    EXPECT_TRUE(match->sentByGame) << r.path;
    built.insert(match);
    std::vector<std::string> sent, listed(match->request.begin(), match->request.end());
    for (const net::FormField& f : r.fields) sent.push_back(f.name);
    EXPECT_EQ(sent, listed) << r.path;
  }
  // And the game sends every endpoint the table says it does.
  for (const Endpoint* e : rules::kEndpoints)
    EXPECT_EQ(built.count(e), e->sentByGame ? 1u : 0u) << rules::pathOf(*e, kGame);
}

TEST(NetEndpoints, PathsAreDistinct) {
  std::set<std::string> paths;
  // The second member of insert's result is false when the path was already in the set.
  for (const Endpoint* e : rules::kEndpoints)
    EXPECT_TRUE(paths.insert(rules::pathOf(*e, kGame)).second) << rules::pathOf(*e, kGame);
}

// A reply holding exactly the elements the table lists for the endpoint, each with the text
// "7", and one row when it has rows: a reader looking under any other name finds nothing.
net::ServerReply tableReply(const Endpoint& e) {
  std::string xml = "<response><result>true</result><error_msg/><data>";
  for (std::string_view name : e.data)
    xml += "<" + std::string(name) + ">7</" + std::string(name) + ">";
  // An empty row name marks an endpoint whose reply has no rows.
  if (!e.rowName.empty()) {
    xml += "<" + std::string(e.rowName) + ">";
    for (std::string_view name : e.rowFields)
      xml += "<" + std::string(name) + ">7</" + std::string(name) + ">";
    xml += "</" + std::string(e.rowName) + ">";
  }
  xml += "</data>";
  // These elements go after the closing data tag, as children of the root, which is where the
  // badge and permission readers look.
  for (std::string_view name : e.top)
    xml += "<" + std::string(name) + ">7</" + std::string(name) + ">";
  xml += "</response>";
  auto reply = net::parseServerReply(xml);
  // An ASSERT cannot be used in a function that returns a value. After a failed parse the caller
  // gets an empty reply instead, and its own checks then fail without touching an empty optional.
  EXPECT_TRUE(reply) << xml;
  return reply.value_or(net::ServerReply{});
}

// The text 7 serves both text and integer fields. A field that is not found reads as an empty text
// or 0, so getting 7 back proves that the reader and the table use the same name.
TEST(NetEndpoints, ReadersFindEveryElementByTheTablesNames) {
  auto ids = net::readRegistration(tableReply(rules::kRegist));
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->user_id, "7");
  EXPECT_EQ(ids->secret_id, "7");
  for (const Endpoint* e : {&rules::kGetName, &rules::kChangeName, &rules::kFriendGetName})
    EXPECT_EQ(net::readUserName(tableReply(*e)), "7") << e->head;
  EXPECT_EQ(net::readOneTimePass(tableReply(rules::kOneTimePass)), "7");
  auto account = net::readTransferredAccount(tableReply(rules::kRedeem));
  ASSERT_TRUE(account);
  EXPECT_EQ(account->user_id, "7");
  EXPECT_EQ(account->secret_id, "7");
  EXPECT_EQ(account->name, "7");

  auto friends = net::readFriendList(tableReply(rules::kFriendList));
  ASSERT_TRUE(friends);
  ASSERT_EQ(friends->size(), 1u);
  EXPECT_EQ(friends->front().name, "7");
  EXPECT_EQ(friends->front().user_id, "7");
  EXPECT_EQ(friends->front().status, 7);

  EXPECT_EQ(net::readBadge(tableReply(rules::kBadge)), 7);
  EXPECT_EQ(net::readPermission(tableReply(rules::kNotificationRegist)), 7);
  EXPECT_EQ(net::readPermission(tableReply(rules::kNotificationChange)), 7);

  for (const Endpoint* e : {&rules::kWorldDaily, &rules::kWorldWeekly, &rules::kWorldPast,
                            &rules::kFriendDaily, &rules::kFriendWeekly, &rules::kFriendPast}) {
    // The second argument is the player's own id. As the row's user_id is also 7, the row counts
    // as the player's and playerNum is filled from num, which checks those two names too.
    auto list = net::readRankingList(tableReply(*e), "7");
    ASSERT_TRUE(list) << e->tail;
    ASSERT_EQ(list->rows.size(), 1u) << e->tail;
    EXPECT_EQ(list->playerNum, 7) << e->tail;
    EXPECT_EQ(list->rows[0].label, "7") << e->tail;
    EXPECT_EQ(list->rows[0].score, 7) << e->tail;
    EXPECT_EQ(list->rows[0].response, 7) << e->tail;
  }
  // The label of an own record comes from its creation date, not from a name as in the other
  // rankings.
  auto own = net::readSelfRanking(tableReply(rules::kRankingSelf));
  ASSERT_TRUE(own);
  ASSERT_EQ(own->size(), 1u);
  EXPECT_EQ(own->front().label, "7");
  EXPECT_EQ(own->front().score, 7);
  EXPECT_EQ(own->front().response, 7);
}

// The news document has no result or data element and its rows sit directly under the root, so
// tableReply cannot build it.
TEST(NetEndpoints, NewsReaderFindsTheTablesRowAndFields) {
  std::string xml = "<news><" + std::string(rules::kNews.rowName) + ">";
  for (std::string_view name : rules::kNews.rowFields)
    xml += "<" + std::string(name) + ">7</" + std::string(name) + ">";
  xml += "</" + std::string(rules::kNews.rowName) + "></news>";
  auto items = net::parseNewsDocument(xml);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().comment, "7");
  EXPECT_EQ(items->front().date, "7");
}

}  // namespace
