// What a hostile client tries against the service layer: quotas, guessing one-time passwords,
// flooding a friend list, implausible plays, invisible names; on each store. The clock is
// injected.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <thread>

#include "http/xml.h"
#include "service/crypto.h"
#include "service/messages.h"
#include "service/service.h"
#include "store/open.h"
#include "support/test_db.h"

namespace maze::service {
namespace {

class ManualClock final : public Clock {
 public:
  std::int64_t nowMs() const override { return now.load(); }
  std::atomic<std::int64_t> now{1'717'000'000'000};
};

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

Config smallConfig() {
  Config c;
  c.transferKdfIterations = 1000;  // the production count only slows the test down
  return c;
}

// One service per test, built from the config the test sets up first.
class AbuseTest : public ::testing::TestWithParam<std::string> {
 protected:
  AbuseTest()
      : db_(GetParam()), storePtr_(openStore(db_.spec())), store_(*storePtr_), zone_(9 * 3600) {}

  static std::unique_ptr<store::Store> openStore(const std::string& setting) {
    store::StoreSpec spec;
    std::string error;
    std::unique_ptr<store::Store> opened;
    if (store::parseStoreSpec(setting, spec)) opened = store::openStore(spec, {}, error);
    if (!opened) throw std::runtime_error("cannot open the store: " + error);
    return opened;
  }

  Service& service(Config c = smallConfig()) {
    service_.emplace(store_, clock_, zone_, std::move(c), http::renderNews, http::renderReply);
    return *service_;
  }

  struct Player {
    std::string userId, secretId;
  };
  Player player(const std::string& name = "p") {
    Reply r = service_->regist(form({{"name", name}}));
    EXPECT_TRUE(r.ok) << r.errorMsg;
    return {field(r, "user_id"), field(r, "secret_id")};
  }
  Reply play(const Player& p, const std::string& level, const std::string& score,
             const std::string& response) {
    return service_->rankingRegist(form({{"secret_id", p.secretId},
                                         {"level", level},
                                         {"score", score},
                                         {"response", response},
                                         {"os", "test"}}));
  }
  Reply ask(const Player& from, const Player& to) {
    return service_->friendAdd(form({{"secret_id", from.secretId}, {"user_id", to.userId}}));
  }
  Reply approve(const Player& who, const Player& asker) {
    return service_->friendApprove(form({{"secret_id", who.secretId}, {"user_id", asker.userId}}));
  }
  std::string pass(const Player& p) {
    Reply r = service_->oneTimePass(form({{"id", p.secretId}}));
    EXPECT_TRUE(r.ok) << r.errorMsg;
    issued_.push_back(field(r, "pass"));
    return issued_.back();
  }
  Reply redeem(const std::string& pass, const std::string& from) {
    return service_->redeem(form({{"pass", pass}}), from);
  }
  // Every transfer row in the buckets of the passwords issued, expired ones included.
  std::vector<store::Transfer> transferRows() {
    std::vector<store::Transfer> all, some;
    std::set<int> buckets;
    for (const auto& p : issued_) buckets.insert(transferBucket(p));
    for (int bucket : buckets) {
      EXPECT_EQ(store_.transferCandidates(bucket, 0, some), store::Err::none);
      all.insert(all.end(), some.begin(), some.end());
    }
    return all;
  }
  // A well-formed password other than `right`, in another bucket.
  static std::string wrongPass(const std::string& right, int n = 0) {
    for (std::uint64_t v = 100000000000 + std::uint64_t(n) * 7919;; ++v) {
      std::string w = std::to_string(v);
      if (transferBucket(w) != transferBucket(right)) return w;
    }
  }

  maze::testing::TestDb db_;
  std::unique_ptr<store::Store> storePtr_;
  store::Store& store_;
  ManualClock clock_;
  FixedOffsetZone zone_;
  std::optional<Service> service_;
  std::vector<std::string> issued_;
};

// Each quota: the limit passes, the next is refused with its own message, another key is not
// touched, and the window's end lets it through again.
TEST_P(AbuseTest, QuotasRefuseThePastTheLimitUntilTheWindowMoves) {
  Config c = smallConfig();
  c.registrationsPerHour = 3;
  c.passwordsPerHour = 2;
  c.playsPerMinute = 4;
  c.friendRequestsPerDay = 2;
  Service& s = service(c);
  constexpr std::int64_t kMinute = 60 * 1000, kHour = 60 * kMinute, kDay = 24 * kHour;
  Player a = player("a"), b = player("b");
  std::vector<Player> others;
  for (int i = 0; i < 8; ++i) others.push_back(player(std::string("o").append(std::to_string(i))));
  int next = 0;

  struct Case {
    const char* what;
    int limit;
    std::int64_t window;
    const char* message;
    std::function<Reply()> act;       // one hit by the key under test
    std::function<Reply()> otherKey;  // one hit by another key
  };
  const Case cases[] = {
      {"registration per address", 3, kHour, msg::kTooManyRegistrations,
       [&] {
         return s.regist(form({{"name", "r"}}), "10.1.1.1");
       },
       [&] {
         return s.regist(form({{"name", "r"}}), "10.1.1.2");
       }},
      {"registration per IPv6 /64", 3, kHour, msg::kTooManyRegistrations,
       [&] {
         return s.regist(form({{"name", "r"}}),
                         std::string("2001:db8:1:2::").append(std::to_string(++next)));
       },
       [&] {
         return s.regist(form({{"name", "r"}}), "2001:db8:1:3::1");
       }},
      {"one-time passwords per account", 2, kHour, msg::kTooManyPasswords,
       [&] {
         return s.oneTimePass(form({{"id", a.secretId}}));
       },
       [&] {
         return s.oneTimePass(form({{"id", b.secretId}}));
       }},
      {"plays per account", 4, kMinute, msg::kTooManyPlays,
       [&] { return play(a, "0", "100", "30000"); }, [&] { return play(b, "0", "100", "30000"); }},
      {"friend requests per account", 2, kDay, msg::kTooManyFriendRequests,
       [&] { return ask(a, others[std::size_t(next++ % 8)]); },
       [&] { return ask(b, others[std::size_t(next++ % 8)]); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    next = 0;
    for (int i = 0; i < k.limit; ++i) {
      Reply r = k.act();
      EXPECT_TRUE(r.ok) << i << ": " << r.errorMsg;
    }
    Reply over = k.act();
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.errorMsg, k.message);
    EXPECT_TRUE(k.otherKey().ok);
    clock_.now += k.window - 1;  // the first hit is still inside the window
    EXPECT_FALSE(k.act().ok);
    clock_.now += 1;
    EXPECT_TRUE(k.act().ok);
    clock_.now += k.window;
    for (auto& o : others)  // friend requests: start the next case from no links
      for (const Player* p : {&a, &b})
        s.friendDelete(form({{"secret_id", p->secretId}, {"user_id", o.userId}}));
  }
}

TEST_P(AbuseTest, RedemptionAttemptsAreCountedAtomicallyPerAddressAndPerBucket) {
  Config c = smallConfig();
  c.redeemTriesPerMinute = 10;
  c.redeemTriesPerBucketPerMinute = 25;
  c.kdfQueue = 1000;  // no attempt turned away as busy: only the limits refuse
  Service& s = service(c);
  Player p = player();
  std::string right = pass(p);
  ASSERT_EQ(right.size(), 12u);
  std::string wrong = wrongPass(right);

  // A burst from one address on many threads: exactly the limit get an answer.
  std::atomic<int> judged{0}, refused{0};
  std::vector<std::thread> burst;
  for (int t = 0; t < 16; ++t)
    burst.emplace_back([&] {
      for (int i = 0; i < 4; ++i) {
        Reply r = s.redeem(form({{"pass", wrong}}), "10.0.0.1");
        (r.errorMsg == msg::kBadPass ? judged : refused)++;
        EXPECT_TRUE(r.errorMsg == msg::kBadPass || r.errorMsg == msg::kTooManyTries);
      }
    });
  for (auto& t : burst) t.join();
  EXPECT_EQ(judged.load(), 10);
  EXPECT_EQ(refused.load(), 54);

  // Many addresses guessing into one bucket: its limit holds what is left of the 25.
  judged = 0;
  for (int a = 2; a < 12; ++a)
    for (int i = 0; i < 3; ++i)
      if (redeem(wrong, std::string("10.0.0.").append(std::to_string(a))).errorMsg == msg::kBadPass)
        ++judged;
  EXPECT_EQ(judged.load(), 15);
  // A flood of wrong guesses spread over the buckets from many addresses, far past what a
  // limit across all addresses would have let through: the owner's password still redeems.
  for (int a = 0; a < 200; ++a)
    for (int i = 0; i < 5; ++i)
      redeem(wrongPass(right, a * 5 + i + 1), "10.1." + std::to_string(a) + ".1");
  Reply owner = redeem(right, "10.0.0.99");
  EXPECT_TRUE(owner.ok) << owner.errorMsg;
}

// The open transfers are capped, which bounds the odds of any guess; used or expired ones make
// room again.
TEST_P(AbuseTest, OpenTransfersAreCapped) {
  Config c = smallConfig();
  c.maxOpenTransfers = 2;
  service(c);
  Player p = player("p"), q = player("q"), r = player("r");
  const std::string first = pass(p);
  pass(q);
  pass(q);  // a newer password replaces the older: still two open
  Reply refused = service_->oneTimePass(form({{"id", r.secretId}}));
  EXPECT_EQ(refused.errorMsg, msg::kBusy);
  ASSERT_TRUE(redeem(first, "10.0.0.1").ok);
  EXPECT_FALSE(pass(r).empty());
  EXPECT_EQ(service_->oneTimePass(form({{"id", p.secretId}})).errorMsg, msg::kBusy);
  clock_.now += c.transferValidMs;
  EXPECT_FALSE(pass(p).empty());
}

TEST_P(AbuseTest, PasswordWorkIsRefusedAsBusyWhenThePoolIsFull) {
  Config c = smallConfig();
  c.kdfThreads = 1;
  c.kdfQueue = 1;
  Service& s = service(c);
  Player p = player();
  // Hold the only worker, then take the one queue place.
  std::mutex mu;
  std::condition_variable cv;
  bool release = false, started = false;
  ASSERT_TRUE(s.kdfPool().trySubmit([&] {
    std::unique_lock lock(mu);
    started = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  }));
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return started; });
  }
  std::promise<Reply> queued;
  s.oneTimePass(form({{"id", p.secretId}}), [&](Reply r) { queued.set_value(std::move(r)); });
  // Its checks run on a database thread before it takes the queue place.
  for (int i = 0; i < 2000 && s.kdfPool().load() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(s.kdfPool().load(), 2u);
  Reply busy = s.oneTimePass(form({{"id", p.secretId}}));
  EXPECT_FALSE(busy.ok);
  EXPECT_EQ(busy.errorMsg, msg::kBusy);
  EXPECT_EQ(redeem("123456789012", "10.0.0.1").errorMsg, msg::kBusy);
  // Requests that need no derivation are answered meanwhile.
  EXPECT_TRUE(s.getName(form({{"secret_id", p.secretId}})).ok);
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  EXPECT_TRUE(queued.get_future().get().ok);
  EXPECT_TRUE(s.oneTimePass(form({{"id", p.secretId}})).ok);
}

TEST_P(AbuseTest, TransferRowsHaveTheirOwnSaltAndGoWhenUsedReplacedOrExpired) {
  Config c = smallConfig();
  c.purgeEveryMs = 1000;
  service(c);
  Player p = player("p"), q = player("q");
  std::string first = pass(p);
  pass(q);
  auto rows = transferRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].salt.size(), 16u);
  EXPECT_NE(rows[0].salt, rows[1].salt);
  EXPECT_NE(rows[0].tag, rows[1].tag);
  // The secret ID is not stored as it is.
  for (const auto& row : rows)
    for (const Player* owner : {&p, &q}) {
      std::vector<unsigned char> raw;
      ASSERT_TRUE(fromHex(owner->secretId, raw));
      EXPECT_NE(row.sealed, raw);
    }

  std::string second = pass(p);  // replaces the first
  EXPECT_EQ(transferRows().size(), 2u);
  if (first != second) {
    EXPECT_FALSE(redeem(first, "10.0.0.1").ok);
  }
  EXPECT_TRUE(redeem(second, "10.0.0.1").ok);  // used: gone
  EXPECT_EQ(transferRows().size(), 1u);

  clock_.now += c.transferValidMs;  // q's has expired; the purge deletes it
  service_->purgeNow();
  EXPECT_TRUE(transferRows().empty());
}

// 200 throwaway accounts used to fill a player's list, so that no friend could be added.
TEST_P(AbuseTest, StrangersCannotFillAFriendListWithRequests) {
  Config c = smallConfig();
  c.maxFriendLinks = 4;
  c.maxPendingRequests = 3;
  service(c);
  Player victim = player("victim");
  std::vector<Player> throwaway;
  for (int i = 0; i < 6; ++i)
    throwaway.push_back(player(std::string("t").append(std::to_string(i))));
  for (int i = 0; i < 6; ++i) {
    Reply r = ask(throwaway[std::size_t(i)], victim);
    EXPECT_EQ(r.ok, i < 3) << i;
    if (i >= 3) {
      EXPECT_EQ(r.errorMsg, msg::kRequestsFull);
    }
  }
  // Refusing a request makes room for a new one.
  ASSERT_TRUE(
      service_
          ->friendDelete(form({{"secret_id", victim.secretId}, {"user_id", throwaway[2].userId}}))
          .ok);
  EXPECT_TRUE(ask(throwaway[3], victim).ok);
  // The victim can still ask, and be asked back by, real friends up to the friend limit.
  std::vector<Player> real;
  for (int i = 0; i < 5; ++i) real.push_back(player(std::string("f").append(std::to_string(i))));
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(ask(victim, real[std::size_t(i)]).ok) << i;
    ASSERT_TRUE(approve(real[std::size_t(i)], victim).ok) << i;
  }
  Reply full = ask(victim, real[4]);
  EXPECT_EQ(full.errorMsg, msg::kFriendsFull);
  // Nor can a waiting request be approved past it, nor a crossing request confirm past it.
  EXPECT_EQ(approve(victim, throwaway[0]).errorMsg, msg::kFriendsFull);
  EXPECT_EQ(ask(victim, throwaway[1]).errorMsg, msg::kFriendsFull);
  // A player with a full friend list takes no requests that could never be approved.
  EXPECT_EQ(ask(real[4], victim).errorMsg, msg::kFriendsFull);
  Reply links = service_->friendList(form({{"secret_id", victim.secretId}}));
  ASSERT_TRUE(links.ok && links.body);
  std::size_t rows = 0;
  for (auto at = links.body->find("<friend>"); at != std::string::npos;
       at = links.body->find("<friend>", at + 1))
    ++rows;
  EXPECT_EQ(rows, 7u);  // 4 friends, 3 waiting
}

// Throwaway accounts that never play fill a player's pending requests and refill them as soon
// as they are refused; a player who plays still gets through, in place of the oldest of them.
TEST_P(AbuseTest, ThrowawayRequestsGiveWayToPlayers) {
  Config c = smallConfig();
  c.maxPendingRequests = 3;
  service(c);
  Player target = player("target"), fresh = player("fresh");
  std::vector<Player> throwaway;
  for (int i = 0; i < 5; ++i) throwaway.push_back(player("t" + std::to_string(i)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ask(throwaway[std::size_t(i)], target).ok) << i;
  // Another throwaway, or a new account that has not played yet, does not push them out.
  EXPECT_EQ(ask(throwaway[3], target).errorMsg, msg::kRequestsFull);
  EXPECT_EQ(ask(fresh, target).errorMsg, msg::kRequestsFull);

  std::vector<Player> real;
  for (int i = 0; i < 4; ++i) {
    real.push_back(player("r" + std::to_string(i)));
    ASSERT_TRUE(play(real.back(), "0", "100", "30000").ok);
  }
  auto waiting = [&] {
    Reply links = service_->friendList(form({{"secret_id", target.secretId}}));
    std::vector<std::string> ids;
    pugi::xml_document doc;
    EXPECT_TRUE(links.ok && links.body && doc.load_string(links.body->c_str()));
    for (auto f : doc.child("response").child("data").children("friend"))
      if (std::string(f.child_value("status")) == "2") ids.push_back(f.child_value("user_id"));
    return ids;
  };
  ASSERT_TRUE(ask(real[0], target).ok);
  ASSERT_TRUE(ask(real[1], target).ok);
  // The two oldest throwaways gave way; the throwaways' side of the link is gone too.
  auto ids = waiting();
  EXPECT_EQ(ids, (std::vector<std::string>{throwaway[2].userId, real[0].userId, real[1].userId}));
  EXPECT_EQ(ask(throwaway[0], target).errorMsg, msg::kRequestsFull);
  ASSERT_TRUE(ask(real[2], target).ok);
  // Pending requests of players only: the next player waits for the target's answer.
  EXPECT_EQ(ask(real[3], target).errorMsg, msg::kRequestsFull);
  ASSERT_TRUE(approve(target, real[0]).ok);
  EXPECT_TRUE(ask(real[3], target).ok);
}

TEST_P(AbuseTest, OnlyPlausiblePlaysAreRanked) {
  Config c = smallConfig();
  c.playsPerMinute = 0;
  service(c);
  Player p = player();
  struct Case {
    const char* level;
    const char* score;
    const char* response;
    bool ok;
  };
  // The fastest routes: 3232, 4384, 4608 and 6688 ms.
  const Case cases[] = {
      {"0", "100", "3232", true},    {"0", "100", "3231", false},
      {"1", "100", "4384", true},    {"1", "100", "4383", false},
      {"2", "100", "4608", true},    {"2", "100", "4607", false},
      {"3", "100", "6688", true},    {"3", "100", "6687", false},
      {"3", "100", "3599999", true}, {"3", "100", "3600000", false},
      {"0", "100", "1", false},      {"0", "100", "0", false},
      {"0", "100", "-5000", false},  {"0", "999999999", "1", false},
      {"0", "99", "30000", false},   {"0", "101", "30000", false},
      {"0", "0", "30000", false},    {"0", "-100", "30000", false},
      {"0", "", "30000", false},     {"0", "100.0", "30000", false},
      {"0", "0100", "30000", true},  {"-1", "100", "30000", false},
      {"4", "100", "30000", false},  {"", "100", "30000", false},
      {"0", "100", "30000 ", false}, {"0", "100", "99999999999999999999", false},
  };
  int accepted = 0;
  for (const auto& k : cases) {
    Reply r = play(p, k.level, k.score, k.response);
    EXPECT_EQ(r.ok, k.ok) << k.level << " " << k.score << " " << k.response << ": " << r.errorMsg;
    accepted += r.ok;
  }
  std::vector<store::OwnPlay> own;
  store::Account a;
  ASSERT_EQ(store_.accountByUserId(p.userId, a), store::Err::none);
  std::size_t stored = 0;
  for (int level = 0; level < 4; ++level) {
    ASSERT_EQ(store_.ownBest(a.id, "maze", level, 100, own), store::Err::none);
    stored += own.size();
    for (const auto& o : own) EXPECT_EQ(o.score, 100);
  }
  EXPECT_EQ(stored, std::size_t(accepted));
}

TEST_P(AbuseTest, NamesWithoutInvisibleCharactersStoredInNfc) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;  // empty: refused
  };
  const Case cases[] = {
      {"plain", "Maze", "Maze"},
      {"Japanese", "迷路の達人", "迷路の達人"},
      {"trimmed", " \t迷路\xE3\x80\x80", "迷路"},
      {"inner spaces kept",
       "a b\xC2\xA0"
       "c",
       "a b\xC2\xA0"
       "c"},
      {"decomposed to NFC", "Cafe\xCC\x81", "Caf\xC3\xA9"},
      {"kana voicing to NFC", "\xE3\x81\x8B\xE3\x82\x99", "\xE3\x81\x8C"},
      {"emoji with presentation selector", "\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9D\xA4\xEF\xB8\x8F"},
      {"20 after composing", std::string(19, 'e') + "e\xCC\x81", std::string(19, 'e') + "\xC3\xA9"},
      {"21 code points", std::string(21, 'x'), ""},
      {"empty", "", ""},
      {"only ASCII spaces", "   ", ""},
      {"only ideographic spaces", "\xE3\x80\x80\xE3\x80\x80", ""},
      {"only no-break spaces", "\xC2\xA0\xC2\xA0", ""},
      {"only em spaces", "\xE2\x80\x83", ""},
      {"only braille blanks", "\xE2\xA0\x80\xE2\xA0\x80", ""},
      {"zero-width space",
       "a\xE2\x80\x8B"
       "b",
       ""},
      {"only zero-width space", "\xE2\x80\x8B", ""},
      {"zero-width joiner",
       "a\xE2\x80\x8D"
       "b",
       ""},
      {"left-to-right mark", "a\xE2\x80\x8E", ""},
      {"right-to-left override",
       "\xE2\x80\xAE"
       "abc",
       ""},
      {"bidi isolate",
       "\xE2\x81\xA6"
       "abc\xE2\x81\xA9",
       ""},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "abc",
       ""},
      {"soft hyphen",
       "ab\xC2\xAD"
       "c",
       ""},
      {"noncharacter U+FFFE", "ab\xEF\xBF\xBE", ""},
      {"noncharacter U+FDD0", "ab\xEF\xB7\x90", ""},
      {"noncharacter U+10FFFF", "ab\xF4\x8F\xBF\xBF", ""},
      {"Hangul filler", "\xE3\x85\xA4", ""},
      {"combining grapheme joiner",
       "a\xCD\x8F"
       "b",
       ""},
      {"tag character", "a\xF3\xA0\x80\x81", ""},
      {"line separator",
       "a\xE2\x80\xA8"
       "b",
       ""},
      {"C0 control",
       "a\x01"
       "b",
       ""},
      {"C1 control",
       "a\xC2\x85"
       "b",
       ""},
      {"DEL", "a\x7F", ""},
      {"not UTF-8", "a\xFF", ""},
  };
  // The refused for their length or blankness; every other refusal is for its characters.
  const std::set<std::string> byLength = {
      "21 code points",       "empty",          "only ASCII spaces",  "only ideographic spaces",
      "only no-break spaces", "only em spaces", "only braille blanks"};
  for (const auto& k : cases) {
    EXPECT_EQ(normaliseName(k.in), k.out) << k.what;
    const NameCheck c = checkName(k.in);
    EXPECT_EQ(c.name, k.out) << k.what;
    const NameFault fault = !k.out.empty()           ? NameFault::none
                            : byLength.count(k.what) ? NameFault::length
                                                     : NameFault::characters;
    EXPECT_EQ(c.fault, fault) << k.what;
  }

  // Registration and renaming both apply it; what is stored is what the others see, and a
  // refusal says why.
  service();
  Player p = player("Cafe\xCC\x81");
  EXPECT_EQ(field(service_->getName(form({{"secret_id", p.secretId}})), "name"), "Caf\xC3\xA9");
  Reply refused = service_->changeName(form({{"secret_id", p.secretId}, {"name", "\xE2\x80\x8B"}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.errorMsg, msg::kBadNameCharacters);
  refused = service_->changeName(form({{"secret_id", p.secretId}, {"name", std::string(21, 'x')}}));
  EXPECT_EQ(refused.errorMsg, msg::kBadName);
  refused = service_->regist(form({{"name", "\xC2\xA0"}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.errorMsg, msg::kBadName);
  refused = service_->regist(form({{"name", "a\xE2\x80\x8E"}}));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.errorMsg, msg::kBadNameCharacters);
  // Japanese first, then English, like every refusal.
  EXPECT_NE(std::string(msg::kBadNameCharacters).find("使えない文字が"), std::string::npos);
  EXPECT_NE(std::string(msg::kBadNameCharacters)
                .find("\nThe name contains characters that cannot be used"),
            std::string::npos);
}

TEST_P(AbuseTest, TheDeviceTextOfAPlayLosesItsControlCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"iOS 17.2", "iOS 17.2"},
      {"Android\r\n14\t\x1B[31m", "Android14[31m"},
      {"a\xC2\x85"
       "b\x7F",
       "ab"},
      {"a\xFF"
       "b",
       "ab"},
      {"\xE2\x80\x8B"
       "kept",
       "\xE2\x80\x8B"
       "kept"},  // not a control character
      {std::string(150, 'x'), std::string(100, 'x')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanOs(in), out) << in;
}

INSTANTIATE_TEST_SUITE_P(Stores, AbuseTest, ::testing::ValuesIn(maze::testing::storeKinds()),
                         maze::testing::StoreKindName());

}  // namespace
}  // namespace maze::service
