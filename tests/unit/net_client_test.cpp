/*
 * Checks how an HTTP result becomes an outcome and how a request travels to its completion.
 * complete() is tried directly on ready-made results. send() goes through FakeHttp, which keeps
 * each request in its pending list until the test calls done, so the test decides when and in
 * which order replies arrive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/client.h"
#include "net/replies.h"
#include "support/fakes.h"

namespace net {
namespace {

using testing_support::FakeHttp;

// A result that did arrive, so that the outcome depends on the body alone.
platform::HttpResult replied(std::string body) {
  return {true, 200, std::move(body), ""};
}

// The transport flag is decided first, then whether the body parses, then the text of its result
// element.
TEST(NetClient, EachWayARequestEnds) {
  struct Case {
    platform::HttpResult result;
    Outcome outcome;
  } cases[] = {
      {{false, 0, "", "connection refused"}, Outcome::transportFailure},
      // A transport failure's body is never read, whatever it holds.
      {{false, 500, "<r><result>true</result></r>", "HTTP 500"}, Outcome::transportFailure},
      {replied(""), Outcome::malformed},
      {replied("<html>"), Outcome::malformed},
      {replied("<r><result>true</result></r>"), Outcome::success},
      {replied("<r><result> false </result></r>"), Outcome::refusal},
      {replied("<r><result>TRUE</result></r>"), Outcome::neither},
      {replied("<r/>"), Outcome::neither},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete(c.result).outcome, c.outcome) << c.result.body << c.result.error;
  }
}

TEST(NetClient, SendsToTheBaseAndHandsTheParsedReplyToItsOwnCompletion) {
  FakeHttp http;
  std::vector<std::string> seen;
  // The callback holds seen by reference and runs only when done is called, so seen has to outlive
  // both requests.
  send(http, "http://127.0.0.1:8630/", nameEntry("山田"),
       [&](const Completion& c) { seen.push_back("first " + readRegistration(c.reply)->user_id); });
  send(http, "http://127.0.0.1:8630/", getFriendList(""), [&](const Completion& c) {
    seen.push_back("second " + std::to_string(c.reply.data.size()));
  });
  ASSERT_EQ(http.pending.size(), 2u);
  EXPECT_EQ(http.pending[0].url, "http://127.0.0.1:8630/regist/");
  EXPECT_EQ(http.pending[0].body, "name=%E5%B1%B1%E7%94%B0");
  EXPECT_EQ(http.pending[1].url, "http://127.0.0.1:8630/friend/list/");
  EXPECT_EQ(http.pending[1].body, "secret_id=");

  // Replies arrive in any order.
  http.pending[1].done(replied("<r><result>true</result><data><f/><f/></data></r>"));
  // The second request was answered first, so its entry leads the list; its 2 counts the two rows
  // in data.
  http.pending[0].done(replied(
      "<r><result>true</result><data><user_id>77</user_id><secret_id>s</secret_id></data></r>"));
  EXPECT_EQ(seen, (std::vector<std::string>{"second 2", "first 77"}));
}

}  // namespace
}  // namespace net
