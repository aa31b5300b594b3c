// The endpoint table the game builds its requests from, walked against the real router and
// service: each endpoint routed, each listed request field accepted and each reply element the
// game reads written.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "http/router.h"
#include "http/xml.h"
#include "rules/endpoints.h"
#include "service/service.h"
#include "store/open.h"
#include "support/test_db.h"

namespace maze::http {
namespace {

using rules::Endpoint;
namespace f = rules::field;
using Values = std::map<std::string_view, std::string>;

// Runs in the fixture's initialiser list, where an ASSERT cannot be used, so a failure is thrown.
// GoogleTest reports that as a failed test instead of going on with a null store.
std::unique_ptr<store::Store> openStore(const std::string& setting) {
  store::StoreSpec spec;
  std::string error;
  std::unique_ptr<store::Store> opened;
  if (store::parseStoreSpec(setting, spec)) opened = store::openStore(spec, {}, error);
  if (!opened) throw std::runtime_error("cannot open the store: " + error);
  return opened;
}

// Noon in the zone below, so that a day's lists never change between a play and the listing.
class NoonClock final : public service::Clock {
 public:
  // 03:00 UTC plus the zone's nine hours is 12:00. The time never advances, so nothing that is
  // measured by this clock expires during a test.
  std::int64_t nowMs() const override { return 1'717'556'400'000; }  // 2024-06-05 03:00 UTC
};

service::Config quickConfig() {
  service::Config c;
  c.transferKdfIterations = 1000;
  // Zero switches the play quota off. The two zero cache times below matter because the clock
  // stands still: a list cached for any positive time would stay current and hide rows added
  // later.
  c.playsPerMinute = 0;
  c.worldListCacheMs = 0;
  c.newsCacheMs = 0;
  return c;
}

class EndpointsTest : public ::testing::TestWithParam<std::string> {
 protected:
  EndpointsTest()
      : db_(GetParam()),
        store_(openStore(db_.spec())),
        zone_(9 * 3600),
        service_(*store_, clock_, zone_, quickConfig(), renderNews, renderReply),
        router_(service_) {}

  // The request as the game sends it: the table's fields, in its order, from `values`.
  Answer call(const Endpoint& e, const Values& values, const std::string& address = "10.0.0.1",
              std::string_view method = "POST") {
    // Values go into the form body without percent-encoding, so a test value must not contain
    // characters such as & or %. A field without a value fails the test but is still sent empty,
    // so the rest of the table is checked too.
    std::string body;
    for (std::string_view name : e.request) {
      auto it = values.find(name);
      EXPECT_NE(it, values.end()) << "no value for " << name;
      if (!body.empty()) body += '&';
      body += std::string(name) + "=" + (it == values.end() ? "" : it->second);
    }
    // The promise is shared because a copyable callback cannot hold a move-only one, and because
    // the answer may come on another thread: the callback's copy keeps the promise alive until
    // set_value has finished. The get() below blocks until then.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto got = answer->get_future();
    router_.handle(method, "/" + rules::pathOf(e, service_.config().game), body, address,
                   [answer](Answer a) { answer->set_value(std::move(a)); });
    return got.get();
  }

  // An answer carries its text in one of two places; the shared body wins when it is set.
  static std::string text(const Answer& a) { return a.sharedBody ? *a.sharedBody : a.body; }

  // Checks the envelope's result and every element the table says the game reads.
  pugi::xml_node envelope(const Endpoint& e, const Answer& a) {
    const std::string where = rules::pathOf(e, service_.config().game);
    EXPECT_EQ(a.status, 200u) << where;
    // A pugixml node is only a handle into its document, so the documents are kept for the life of
    // the fixture and the returned root stays usable. Holding them by pointer keeps their
    // addresses fixed when the vector grows.
    docs_.emplace_back(std::make_unique<pugi::xml_document>());
    pugi::xml_document& doc = *docs_.back();
    const std::string xml = text(a);
    EXPECT_TRUE(doc.load_buffer(xml.data(), xml.size())) << where << ": " << xml;
    pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.child_value("result"), "true") << where << ": " << xml;
    // If the element is missing this is a null node, whose children are null as well, so the
    // checks below fail with a message instead of crashing.
    pugi::xml_node data = root.child("data");
    for (std::string_view name : e.data)
      EXPECT_TRUE(data.child(std::string(name).c_str())) << where << " lacks " << name;
    for (std::string_view name : e.top)
      EXPECT_TRUE(root.child(std::string(name).c_str())) << where << " lacks " << name;
    if (!e.rowName.empty()) rows(e, data, where, xml);
    return root;
  }

  // Rows under `parent` by the table's row name, each with every field the game reads.
  static void rows(const Endpoint& e, pugi::xml_node parent, const std::string& where,
                   const std::string& xml) {
    // pugixml wants null-terminated names, which a string_view does not promise, hence the copies.
    // At least one row is required, because the loop below would pass without checking anything on
    // an empty list.
    const std::string rowName(e.rowName);
    EXPECT_TRUE(parent.child(rowName.c_str())) << where << " has no " << rowName << ": " << xml;
    for (pugi::xml_node row : parent.children(rowName.c_str()))
      for (std::string_view name : e.rowFields)
        EXPECT_TRUE(row.child(std::string(name).c_str())) << where << " row lacks " << name;
  }

  // Sends a real request, with its effects on the store, and returns one element of the reply's
  // data.
  std::string dataField(const Endpoint& e, const Values& values, std::string_view name,
                        const std::string& address = "10.0.0.1") {
    pugi::xml_node root = envelope(e, call(e, values, address));
    return root.child("data").child_value(std::string(name).c_str());
  }

  struct Player {
    std::string userId, secretId;
  };
  // Each caller passes a different address, since registrations are counted per address.
  Player player(const std::string& name, const std::string& address) {
    Answer a = call(rules::kRegist, {{f::kName, name}}, address);
    pugi::xml_node data = envelope(rules::kRegist, a).child("data");
    return {data.child_value("user_id"), data.child_value("secret_id")};
  }

  // The order of these members matters: each is built from ones declared above it, and destruction
  // runs the other way, so the router and service go before the store and its database.
  maze::testing::TestDb db_;
  std::unique_ptr<store::Store> store_;
  NoonClock clock_;
  service::FixedOffsetZone zone_;
  service::Service service_;
  Router router_;
  std::vector<std::unique_ptr<pugi::xml_document>> docs_;
};

TEST_P(EndpointsTest, EveryEndpointIsRoutedAndWritesWhatTheGameReads) {
  std::int64_t newsId = 0;
  // Gives the news document a row, which the row check needs.
  ASSERT_EQ(store_->addNews(service_.config().game, "2024.06.05", "hello", newsId),
            store::Err::none);
  // A confirmed friend with a play, a request waiting for the walker, and a stranger.
  Player walker = player("walker", "10.0.0.2");
  Player pending = player("pending", "10.0.0.3");
  Player stranger = player("stranger", "10.0.0.4");
  Player pal = player("pal", "10.0.0.5");
  // Level 1 cannot be finished faster than 4384 ms, so 600000 ms at score 100 is accepted as
  // plausible.
  Values play = {{f::kScore, "100"}, {f::kResponse, "600000"}, {f::kOs, "test"}, {f::kLevel, "1"}};
  // The secret goes in under both names because endpoints differ in which one they ask for. The
  // map is taken by value, so `play` stays as it is.
  auto as = [](const Player& p, Values v, const std::string& other = {}) {
    v[f::kSecretId] = p.secretId;
    v[f::kId] = p.secretId;
    v[f::kUserId] = other;
    return v;
  };
  // pal asks and walker accepts, which makes them friends; the request from pending is left
  // unanswered for the walk.
  envelope(rules::kFriendAdd, call(rules::kFriendAdd, as(pal, {}, walker.userId)));
  envelope(rules::kFriendChange, call(rules::kFriendChange, as(walker, {}, pal.userId)));
  envelope(rules::kFriendAdd, call(rules::kFriendAdd, as(pending, {}, walker.userId)));
  envelope(rules::kRankingRegist, call(rules::kRankingRegist, as(pal, play)));

  // One map serves the whole walk: call() sends only the fields an endpoint lists, so the surplus
  // does no harm.
  Values v = as(walker, play);
  v[f::kName] = "walker2";
  v[f::kDate] = "2024.01.01";
  v[f::kGameName] = service_.config().game;
  v[f::kDeviceToken] = "token";
  v[f::kPermission] = "0";
  // The user each friend endpoint names.
  const std::map<const Endpoint*, std::string> other = {{&rules::kFriendGetName, pending.userId},
                                                        {&rules::kFriendAdd, stranger.userId},
                                                        {&rules::kFriendChange, pending.userId},
                                                        {&rules::kFriendDelete, pending.userId}};

  for (const Endpoint* e : rules::kEndpoints) {
    const std::string where = rules::pathOf(*e, service_.config().game);
    if (auto it = other.find(e); it != other.end()) v[f::kUserId] = it->second;
    // Fetched just before use, since a password works once and a newer one for the same account
    // replaces it.
    if (e == &rules::kRedeem) v[f::kPass] = dataField(rules::kOneTimePass, v, f::kPass);
    // This one answers with an HTML page, so there is no XML to check.
    if (e == &rules::kReview) {
      Answer a = call(*e, v, "10.0.0.1", "GET");
      EXPECT_EQ(a.status, 200u) << where;
      EXPECT_NE(a.contentType.find("text/html"), std::string::npos) << where;
      continue;
    }
    // A document has no result envelope: its rows sit directly under the root element, and it must
    // answer both methods alike.
    if (e->document) {
      for (std::string_view method : {"GET", "POST"}) {
        Answer a = call(*e, v, "10.0.0.1", method);
        EXPECT_EQ(a.status, 200u) << where << " " << method;
        pugi::xml_document doc;
        const std::string xml = text(a);
        EXPECT_TRUE(doc.load_buffer(xml.data(), xml.size())) << where;
        rows(*e, doc.document_element(), where, xml);
      }
      continue;
    }
    // No player above registered from this address, so a registration made by the walk starts from
    // an unused count.
    envelope(*e, call(*e, v, "10.0.0.6"));
  }
}

// The parameter itself becomes the test name's suffix, so each store kind must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Stores, EndpointsTest, ::testing::ValuesIn(maze::testing::storeKinds()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace maze::http
