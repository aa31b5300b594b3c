// maze-server over HTTP on 127.0.0.1 with a new database of each store.
#include <gtest/gtest.h>

#include <thread>

#include "support/server_process.h"
#include "support/test_db.h"

namespace maze::testing {
namespace {

struct Player {
  std::string userId, secretId, name;
};

class ServerTest : public ::testing::TestWithParam<std::string> {
 protected:
  ServerTest() : db_(GetParam()), server_(db_.spec()), client_(server_.port()) {}

  std::unique_ptr<Envelope> call(const std::string& path,
                                 const std::map<std::string, std::string>& fields) {
    HttpReply r = client_.post(path, fields);
    EXPECT_EQ(r.status, 200u) << path;
    auto e = parseEnvelope(r.body);
    EXPECT_TRUE(e->wellFormed) << r.body;
    return e;
  }

  Player registerPlayer(const std::string& name) {
    auto e = call("/regist/", {{"name", name}});
    EXPECT_EQ(e->result, "true") << e->errorMsg;
    return {e->field("user_id"), e->field("secret_id"), name};
  }

  // Every finished play scores 100.
  void submit(const Player& p, int level, int response) {
    auto e = call("/ranking/maze/regist/", {{"secret_id", p.secretId},
                                            {"level", std::to_string(level)},
                                            {"score", "100"},
                                            {"response", std::to_string(response)},
                                            {"os", "Linux 6.1"}});
    EXPECT_EQ(e->result, "true") << e->errorMsg;
  }

  // Rows of a friend list as "user_id:status".
  std::vector<std::string> friends(const Player& p) {
    auto e = call("/friend/list/", {{"secret_id", p.secretId}});
    EXPECT_EQ(e->result, "true");
    std::vector<std::string> out;
    for (auto& row : e->rows()) out.push_back(row["user_id"] + ":" + row["status"]);
    return out;
  }

  TestDb db_;
  ServerProcess server_;
  HttpClient client_;
};

TEST_P(ServerTest, RegistrationToRankingRoundTrip) {
  Player p = registerPlayer("  迷路の達人 ");
  // Public ID: short decimal; secret ID: 128 bits as lowercase hex.
  EXPECT_EQ(p.userId.size(), 9u);
  EXPECT_EQ(p.userId.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(p.secretId.size(), 32u);
  EXPECT_EQ(p.secretId.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(registerPlayer("other").userId, p.userId);

  auto name = call("/getname/", {{"secret_id", p.secretId}});
  EXPECT_EQ(name->result, "true");
  EXPECT_EQ(name->field("name"), "迷路の達人");  // trimmed

  EXPECT_EQ(call("/changename/", {{"secret_id", p.secretId}, {"name", "新しい名前"}})->result,
            "true");
  EXPECT_EQ(call("/getname/", {{"secret_id", p.secretId}})->field("name"), "新しい名前");

  submit(p, 2, 83456);
  for (const char* list :
       {"/ranking/maze/list/world/daily/", "/ranking/maze/list/world/weekly/",
        "/ranking/maze/list/world/past/", "/ranking/maze/list/friend/daily/",
        "/ranking/maze/list/friend/weekly/", "/ranking/maze/list/friend/past/"}) {
    auto e = call(list, {{"secret_id", p.secretId}, {"level", "2"}});
    ASSERT_EQ(e->result, "true") << list;
    auto rows = e->rows();
    ASSERT_EQ(rows.size(), 1u) << list;
    EXPECT_EQ(rows[0]["num"], "1");
    EXPECT_EQ(rows[0]["user_id"], p.userId);
    EXPECT_EQ(rows[0]["name"], "新しい名前");
    EXPECT_EQ(rows[0]["score"], "100");
    EXPECT_EQ(rows[0]["response"], "83456");
    // Other levels are separate.
    EXPECT_TRUE(call(list, {{"secret_id", p.secretId}, {"level", "1"}})->rows().empty());
  }
  auto self = call("/ranking/maze/list/self/", {{"secret_id", p.secretId}, {"level", "2"}});
  auto rows = self->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["score"], "100");
  EXPECT_EQ(rows[0]["response"], "83456");
  ASSERT_EQ(rows[0]["created"].size(), 16u);  // YYYY-MM-DD hh:mm
  EXPECT_EQ(rows[0]["created"][4], '-');
  EXPECT_EQ(rows[0]["created"][10], ' ');
  EXPECT_EQ(rows[0]["created"][13], ':');
}

TEST_P(ServerTest, TextIsEscapedAndReadBackUnchanged) {
  const std::string tricky = "<a&b>\"'";
  Player p = registerPlayer(tricky);
  Player q = registerPlayer("q");
  auto e = call("/friend/getname/", {{"secret_id", q.secretId}, {"user_id", p.userId}});
  EXPECT_EQ(e->result, "true");
  EXPECT_EQ(e->field("name"), tricky);
  HttpReply raw = client_.post("/getname/", {{"secret_id", p.secretId}});
  EXPECT_NE(raw.body.find("&lt;a&amp;b&gt;"), std::string::npos) << raw.body;
  EXPECT_NE(raw.contentType.find("UTF-8"), std::string::npos);
}

// The friend state machine: each step is an operation by one of three players and the friend
// lists of A and B afterwards.
TEST_P(ServerTest, FriendStateMachine) {
  Player a = registerPlayer("A"), b = registerPlayer("B"), c = registerPlayer("C");
  const std::string A = a.userId, B = b.userId;
  struct Step {
    const char* what;
    char actor;  // 'a' or 'b'
    const char* path;
    std::string target;
    const char* result;
    std::vector<std::string> listA, listB;
  };
  const std::string unknown = "1";
  std::vector<Step> steps = {
      {"ask self", 'a', "/friend/add/", A, "false", {}, {}},
      {"ask unknown", 'a', "/friend/add/", unknown, "false", {}, {}},
      {"ask empty id", 'a', "/friend/add/", "", "false", {}, {}},
      {"approve without request", 'a', "/friend/change/", B, "false", {}, {}},
      {"remove without link", 'a', "/friend/delete/", B, "false", {}, {}},
      {"ask", 'a', "/friend/add/", B, "true", {B + ":0"}, {A + ":2"}},
      {"ask twice", 'a', "/friend/add/", B, "false", {B + ":0"}, {A + ":2"}},
      {"asker cannot approve", 'a', "/friend/change/", B, "false", {B + ":0"}, {A + ":2"}},
      {"cancel", 'a', "/friend/delete/", B, "true", {}, {}},
      {"ask again", 'a', "/friend/add/", B, "true", {B + ":0"}, {A + ":2"}},
      {"refuse", 'b', "/friend/delete/", A, "true", {}, {}},
      {"ask once more", 'a', "/friend/add/", B, "true", {B + ":0"}, {A + ":2"}},
      {"approve", 'b', "/friend/change/", A, "true", {B + ":1"}, {A + ":1"}},
      {"ask a friend", 'a', "/friend/add/", B, "false", {B + ":1"}, {A + ":1"}},
      {"approve twice", 'b', "/friend/change/", A, "false", {B + ":1"}, {A + ":1"}},
      {"remove", 'b', "/friend/delete/", A, "true", {}, {}},
      {"ask", 'b', "/friend/add/", A, "true", {B + ":2"}, {A + ":0"}},
      {"ask back makes friends", 'a', "/friend/add/", B, "true", {B + ":1"}, {A + ":1"}},
      {"remove", 'a', "/friend/delete/", B, "true", {}, {}},
  };
  for (const auto& s : steps) {
    const Player& actor = s.actor == 'a' ? a : b;
    auto e = call(s.path, {{"secret_id", actor.secretId}, {"user_id", s.target}});
    EXPECT_EQ(e->result, s.result) << s.what;
    if (e->result == "false") {
      EXPECT_FALSE(e->errorMsg.empty()) << s.what;
    }
    EXPECT_EQ(friends(a), s.listA) << s.what;
    EXPECT_EQ(friends(b), s.listB) << s.what;
  }
  // A third player is untouched by all of it, and a wrong secret changes nothing.
  EXPECT_TRUE(friends(c).empty());
  EXPECT_EQ(call("/friend/add/", {{"secret_id", std::string(32, 'a')}, {"user_id", B}})->result,
            "false");
  EXPECT_TRUE(friends(b).empty());
  // Search finds others by user ID, not oneself.
  EXPECT_EQ(call("/friend/getname/", {{"secret_id", a.secretId}, {"user_id", B}})->field("name"),
            "B");
  EXPECT_EQ(call("/friend/getname/", {{"secret_id", a.secretId}, {"user_id", A}})->result, "false");
  EXPECT_EQ(call("/friend/getname/", {{"secret_id", a.secretId}, {"user_id", unknown}})->result,
            "false");
}

TEST_P(ServerTest, FriendRankingCoversConfirmedFriendsOnly) {
  Player a = registerPlayer("A"), b = registerPlayer("B"), c = registerPlayer("C");
  Player d = registerPlayer("D");
  call("/friend/add/", {{"secret_id", a.secretId}, {"user_id", b.userId}});
  call("/friend/change/", {{"secret_id", b.secretId}, {"user_id", a.userId}});
  call("/friend/add/", {{"secret_id", a.secretId}, {"user_id", c.userId}});  // pending only
  submit(a, 0, 19000);
  submit(b, 0, 17000);
  submit(c, 0, 15000);
  submit(d, 0, 13000);
  auto e = call("/ranking/maze/list/friend/past/", {{"secret_id", a.secretId}, {"level", "0"}});
  auto rows = e->rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["user_id"], b.userId);
  EXPECT_EQ(rows[0]["num"], "1");
  EXPECT_EQ(rows[1]["user_id"], a.userId);
  EXPECT_EQ(rows[1]["num"], "2");
  EXPECT_EQ(call("/ranking/maze/list/world/past/", {{"secret_id", a.secretId}, {"level", "0"}})
                ->rows()
                .size(),
            4u);
}

TEST_P(ServerTest, OneTimePasswordMovesTheAccount) {
  Player p = registerPlayer("移動する人");
  auto issued = call("/onetimepass2/", {{"id", p.secretId}});
  ASSERT_EQ(issued->result, "true");
  std::string pass = issued->field("pass");
  ASSERT_EQ(pass.size(), 12u);
  EXPECT_EQ(pass.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(pass[0], '0');

  auto redeemed = call("/secret2/", {{"pass", pass}});
  ASSERT_EQ(redeemed->result, "true");
  EXPECT_EQ(redeemed->field("user_id"), p.userId);
  EXPECT_EQ(redeemed->field("secret_id"), p.secretId);
  EXPECT_EQ(redeemed->field("name"), "移動する人");
  // Works once; the old device keeps its account.
  EXPECT_EQ(call("/secret2/", {{"pass", pass}})->result, "false");
  EXPECT_EQ(call("/getname/", {{"secret_id", p.secretId}})->result, "true");

  // A newer password replaces the older one.
  std::string first = call("/onetimepass2/", {{"id", p.secretId}})->field("pass");
  std::string second = call("/onetimepass2/", {{"id", p.secretId}})->field("pass");
  if (first != second) {
    EXPECT_EQ(call("/secret2/", {{"pass", first}})->result, "false");
  }
  EXPECT_EQ(call("/secret2/", {{"pass", second}})->result, "true");
  // The public user ID or a wrong secret does not issue one.
  EXPECT_EQ(call("/onetimepass2/", {{"id", p.userId}})->result, "false");
  EXPECT_EQ(call("/onetimepass2/", {{"secret_id", p.secretId}})->result, "false");
}

TEST_P(ServerTest, BruteForceOfOneTimePasswordsIsStopped) {
  Player p = registerPlayer("target");
  std::string pass = call("/onetimepass2/", {{"id", p.secretId}})->field("pass");
  int wrong = 0;
  for (int i = 0; i < 12; ++i) {
    std::string guess = std::to_string(10000000 + i);
    if (guess == pass) continue;
    auto e = call("/secret2/", {{"pass", guess}});
    EXPECT_EQ(e->result, "false");
    ++wrong;
  }
  ASSERT_GE(wrong, 10);
  // Past the limit even the right password is refused from this address, and stays valid.
  auto e = call("/secret2/", {{"pass", pass}});
  EXPECT_EQ(e->result, "false");
  EXPECT_FALSE(e->errorMsg.empty());
}

TEST_P(ServerTest, BadgeCountsNewerNewsAndNewsDocumentListsThem) {
  const std::string db = db_.spec();
  ASSERT_EQ(runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db, "--date", "2024-01-01 10:00:00",
                        "--comment", "<b>Hello</b> & welcome"}),
            0);
  ASSERT_EQ(runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db, "--date", "2024-02-01 10:00:00",
                        "--comment", "新しいレベル"}),
            0);
  ASSERT_EQ(runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db, "--date", "2024-03-01 10:00:00",
                        "--comment", "third"}),
            0);
  EXPECT_NE(runCommand({MAZE_SERVER_BIN, "news", "add", "--db", db, "--date", "March 1",
                        "--comment", "bad date"}),
            0);

  auto badge = [&](const std::string& date) {
    auto e = call("/badge/ios/", {{"date", date}, {"game_name", "maze"}});
    EXPECT_EQ(e->result, "true") << date;
    return e->top("badge");
  };
  // The service reads news again within a second of a change by the admin command.
  std::string all;
  for (int i = 0; i < 40 && (all = badge("1970-01-01 09:00:00")) != "3"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(all, "3");
  EXPECT_EQ(badge("2024-01-01 10:00:00"), "2");  // strictly later only
  EXPECT_EQ(badge("2024-02-15 00:00:00"), "1");
  EXPECT_EQ(badge("2030-01-01 00:00:00"), "0");
  // The game's stored default before its first news fetch is no well-formed time: every item is
  // unread. So is any other date the service cannot read.
  EXPECT_EQ(badge("1970-01-01 00:00;00"), "3");
  EXPECT_EQ(badge("yesterday"), "3");
  EXPECT_EQ(call("/badge/ios/", {{"date", ""}, {"game_name", "other"}})->result, "false");

  for (const char* path : {"/information/maze/jp.xml", "/information/maze/jp_iOS.xml"})
    for (const char* method : {"GET", "POST"}) {
      HttpReply r = client_.request(method, path, "");
      EXPECT_EQ(r.status, 200u);
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_string(r.body.c_str())) << r.body;
      std::vector<std::pair<std::string, std::string>> items;
      for (auto info : doc.document_element().children("info"))
        items.emplace_back(info.child("comment").text().as_string(),
                           info.child("date").text().as_string());
      ASSERT_EQ(items.size(), 3u);
      EXPECT_EQ(items[0], std::make_pair(std::string("third"), std::string("2024-03-01 10:00:00")));
      EXPECT_EQ(items[2].first, "<b>Hello</b> & welcome");  // the operator's HTML, unchanged
    }
  EXPECT_EQ(client_.request("GET", "/information/other/jp.xml", "").status, 404u);

  // The review page the game opens in the browser.
  HttpReply review = client_.request("GET", "/comment/maze/", "");
  EXPECT_EQ(review.status, 200u);
  EXPECT_NE(review.body.find("<html"), std::string::npos);
  EXPECT_EQ(review.contentType.rfind("text/html", 0), 0u);
  EXPECT_EQ(client_.request("POST", "/comment/maze/", "").status, 405u);
}

TEST_P(ServerTest, NotificationPermission) {
  Player p = registerPlayer("n");
  auto reg = [&] {
    return call("/notification/ios/regist/",
                {{"secret_id", p.secretId}, {"game_name", "maze"}, {"device_token", ""}});
  };
  auto change = [&](const std::string& v) {
    return call("/notification/ios/change/", {{"secret_id", p.secretId},
                                              {"game_name", "maze"},
                                              {"device_token", ""},
                                              {"permission", v}});
  };
  EXPECT_EQ(reg()->top("permission"), "1");
  EXPECT_EQ(change("0")->top("permission"), "0");
  EXPECT_EQ(reg()->top("permission"), "0");  // an existing row keeps its permission
  EXPECT_EQ(change("2")->result, "false");
  EXPECT_EQ(change("")->result, "false");
  EXPECT_EQ(reg()->top("permission"), "0");
  EXPECT_EQ(change("1")->top("permission"), "1");
  EXPECT_EQ(call("/notification/ios/regist/", {{"secret_id", ""}, {"game_name", "maze"}})->result,
            "false");
}

// Bad input: each request is refused the right way and leaves the data as it was.
TEST_P(ServerTest, BadInputIsRefusedAndChangesNothing) {
  Player p = registerPlayer("keeper");
  submit(p, 1, 10000);
  const std::string s = "secret_id=" + p.secretId;
  struct Case {
    const char* what;
    const char* method;
    std::string path, body;
    unsigned status;
    const char* result;
  };
  std::vector<Case> cases = {
      {"unknown path", "POST", "/nothing/", "", 404, "false"},
      {"unknown game", "POST", "/ranking/other/regist/", s, 404, "false"},
      {"path without slash", "POST", "/regist", "name=x", 404, "false"},
      {"GET of an endpoint", "GET", "/regist/", "", 405, "false"},
      {"PUT of an endpoint", "PUT", "/changename/", s + "&name=x", 405, "false"},
      {"DELETE of the news", "DELETE", "/information/maze/jp.xml", "", 405, "false"},
      {"body over 16 KiB", "POST", "/changename/", s + "&name=" + std::string(17000, 'x'), 413,
       "false"},
      {"bad percent escape", "POST", "/changename/", s + "&name=%zz", 200, "false"},
      {"cut percent escape", "POST", "/changename/", s + "&name=ab%4", 200, "false"},
      {"invalid UTF-8", "POST", "/changename/", s + "&name=%ff%fe", 200, "false"},
      {"overlong UTF-8", "POST", "/changename/", s + "&name=%c0%af", 200, "false"},
      {"UTF-16 surrogate", "POST", "/changename/", s + "&name=%ed%a0%80", 200, "false"},
      {"name too long", "POST", "/changename/", s + "&name=" + std::string(21, 'x'), 200, "false"},
      {"name only spaces", "POST", "/changename/", s + "&name=+%e3%80%80+", 200, "false"},
      {"name with control", "POST", "/changename/", s + "&name=a%01b", 200, "false"},
      {"name with zero-width space", "POST", "/changename/", s + "&name=a%e2%80%8bb", 200, "false"},
      {"name with bidi override", "POST", "/changename/", s + "&name=%e2%80%aeabc", 200, "false"},
      {"name only no-break spaces", "POST", "/changename/", s + "&name=%c2%a0%c2%a0", 200, "false"},
      {"name missing", "POST", "/changename/", s, 200, "false"},
      {"register without name", "POST", "/regist/", "", 200, "false"},
      {"wrong secret", "POST", "/changename/", "secret_id=" + std::string(32, '0') + "&name=x", 200,
       "false"},
      {"empty secret", "POST", "/changename/", "secret_id=&name=x", 200, "false"},
      {"secret in capitals", "POST", "/changename/",
       "secret_id=" +
           [&] {
             std::string u = p.secretId;
             for (auto& c : u) c = char(std::toupper(c));
             return u;
           }() +
           "&name=x",
       200, "false"},
      {"secret missing", "POST", "/ranking/maze/regist/", "level=1&score=100&response=10000", 200,
       "false"},
      {"level 4", "POST", "/ranking/maze/regist/", s + "&level=4&score=100&response=10000", 200,
       "false"},
      {"level text", "POST", "/ranking/maze/regist/", s + "&level=one&score=100&response=10000",
       200, "false"},
      {"time 0", "POST", "/ranking/maze/regist/", s + "&level=1&score=100&response=0", 200,
       "false"},
      {"time too long", "POST", "/ranking/maze/regist/", s + "&level=1&score=100&response=3600000",
       200, "false"},
      {"score negative", "POST", "/ranking/maze/regist/", s + "&level=1&score=-5&response=10000",
       200, "false"},
      {"score huge", "POST", "/ranking/maze/regist/",
       s + "&level=1&score=99999999999999999999&response=10000", 200, "false"},
      {"list level missing", "POST", "/ranking/maze/list/world/past/", s, 200, "false"},
      {"wrong pass", "POST", "/secret2/", "pass=abc", 200, "false"},
  };
  for (const auto& c : cases) {
    HttpReply r = client_.request(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.what;
    auto e = parseEnvelope(r.body);
    EXPECT_TRUE(e->wellFormed) << c.what << ": " << r.body;
    EXPECT_EQ(e->result, c.result) << c.what;
    EXPECT_FALSE(e->errorMsg.empty()) << c.what;
    if (r.status == 405) {
      EXPECT_FALSE(r.allow.empty()) << c.what;
    }
  }
  // Garbage instead of HTTP gets 400 and the server goes on.
  {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket sock(ioc);
    sock.connect({boost::asio::ip::make_address("127.0.0.1"), server_.port()});
    boost::asio::write(sock, boost::asio::buffer(std::string("\x01\x02 nonsense\r\n\r\n")));
    std::string got;
    boost::system::error_code ec;
    char buf[512];
    for (;;) {
      std::size_t n = sock.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      got.append(buf, n);
    }
    EXPECT_EQ(got.rfind("HTTP/1.1 400", 0), 0u) << got;
  }
  // Nothing changed: the name, the single play, and the server still answers.
  EXPECT_EQ(call("/getname/", {{"secret_id", p.secretId}})->field("name"), "keeper");
  auto rows = call("/ranking/maze/list/self/", {{"secret_id", p.secretId}, {"level", "1"}})->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["score"], "100");
  // Limits themselves are accepted: 20 characters; the fastest possible play of level 1 and
  // 3599999 ms.
  EXPECT_EQ(
      call("/changename/", {{"secret_id", p.secretId}, {"name", std::string(20, 'x')}})->result,
      "true");
  EXPECT_EQ(call("/changename/",
                 {{"secret_id", p.secretId}, {"name", "あいうえおかきくけこさしすせそたちつてと"}})
                ->result,
            "true");
  for (int t : {4384, 3599999}) submit(p, 1, t);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerTest, ::testing::ValuesIn(storeKinds()), StoreKindName());

}  // namespace
}  // namespace maze::testing
