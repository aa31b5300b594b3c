// The service layer on each store (a real SQLite file, a real PostgreSQL database), with the
// clock and the zone injected.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <pugixml.hpp>
#include <thread>

#include "http/xml.h"
#include "service/messages.h"
#include "service/service.h"
#include "store/open.h"
#include "support/test_db.h"

namespace maze::service {
namespace {

class ManualClock final : public Clock {
 public:
  std::int64_t nowMs() const override { return now; }
  std::atomic<std::int64_t> now{0};
};

// Unix milliseconds of a local time at a fixed offset in hours.
std::int64_t at(int y, int mo, int d, int h, int mi, int s, int offsetHours, int ms = 0) {
  return ((daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) - offsetHours * 3600) *
             1000LL +
         ms;
}

Form form(std::initializer_list<std::pair<std::string, std::string>> fields) {
  Form f;
  for (const auto& kv : fields) f.fields.push_back(kv);
  return f;
}

std::string field(const Reply& r, const std::string& name) {
  for (const auto& f : r.data)
    if (f.name == name) return f.value;
  return {};
}

std::string rowField(const std::vector<Field>& row, const std::string& name) {
  for (const auto& f : row)
    if (f.name == name) return f.value;
  return {};
}

// The rows of <data> as sent, read back from the written reply.
std::vector<std::map<std::string, std::string>> sentRows(const Reply& r) {
  std::vector<std::map<std::string, std::string>> out;
  pugi::xml_document doc;
  const std::string xml = http::renderReply(r);
  EXPECT_TRUE(doc.load_buffer(xml.data(), xml.size())) << xml;
  for (auto row : doc.child("response").child("data").children()) {
    auto& fields = out.emplace_back();
    for (auto f : row.children()) fields[f.name()] = f.text().get();
  }
  return out;
}

std::unique_ptr<store::Store> openStore(const std::string& spec) {
  store::StoreSpec s;
  std::string error;
  std::unique_ptr<store::Store> opened;
  if (store::parseStoreSpec(spec, s)) opened = store::openStore(s, {}, error);
  if (!opened) throw std::runtime_error("cannot open the store: " + error);
  return opened;
}

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  explicit ServiceTest(int zoneHours = 9)
      : db_(GetParam()),
        storePtr_(openStore(db_.spec())),
        store_(*storePtr_),
        zone_(zoneHours * 3600),
        service_(store_, clock_, zone_, fastConfig(), http::renderNews, http::renderReply) {
    clock_.now = at(2024, 6, 5, 12, 0, 0, 9);
  }

  static Config fastConfig() {
    Config c;
    c.transferKdfIterations = 1000;  // the production count only slows the test down
    c.playsPerMinute = 0;  // these tests play far faster than anyone can; the quota has its own
    return c;
  }

  struct Player {
    std::string userId, secretId;
  };
  Player player(const std::string& name) {
    Reply r = service_.regist(form({{"name", name}}));
    EXPECT_TRUE(r.ok) << r.errorMsg;
    return {field(r, "user_id"), field(r, "secret_id")};
  }

  // Every finished play scores 100: the time alone ranks.
  void play(const Player& p, int level, int response) {
    Reply r = service_.rankingRegist(form({{"secret_id", p.secretId},
                                           {"level", std::to_string(level)},
                                           {"score", "100"},
                                           {"response", std::to_string(response)},
                                           {"os", "test"}}));
    EXPECT_TRUE(r.ok) << r.errorMsg;
  }

  // "user_id/score/response" of each row, checking that num counts 1, 2, 3 ...
  std::vector<std::string> list(const Player& viewer, RankScope scope, store::PeriodKind kind,
                                int level = 0) {
    Reply r = service_.rankingList(
        form({{"secret_id", viewer.secretId}, {"level", std::to_string(level)}}), scope, kind);
    EXPECT_TRUE(r.ok) << r.errorMsg;
    std::vector<std::string> out;
    for (auto& row : sentRows(r)) {
      EXPECT_EQ(row["num"], std::to_string(out.size() + 1));
      out.push_back(row["user_id"] + "/" + row["score"] + "/" + row["response"]);
    }
    return out;
  }

  std::string pass(const Player& p) {
    Reply r = service_.oneTimePass(form({{"id", p.secretId}}));
    EXPECT_TRUE(r.ok) << r.errorMsg;
    return field(r, "pass");
  }
  Reply redeem(const std::string& pass, const std::string& from = "10.0.0.1") {
    return service_.redeem(form({{"pass", pass}}), from);
  }

  maze::testing::TestDb db_;
  std::unique_ptr<store::Store> storePtr_;
  store::Store& store_;
  ManualClock clock_;
  FixedOffsetZone zone_;
  Service service_;
};

TEST_P(ServiceTest, OneTimePasswordWorksOnceAndExpires) {
  Player p = player("mover");
  std::string a = pass(p);
  Reply r = redeem(a);
  ASSERT_TRUE(r.ok) << r.errorMsg;
  EXPECT_EQ(field(r, "secret_id"), p.secretId);
  EXPECT_EQ(field(r, "user_id"), p.userId);
  EXPECT_EQ(field(r, "name"), "mover");
  EXPECT_FALSE(redeem(a).ok);

  // Valid for ten minutes: a millisecond before works, the moment itself does not.
  std::string b = pass(p);
  clock_.now += 10 * 60 * 1000 - 1;
  EXPECT_TRUE(redeem(b).ok);
  std::string c = pass(p);
  clock_.now += 10 * 60 * 1000;
  EXPECT_FALSE(redeem(c).ok);
}

TEST_P(ServiceTest, NewerPasswordReplacesTheOlder) {
  Player p = player("p"), q = player("q");
  std::string first = pass(p);
  std::string other = pass(q);
  std::string second = pass(p);
  if (first != second) {
    EXPECT_FALSE(redeem(first).ok);
  }
  EXPECT_TRUE(redeem(second).ok);
  // Another account's password is untouched by it.
  Reply r = redeem(other);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(field(r, "secret_id"), q.secretId);
}

TEST_P(ServiceTest, FailedRedemptionsAreLimitedPerAddressAndMinute) {
  Player p = player("p");
  std::string right = pass(p);
  // Wrong guesses all different, so that no password bucket reaches its own limit.
  std::uint64_t next = 100000000000;
  auto wrong = [&] {
    for (;; ++next)
      if (std::to_string(next) != right) return std::to_string(next++);
  };
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(redeem(wrong()).ok);
  // The eleventh try in the minute is refused without looking, even with the right password.
  Reply blocked = redeem(right);
  EXPECT_FALSE(blocked.ok);
  EXPECT_NE(blocked.errorMsg, redeem(wrong(), "10.0.0.2").errorMsg);
  // Another address is not blocked by this one.
  EXPECT_FALSE(redeem(wrong(), "10.0.0.3").ok);
  // Malformed passwords count as failures too.
  for (const char* bad : {"", "12345678", "abcdefghijkl", "1234567890123", "012345678901"})
    redeem(bad, "10.0.0.4");
  for (const char* bad : {"12345678", "abcdefghijkl", "1234567890123", "012345678901"})
    EXPECT_EQ(redeem(bad, "10.0.0.5").errorMsg, msg::kBadPass) << bad;
  for (int i = 0; i < 5; ++i) redeem(wrong(), "10.0.0.4");
  EXPECT_FALSE(redeem(right, "10.0.0.4").ok);
  // A minute after the failures the address may try again.
  clock_.now += 60 * 1000;
  EXPECT_TRUE(redeem(right).ok);
}

TEST_P(ServiceTest, OrderIsTimeThenEarlierWithOneBestRowPerPlayer) {
  Player p1 = player("p1"), p2 = player("p2"), p3 = player("p3"), p4 = player("p4");
  play(p1, 0, 5000);
  clock_.now += 1000;
  play(p2, 0, 4000);
  clock_.now += 1000;
  play(p3, 0, 4000);  // ties with p2 but later
  play(p4, 0, 3500);
  play(p1, 0, 9000);  // slower: not the best
  play(p2, 0, 4000);  // equal to its best: the earlier play keeps its place before p3
  play(p1, 0, 4000);  // faster, now tied with p2 and p3 but the latest
  const std::vector<std::string> expected = {p4.userId + "/100/3500", p2.userId + "/100/4000",
                                             p3.userId + "/100/4000", p1.userId + "/100/4000"};
  for (auto kind : {store::PeriodKind::daily, store::PeriodKind::weekly, store::PeriodKind::past})
    EXPECT_EQ(list(p1, RankScope::world, kind), expected);
  EXPECT_TRUE(list(p1, RankScope::world, store::PeriodKind::past, 1).empty());
  EXPECT_EQ(list(p1, RankScope::friends, store::PeriodKind::past),
            std::vector<std::string>{p1.userId + "/100/4000"});
}

TEST_P(ServiceTest, ListsStopAtOneHundredRows) {
  std::vector<Player> players;
  for (int i = 1; i <= 105; ++i) {
    players.push_back(player(std::string("p").append(std::to_string(i))));
    play(players.back(), 3, 20000 - i * 10);  // later players are faster
  }
  auto rows = list(players[0], RankScope::world, store::PeriodKind::daily, 3);
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows.front(), players[104].userId + "/100/18950");
  EXPECT_EQ(rows.back(), players[5].userId + "/100/19940");

  // The list is served from memory now; what changes it still shows at once.
  play(players[0], 3, 19950);  // not fast enough for the list
  EXPECT_EQ(list(players[0], RankScope::world, store::PeriodKind::daily, 3), rows);
  play(players[1], 3, 10000);  // straight to the top
  rows = list(players[0], RankScope::world, store::PeriodKind::daily, 3);
  EXPECT_EQ(rows.front(), players[1].userId + "/100/10000");
  EXPECT_EQ(rows.back(), players[6].userId + "/100/19930");
  play(players[6], 3, 19925);  // the last row itself gets faster: it stays last
  rows = list(players[0], RankScope::world, store::PeriodKind::daily, 3);
  EXPECT_EQ(rows.back(), players[6].userId + "/100/19925");
  ASSERT_TRUE(
      service_.changeName(form({{"secret_id", players[1].secretId}, {"name", "renamed"}})).ok);
  Reply named = service_.rankingList(form({{"secret_id", players[0].secretId}, {"level", "3"}}),
                                     RankScope::world, store::PeriodKind::daily);
  ASSERT_TRUE(named.ok);
  auto namedRows = sentRows(named);
  ASSERT_FALSE(namedRows.empty());
  EXPECT_EQ(namedRows.front()["name"], "renamed");
}

// The clock stands still, so every list below would come from the cache if nothing dropped it.
TEST_P(ServiceTest, CachedFriendRankingFollowsPlaysLinksAndNames) {
  Player a = player("A"), b = player("B"), c = player("C"), d = player("D");
  auto befriend = [&](const Player& from, const Player& to) {
    ASSERT_TRUE(
        service_.friendAdd(form({{"secret_id", from.secretId}, {"user_id", to.userId}})).ok);
    ASSERT_TRUE(
        service_.friendApprove(form({{"secret_id", to.secretId}, {"user_id", from.userId}})).ok);
  };
  auto friends = [&](const Player& viewer) {
    return list(viewer, RankScope::friends, store::PeriodKind::daily);
  };
  using Rows = std::vector<std::string>;
  befriend(a, b);
  befriend(a, d);
  play(a, 0, 19000);
  play(b, 0, 17000);
  play(c, 0, 11000);
  EXPECT_EQ(friends(a), (Rows{b.userId + "/100/17000", a.userId + "/100/19000"}));
  EXPECT_EQ(friends(b), (Rows{b.userId + "/100/17000", a.userId + "/100/19000"}));

  play(b, 0, 15000);  // a friend's faster play
  play(c, 0, 10500);  // a stranger's play changes nothing
  EXPECT_EQ(friends(a), (Rows{b.userId + "/100/15000", a.userId + "/100/19000"}));
  play(a, 0, 14000);  // the viewer's own play, seen from both ends
  EXPECT_EQ(friends(a), (Rows{a.userId + "/100/14000", b.userId + "/100/15000"}));
  EXPECT_EQ(friends(b), (Rows{a.userId + "/100/14000", b.userId + "/100/15000"}));
  play(d, 0, 13000);  // a friend with no row before the list was kept
  EXPECT_EQ(friends(a),
            (Rows{d.userId + "/100/13000", a.userId + "/100/14000", b.userId + "/100/15000"}));

  // A request alone does not count; the confirmation does, and removal from either end.
  ASSERT_TRUE(service_.friendAdd(form({{"secret_id", c.secretId}, {"user_id", a.userId}})).ok);
  EXPECT_EQ(friends(a).size(), 3u);
  ASSERT_TRUE(service_.friendApprove(form({{"secret_id", a.secretId}, {"user_id", c.userId}})).ok);
  EXPECT_EQ(friends(a).front(), c.userId + "/100/10500");
  ASSERT_TRUE(service_.friendDelete(form({{"secret_id", b.secretId}, {"user_id", a.userId}})).ok);
  EXPECT_EQ(friends(a),
            (Rows{c.userId + "/100/10500", d.userId + "/100/13000", a.userId + "/100/14000"}));
  EXPECT_EQ(friends(b), (Rows{b.userId + "/100/15000"}));
  play(b, 0, 10100);  // no longer a friend: stays off
  EXPECT_EQ(friends(a).size(), 3u);

  ASSERT_TRUE(service_.changeName(form({{"secret_id", d.secretId}, {"name", "Dee"}})).ok);
  Reply named = service_.rankingList(form({{"secret_id", a.secretId}, {"level", "0"}}),
                                     RankScope::friends, store::PeriodKind::daily);
  ASSERT_TRUE(named.ok);
  auto namedRows = sentRows(named);
  ASSERT_EQ(namedRows.size(), 3u);
  EXPECT_EQ(namedRows[1]["name"], "Dee");

  // Kept per level and period: a new day starts empty.
  EXPECT_TRUE(list(a, RankScope::friends, store::PeriodKind::daily, 1).empty());
  clock_.now += 24LL * 3600 * 1000;
  EXPECT_TRUE(friends(a).empty());
  EXPECT_EQ(list(a, RankScope::friends, store::PeriodKind::past).size(), 3u);
}

// Every list reply from the cache (friend lists and rankings) is byte for byte the reply built
// afresh for the same request, through changes that outdate some lists and leave others, and
// text that needs escaping.
TEST_P(ServiceTest, CachedListRepliesAreTheBytesOfFreshlyBuiltOnes) {
  Config uncached = fastConfig();
  uncached.worldListCacheMs = 0;
  Service fresh(store_, clock_, zone_, uncached, http::renderNews, http::renderReply);
  Player a = player("<a & \"b\">"), b = player("it's"), c = player("迷路の王"), d = player("d");
  auto befriend = [&](const Player& from, const Player& to) {
    ASSERT_TRUE(
        service_.friendAdd(form({{"secret_id", from.secretId}, {"user_id", to.userId}})).ok);
    ASSERT_TRUE(
        service_.friendApprove(form({{"secret_id", to.secretId}, {"user_id", from.userId}})).ok);
  };
  befriend(a, b);
  befriend(a, c);
  auto compare = [&](const std::string& step) {
    for (const Player* viewer : {&a, &b, &d}) {
      Form f = form({{"secret_id", viewer->secretId}});
      EXPECT_EQ(http::renderReply(service_.friendList(f)), http::renderReply(fresh.friendList(f)))
          << step << ": friend list of " << viewer->userId;
    }
    for (const Player* viewer : {&a, &b, &d})
      for (auto scope : {RankScope::world, RankScope::friends})
        for (auto kind :
             {store::PeriodKind::daily, store::PeriodKind::weekly, store::PeriodKind::past})
          for (const char* level : {"0", "1"}) {
            Form f = form({{"secret_id", viewer->secretId}, {"level", level}});
            Reply cached = service_.rankingList(f, scope, kind);
            Reply built = fresh.rankingList(f, scope, kind);
            ASSERT_TRUE(cached.ok && built.ok) << step;
            EXPECT_EQ(http::renderReply(cached), http::renderReply(built))
                << step << ": viewer " << viewer->userId << " scope " << int(scope) << " kind "
                << int(kind) << " level " << level;
          }
  };
  const std::int64_t lifetime = service_.config().worldListCacheMs;
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"no plays yet", [] {}},
      {"first plays", [&] { play(a, 0, 55000), play(b, 0, 45000), play(c, 1, 60100); }},
      {"a stranger's play", [&] { play(d, 0, 49000); }},
      {"a worse play", [&] { play(b, 0, 46000); }},
      {"a faster play", [&] { play(a, 0, 54000); }},
      {"a tie with the leader", [&] { play(c, 0, 45000); }},
      {"a renamed friend",
       [&] {
         ASSERT_TRUE(service_.changeName(form({{"secret_id", b.secretId}, {"name", "B&B <3"}})).ok);
       }},
      {"a friend request",
       [&] {
         ASSERT_TRUE(
             service_.friendAdd(form({{"secret_id", d.secretId}, {"user_id", a.userId}})).ok);
       }},
      {"the request approved",
       [&] {
         ASSERT_TRUE(
             service_.friendApprove(form({{"secret_id", a.secretId}, {"user_id", d.userId}})).ok);
       }},
      {"a removed friend",
       [&] {
         ASSERT_TRUE(
             service_.friendDelete(form({{"secret_id", c.secretId}, {"user_id", a.userId}})).ok);
       }},
      {"half the lifetime later", [&] { clock_.now += lifetime / 2; }},
      {"a whole lifetime later", [&] { clock_.now += lifetime; }},
      {"the next day", [&] { clock_.now += 24LL * 3600 * 1000, play(d, 1, 90000); }},
      {"the next week", [&] { clock_.now += 7LL * 24 * 3600 * 1000; }},
  };
  for (const Step& step : steps) {
    step.change();
    compare(step.what);
    compare(std::string(step.what) + ", asked again");
  }
}

// Forwards to a real store; the first ranking read after `holdNext` waits until `release`.
class GatedStore final : public store::Store {
 public:
  explicit GatedStore(store::Store& s) : s_(s) {}

  void holdNext() {
    std::lock_guard lock(mu_);
    holdNext_ = true;
  }
  void release() {
    std::lock_guard lock(mu_);
    held_ = false;
    changed_.notify_all();
  }
  // False when no read came to be held: the caller must not go on waiting for one.
  [[nodiscard]] bool waitUntilHeld() {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return held_; });
  }
  int rankingReads() {
    std::lock_guard lock(mu_);
    return reads_;
  }

  using Err = store::Err;
  Err ping() override { return s_.ping(); }
  Err createAccount(std::string_view u, const store::Hash& h, std::string_view n, std::int64_t t,
                    store::Account& out) override {
    return s_.createAccount(u, h, n, t, out);
  }
  Err accountBySecret(const store::Hash& h, store::Account& out) override {
    return s_.accountBySecret(h, out);
  }
  Err accountByUserId(std::string_view u, store::Account& out) override {
    return s_.accountByUserId(u, out);
  }
  Err setName(std::int64_t a, std::string_view n) override { return s_.setName(a, n); }
  Err putTransfer(const store::Transfer& t, std::int64_t e, std::int64_t now) override {
    return s_.putTransfer(t, e, now);
  }
  Err transferCandidates(int bucket, std::int64_t now, std::vector<store::Transfer>& out) override {
    return s_.transferCandidates(bucket, now, out);
  }
  Err takeTransfer(std::int64_t id, std::int64_t now, store::Transfer& out) override {
    return s_.takeTransfer(id, now, out);
  }
  Err syncHits(std::vector<store::HitSync>& keys, std::string_view process, std::int64_t now,
               std::int64_t aliveMs, bool announce, int& processes) override {
    return s_.syncHits(keys, process, now, aliveMs, announce, processes);
  }
  Err openTransfers(std::int64_t now, std::int64_t account, std::int64_t& count) override {
    return s_.openTransfers(now, account, count);
  }
  Err purgeExpired(std::int64_t now, int batch, std::int64_t& deleted) override {
    return s_.purgeExpired(now, batch, deleted);
  }
  Err friendLinks(std::int64_t a, std::vector<store::FriendLink>& out) override {
    return s_.friendLinks(a, out);
  }
  Err friendIds(std::int64_t a, std::vector<std::int64_t>& out) override {
    return s_.friendIds(a, out);
  }
  Err friendAsk(std::int64_t a, std::int64_t o, int m, int pending, std::int64_t now,
                store::FriendAskOutcome& out) override {
    return s_.friendAsk(a, o, m, pending, now, out);
  }
  Err friendApprove(std::int64_t a, std::int64_t o, int m) override {
    return s_.friendApprove(a, o, m);
  }
  Err friendRemove(std::int64_t a, std::int64_t o) override { return s_.friendRemove(a, o); }
  Err addPlay(const store::NewPlay& p) override { return s_.addPlay(p); }
  void submitPlay(store::NewPlay p, PlayDone done) override {
    s_.submitPlay(std::move(p), std::move(done));
  }
  Err addPlays(const std::vector<store::NewPlay>& p) override { return s_.addPlays(p); }
  Err topRanking(std::string_view g, int l, store::PeriodKind k, std::int64_t p, int n,
                 std::vector<store::RankEntry>& out) override {
    gate();
    return s_.topRanking(g, l, k, p, n, out);
  }
  Err friendRanking(std::int64_t a, std::string_view g, int l, store::PeriodKind k, std::int64_t p,
                    int n, std::vector<store::RankEntry>& out) override {
    gate();
    return s_.friendRanking(a, g, l, k, p, n, out);
  }
  Err ownBest(std::int64_t a, std::string_view g, int l, int n,
              std::vector<store::OwnPlay>& out) override {
    return s_.ownBest(a, g, l, n, out);
  }
  Err addNews(std::string_view g, std::string_view d, std::string_view c,
              std::int64_t& id) override {
    return s_.addNews(g, d, c, id);
  }
  Err listNews(std::string_view g, std::vector<store::NewsItem>& out) override {
    return s_.listNews(g, out);
  }
  Err removeNews(std::int64_t id) override { return s_.removeNews(id); }
  Err registerPermission(std::int64_t a, std::string_view g, std::string_view t, int i,
                         int& p) override {
    return s_.registerPermission(a, g, t, i, p);
  }
  Err setPermission(std::int64_t a, std::string_view g, std::string_view t, int p) override {
    return s_.setPermission(a, g, t, p);
  }

 private:
  void gate() {
    std::unique_lock lock(mu_);
    ++reads_;
    if (!holdNext_) return;
    holdNext_ = false;
    held_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
  }

  store::Store& s_;
  std::mutex mu_;
  std::condition_variable changed_;
  bool holdNext_ = false, held_ = false;
  int reads_ = 0;
};

// While one thread rebuilds a list that a play or age has outdated, the others are served the
// old reply without reading the store, but never once it is older than the cache's lifetime.
TEST(ListCache, OneThreadRebuildsWhileTheOthersServeTheOldReplyWithinItsLifetime) {
  maze::testing::TempDir dir;
  store::SqliteStore real(dir.file("maze.db"));
  ASSERT_TRUE(real.ok()) << real.error();
  GatedStore store(real);
  ManualClock clock;
  clock.now = at(2024, 6, 5, 12, 0, 0, 9);
  FixedOffsetZone zone(9 * 3600);
  Config config;
  Service service(store, clock, zone, config, http::renderNews, http::renderReply);
  const std::int64_t lifetime = config.worldListCacheMs;
  auto secretOf = [&](const std::string& name) {
    Reply r = service.regist(form({{"name", name}}));
    EXPECT_TRUE(r.ok);
    return field(r, "secret_id");
  };
  const std::string a = secretOf("a");
  // Each round's play is the player's fastest yet, so it always changes the list.
  auto play = [&](const std::string& secret, int round) {
    EXPECT_TRUE(service
                    .rankingRegist(form({{"secret_id", secret},
                                         {"level", "0"},
                                         {"score", "100"},
                                         {"response", std::to_string(600000 - round * 1000)}}))
                    .ok);
  };
  struct Outdating {
    const char* what;
    std::function<void(int)> apply;
  };
  const Outdating outdatings[] = {
      {"a play that enters the list", [&](int round) { play(a, round); }},
      {"half the lifetime", [&](int) { clock.now += lifetime / 2; }},
  };
  int round = 0;
  for (auto scope : {RankScope::world, RankScope::friends})
    for (const Outdating& o : outdatings) {
      SCOPED_TRACE(std::string(o.what) + (scope == RankScope::world ? ", world" : ", friends"));
      auto body = [&] {
        return http::renderReply(service.rankingList(form({{"secret_id", a}, {"level", "0"}}),
                                                     scope, store::PeriodKind::daily));
      };
      clock.now += 2 * lifetime;  // whatever was kept before is too old
      play(a, ++round);
      const std::string old = body();
      EXPECT_EQ(body(), old);  // kept
      o.apply(++round);
      const int reads = store.rankingReads();
      store.holdNext();
      std::string rebuilt;
      std::thread rebuilder([&] { rebuilt = body(); });
      if (!store.waitUntilHeld()) {
        store.release();
        rebuilder.join();
        FAIL() << "the outdated list was never read again";
      }
      EXPECT_EQ(body(), old);
      EXPECT_EQ(body(), old);
      EXPECT_EQ(store.rankingReads(), reads + 1) << "only the rebuilding thread read the store";
      // Once the old reply has reached its lifetime it is no longer sent: this caller reads.
      clock.now += lifetime;
      const std::string own = body();
      EXPECT_EQ(store.rankingReads(), reads + 2);
      store.release();
      rebuilder.join();
      EXPECT_EQ(own, rebuilt);
      EXPECT_EQ(own == old, std::string(o.what).starts_with("half"));
    }
}

// Many players submitting at once: every play is stored, and each "true" comes only once its
// play can be read from another connection, that is after its commit.
TEST_P(ServiceTest, ConcurrentSubmissionsAnswerAfterTheirCommit) {
  constexpr int kPlayers = 8, kEach = 40;
  std::vector<Player> players;
  std::vector<store::Account> accounts(kPlayers);
  for (int i = 0; i < kPlayers; ++i) {
    players.push_back(player(std::string("p").append(std::to_string(i))));
    ASSERT_EQ(store_.accountByUserId(players.back().userId, accounts[i]), store::Err::none);
  }
  auto readerStore = openStore(db_.spec());
  store::Store& reader = *readerStore;
  std::atomic<int> confirmed{0}, visibleAtReply{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kPlayers; ++i)
    senders.emplace_back([&, i] {
      for (int n = 1; n <= kEach; ++n) {
        auto f = form({{"secret_id", players[i].secretId},
                       {"level", "2"},
                       {"score", "100"},
                       {"response", std::to_string(20000 - n)},
                       {"os", "t"}});
        service_.rankingRegist(f, [&, i, n](Reply r) {
          if (!r.ok) return;
          ++confirmed;
          std::vector<store::OwnPlay> own;
          if (reader.ownBest(accounts[i].id, "maze", 2, kEach, own) == store::Err::none &&
              std::any_of(own.begin(), own.end(),
                          [n](const auto& p) { return p.response == 20000 - n; }))
            ++visibleAtReply;
        });
      }
    });
  for (auto& t : senders) t.join();
  // A player's first submission reads its account on a database thread before it queues.
  for (int i = 0; i < 2000 && service_.readPool().load() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  store_.stopPlayWriter();  // waits for the queue, so every reply has come
  EXPECT_EQ(confirmed.load(), kPlayers * kEach);
  EXPECT_EQ(visibleAtReply.load(), kPlayers * kEach);
  for (int i = 0; i < kPlayers; ++i) {
    std::vector<store::OwnPlay> own;
    ASSERT_EQ(store_.ownBest(accounts[i].id, "maze", 2, 100, own), store::Err::none);
    EXPECT_EQ(own.size(), std::size_t(kEach));
  }
  auto rows = list(players[0], RankScope::world, store::PeriodKind::daily, 2);
  ASSERT_EQ(rows.size(), std::size_t(kPlayers));
  for (const auto& row : rows) EXPECT_NE(row.find("/100/19960"), std::string::npos) << row;
  // With the writer stopped, a submission is written on the caller's thread before it returns.
  bool answered = false;
  service_.rankingRegist(form({{"secret_id", players[0].secretId},
                               {"level", "2"},
                               {"score", "100"},
                               {"response", "19000"}}),
                         [&](Reply r) { answered = r.ok; });
  EXPECT_TRUE(answered);
}

TEST_P(ServiceTest, OwnRecordsAreTheBestFiftyWithLocalMinutes) {
  Player p = player("self");
  clock_.now = at(2024, 6, 5, 23, 58, 30, 9);
  // 55 plays in a shuffled order of times, some equal.
  for (int i = 1; i <= 55; ++i) play(p, 2, 20000 + (i * 37 % 55) / 2 * 100);
  play(p, 1, 10000);  // another level
  Reply r = service_.rankingSelf(form({{"secret_id", p.secretId}, {"level", "2"}}));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.rows.size(), 50u);
  EXPECT_EQ(rowField(r.rows[0], "score"), "100");
  EXPECT_EQ(rowField(r.rows[0], "response"), "20000");
  EXPECT_EQ(rowField(r.rows[0], "created"), "2024-06-05 23:58");
  // The fastest first; the five slowest are left out.
  std::vector<int> times;
  for (const auto& row : r.rows) times.push_back(std::stoi(rowField(row, "response")));
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(times.back(), 22400);
}

TEST_P(ServiceTest, DaysStartAtMidnightAndWeeksOnMondayInTheZone) {
  Player a = player("a"), b = player("b"), viewer = player("viewer");
  // 2024-06-02 is a Sunday.
  clock_.now = at(2024, 6, 2, 23, 59, 59, 9, 999);
  play(a, 0, 5000);
  clock_.now = at(2024, 6, 3, 0, 0, 0, 9);
  play(b, 0, 6000);
  const std::string A = a.userId + "/100/5000", B = b.userId + "/100/6000";
  using K = store::PeriodKind;

  EXPECT_EQ(list(viewer, RankScope::world, K::daily), std::vector<std::string>{B});
  EXPECT_EQ(list(viewer, RankScope::world, K::weekly), std::vector<std::string>{B});
  EXPECT_EQ(list(viewer, RankScope::world, K::past), (std::vector<std::string>{A, B}));

  clock_.now = at(2024, 6, 2, 23, 59, 59, 9, 999);  // looking from Sunday night
  EXPECT_EQ(list(viewer, RankScope::world, K::daily), std::vector<std::string>{A});
  EXPECT_EQ(list(viewer, RankScope::world, K::weekly), std::vector<std::string>{A});

  clock_.now = at(2024, 6, 9, 23, 59, 59, 9);  // the next Sunday: same week, another day
  EXPECT_TRUE(list(viewer, RankScope::world, K::daily).empty());
  EXPECT_EQ(list(viewer, RankScope::world, K::weekly), std::vector<std::string>{B});

  clock_.now = at(2024, 6, 10, 0, 0, 0, 9);  // the Monday after
  EXPECT_TRUE(list(viewer, RankScope::world, K::weekly).empty());
  EXPECT_EQ(list(viewer, RankScope::world, K::past), (std::vector<std::string>{A, B}));
}

// The same two plays in a zone at UTC fall on one day.
class UtcServiceTest : public ServiceTest {
 protected:
  UtcServiceTest() : ServiceTest(0) {}
};

TEST_P(UtcServiceTest, ThePeriodsFollowTheConfiguredZone) {
  Player a = player("a"), b = player("b");
  clock_.now = at(2024, 6, 2, 23, 59, 59, 9, 999);  // 14:59:59 UTC
  play(a, 0, 5000);
  clock_.now = at(2024, 6, 3, 0, 0, 0, 9);  // 15:00 UTC
  play(b, 0, 6000);
  EXPECT_EQ(list(a, RankScope::world, store::PeriodKind::daily).size(), 2u);
  Reply r = service_.rankingSelf(form({{"secret_id", b.secretId}, {"level", "0"}}));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(rowField(r.rows[0], "created"), "2024-06-02 15:00");
}

TEST_P(ServiceTest, BadgeCountsItemsLaterThanTheDate) {
  std::int64_t id;
  ASSERT_EQ(store_.addNews("maze", "2024-01-01 00:00:00", "a", id), store::Err::none);
  ASSERT_EQ(store_.addNews("maze", "2024-01-01 00:00:00", "b", id), store::Err::none);
  ASSERT_EQ(store_.addNews("maze", "2024-02-01 00:00:00", "c", id), store::Err::none);
  std::int64_t latest = id;
  ASSERT_EQ(store_.addNews("other", "2024-03-01 00:00:00", "not ours", id), store::Err::none);
  auto count = [&](const std::string& date) {
    Reply r = service_.badge(form({{"date", date}, {"game_name", "maze"}}));
    EXPECT_TRUE(r.ok) << date;
    return r.top.empty() ? std::string() : r.top[0].value;
  };
  EXPECT_EQ(count(""), "3");
  EXPECT_EQ(count("1970-01-01 09:00:00"), "3");
  EXPECT_EQ(count("1970-01-01 00:00;00"), "3");  // the game's default before any news fetch
  EXPECT_EQ(count("2023-12-31 23:59:59"), "3");
  EXPECT_EQ(count("2024-01-01 00:00:00"), "1");
  EXPECT_EQ(count("2024-02-01 00:00:00"), "0");
  // Removal shows once the cached news has aged.
  ASSERT_EQ(store_.removeNews(latest), store::Err::none);
  clock_.now += service_.config().newsCacheMs;
  EXPECT_EQ(count(""), "2");
  EXPECT_EQ(count("2024-01-01 00:00:00"), "0");
  auto snap = service_.news();
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->items.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, ServiceTest, ::testing::ValuesIn(maze::testing::storeKinds()),
                         maze::testing::StoreKindName());
INSTANTIATE_TEST_SUITE_P(Stores, UtcServiceTest, ::testing::ValuesIn(maze::testing::storeKinds()),
                         maze::testing::StoreKindName());

}  // namespace
}  // namespace maze::service
