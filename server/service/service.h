// The game's online service, independent of HTTP: each operation takes the decoded form of a
// request and answers a Reply that the HTTP layer writes as the XML envelope.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "service/clock.h"
#include "service/names.h"
#include "service/quota.h"
#include "service/work_pool.h"
#include "store/store.h"

namespace maze::service {

// Decoded form fields in arrival order. A missing field reads as empty; of repeated fields the
// first counts.
struct Form {
  std::vector<std::pair<std::string, std::string>> fields;
  std::string_view get(std::string_view name) const;
};

struct Field {
  std::string name;
  std::string value;
};

struct Reply {
  bool ok = false;
  std::string errorMsg;
  std::vector<Field> data;               // named children of <data>
  std::string rowName;                   // element name of each row in <data>
  std::vector<std::vector<Field>> rows;  // rows of <data>, after `data`
  std::vector<Field> top;                // children beside <data>: badge, permission
  // The whole reply already written (by the service's ReplyRenderer), shared with a cache.
  // When set it is sent as it is and the fields above are not looked at.
  std::shared_ptr<const std::string> body;

  static Reply failure(std::string message);
};

struct Config {
  std::string game = "maze";
  std::int64_t transferValidMs = 10 * 60 * 1000;
  int maxFriendLinks = 200;     // confirmed friends plus the requests a player has sent
  int maxPendingRequests = 50;  // requests waiting for a player's answer, counted apart
  int rankingRows = 100;
  int ownRows = 50;
  std::int64_t newsCacheMs = 1000;  // news written by the admin command shows within this time
  int transferKdfIterations = 20000;
  // Password derivation runs on this many threads, with at most `kdfQueue` waiting; past that
  // the request is refused as busy.
  int kdfThreads = 2;
  int kdfQueue = 32;
  // World lists are the same for every viewer, and a player's friend ranking and friend list
  // are asked for again and again: all are kept until a play, a friend link or a name change
  // could alter them, and at most this long (for writes by other processes). 0 turns them off.
  std::int64_t worldListCacheMs = 1000;
  // Quotas; 0 turns one off. Redemption attempts (right or wrong) per client address and per
  // minute, and per password bucket and minute (one bucket holds a 2^-20 part of all
  // passwords, so no affordable flood fills every bucket and locks an owner out);
  // registrations per client address and hour; one-time passwords per account and hour; plays
  // per account and minute; friend requests per account and day. All are shared by the
  // processes on one database (QuotaBook).
  int redeemTriesPerMinute = 10;
  int redeemTriesPerBucketPerMinute = 10;
  int registrationsPerHour = 30;
  int passwordsPerHour = 10;
  int playsPerMinute = 20;
  int friendRequestsPerDay = 100;
  // Transfers open at once at most; past it a password is refused as busy. It bounds the odds
  // of a guess: at most maxOpenTransfers / 10^12.
  int maxOpenTransfers = 10000;
  // How often the quotas' hits are written and the other processes' counts read.
  std::int64_t quotaFlushMs = 250;
  // How often expired transfers and quota counts are deleted (0: only when the store meets
  // them), by a thread of the service's own, at most `purgeBatch` rows of each a transaction.
  std::int64_t purgeEveryMs = 60 * 1000;
  int purgeBatch = 1000;
  // Database work never runs on the I/O threads: requests that read run on `dbReaders`
  // threads, those that write on `dbWriters`, each kind with at most `dbQueue` waiting. Past
  // that, and for a request that has waited `dbWaitMs` before it could begin, the answer is
  // busy at once.
  int dbReaders = 8;
  int dbWriters = 4;
  int dbQueue = 512;
  std::int64_t dbWaitMs = 5000;
  // Friend rankings and friend lists are kept for at most this many players and this many
  // bytes of replies; past either, the players used least recently leave first.
  int friendCachePlayers = 50000;
  std::int64_t friendCacheBytes = std::int64_t(128) << 20;
};

// The fastest time in milliseconds in which a play of `level` (0 to 3) can reach the exit.
std::int64_t fastestPlayMs(int level);

// The news as last read from the store, with its document already written.
struct NewsSnapshot {
  std::vector<store::NewsItem> items;  // in date order
  std::string document;
};

using NewsRenderer = std::function<std::string(const std::vector<store::NewsItem>&)>;
// Writes a reply as the HTTP layer sends it; the ranking lists keep its output in their cache.
using ReplyRenderer = std::function<std::string(const Reply&)>;

enum class RankScope { world, friends };

class Service {
 public:
  Service(store::Store& store, const Clock& clock, const Zone& zone, Config config,
          NewsRenderer renderNews, ReplyRenderer renderReply);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  const Config& config() const { return config_; }

  using ReplyDone = std::function<void(Reply)>;

  // The forms the HTTP layer calls, each answering through `done`: at once, on the calling
  // (I/O) thread, when memory answers (a refusal of the request's shape, a cached list, the
  // news), otherwise later on a database thread, never waiting on the database here. `busy`
  // at once when the database threads' queue is full.
  void regist(const Form& f, const std::string& clientAddress, ReplyDone done);
  void getName(const Form& f, ReplyDone done);
  void changeName(const Form& f, ReplyDone done);
  void friendList(const Form& f, ReplyDone done);
  void friendGetName(const Form& f, ReplyDone done);
  void friendAdd(const Form& f, ReplyDone done);
  void friendApprove(const Form& f, ReplyDone done);
  void friendDelete(const Form& f, ReplyDone done);
  void badge(const Form& f, ReplyDone done);
  void notificationRegister(const Form& f, ReplyDone done);
  void notificationChange(const Form& f, ReplyDone done);
  void rankingList(const Form& f, RankScope scope, store::PeriodKind kind, ReplyDone done);
  void rankingSelf(const Form& f, ReplyDone done);
  using NewsDone = std::function<void(std::shared_ptr<const NewsSnapshot>)>;
  void news(NewsDone done);

  // The plain forms below do their work on the calling thread, store calls included (for the
  // database threads, tools and tests).

  // `clientAddress` keys the per-address quotas; callers inside the process that have none
  // pass an empty one, and that quota does not apply.
  Reply regist(const Form& f, const std::string& clientAddress = {});
  Reply getName(const Form& f);
  Reply changeName(const Form& f);
  // Both derive keys from the password on the pool (`done` then runs there), or refuse at once
  // as busy when it is full. The plain forms wait for the answer.
  void oneTimePass(const Form& f, ReplyDone done);
  Reply oneTimePass(const Form& f);
  void redeem(const Form& f, const std::string& clientAddress, ReplyDone done);
  Reply redeem(const Form& f, const std::string& clientAddress);

  Reply friendList(const Form& f);
  Reply friendGetName(const Form& f);
  Reply friendAdd(const Form& f);
  Reply friendApprove(const Form& f);
  Reply friendDelete(const Form& f);

  Reply badge(const Form& f);
  Reply notificationRegister(const Form& f);
  Reply notificationChange(const Form& f);

  // Score submission answers once the play has committed; `done` may run on the store's
  // writer thread. The plain form waits for it.
  void rankingRegist(const Form& f, ReplyDone done);
  Reply rankingRegist(const Form& f);
  Reply rankingList(const Form& f, RankScope scope, store::PeriodKind kind);
  Reply rankingSelf(const Form& f);

  // Null only when the store fails and nothing was read before.
  std::shared_ptr<const NewsSnapshot> news();

  // Deletes expired transfers and quota counts, batch after batch; the service's own thread
  // calls it every `purgeEveryMs`.
  void purgeNow();
  // Finishes the database work and derivations already accepted (their replies included) and
  // refuses new ones. For shutting down before whatever the replies go to disappears.
  void stopWork();
  // Writes the quotas' hits and learns the other processes' counts (QuotaBook::flush); runs on
  // a thread of its own from startQuotaFlush, every `quotaFlushMs`, and at stopWork.
  store::Err flushQuotas(bool announce = false);
  void startQuotaFlush();
  // The pools, for tests that fill them.
  WorkPool& kdfPool() { return kdfPool_; }
  WorkPool& readPool() { return readPool_; }
  WorkPool& writePool() { return writePool_; }

  // Period key of a moment for a period kind, in the configured zone.
  std::int64_t periodKey(store::PeriodKind kind, std::int64_t unixMs) const;
  // "YYYY-MM-DD hh:mm" in the configured zone.
  std::string localMinute(std::int64_t unixMs) const;

 private:
  // Resolves `secret_id`; on failure `reply` holds the answer to send.
  bool authenticate(std::string_view secretId, store::Account& account, Reply& reply);
  // The same for requests that need only the account's id and user ID (`name` stays empty):
  // answered from memory once the secret has been seen, as a secret ID always names the same
  // account, so the busiest requests read nothing from the store for it.
  bool authenticateIds(std::string_view secretId, store::Account& account, Reply& reply);
  bool otherPlayer(std::string_view userId, const store::Account& self, store::Account& other,
                   Reply& reply);
  // Counts a hit of the quota named `quota` for `subject` (an account, an address, a bucket)
  // in memory; false with `reply` set when it is refused, which writes nothing.
  bool withinQuota(std::string_view quota, std::string_view subject, std::int64_t windowMs,
                   int limit, const char* message, Reply& reply, int writeFrom = 1);
  Reply issuePassword(const store::Account& a, std::string_view secretId);
  Reply openTransfer(std::string_view pass);
  // Checks and quotas of a password request, then the derivation on its pool.
  void oneTimePassNow(const Form& f, ReplyDone done);
  void oneTimePassFor(store::Account a, std::string_view secretId, ReplyDone done);
  bool withinRegistrations(const std::string& clientAddress, Reply& refused);
  Reply createAccount(const std::string& name);
  void redeemNow(const Form& f, const std::string& clientAddress, ReplyDone done);

  // Runs `op` on `pool` and answers its reply; busy at once when the pool is full or when the
  // job waited past `dbWaitMs` to begin.
  void onDb(WorkPool& pool, std::function<Reply()> op, ReplyDone done);
  void onDbAsync(WorkPool& pool, std::function<void(ReplyDone)> op, ReplyDone done);
  // A read for a reply that has one in hand (a list or the news past its lifetime): answered
  // by the read when it ends within kHoldMs, else (or when the read fails or is refused) with
  // the one in hand, so that a database that stops answering holds no request for long.
  static constexpr int kHoldMs = 250;
  void readWithin(std::function<Reply()> read, Reply inHand, ReplyDone done);
  // A cached list reply: `body` when the cache holds it young; else a fresh `read`, or, where the
  // cache holds one past its lifetime (`held`), that one once the read has taken too long.
  void answerFromMemory(std::shared_ptr<const std::string> body,
                        std::shared_ptr<const std::string> held, std::function<Reply()> read,
                        ReplyDone done);
  // Runs `expire` at `at` on the service's timer thread (at once when stopping).
  void at(std::chrono::steady_clock::time_point when, std::function<void()> expire);
  void timerLoop();
  void housekeep();

  store::Store& store_;
  const Clock& clock_;
  const Zone& zone_;
  Config config_;
  NewsRenderer renderNews_;
  ReplyRenderer renderReply_;
  QuotaBook quotas_;
  PeriodicFlush quotaFlush_;
  // Tells this service's pre-rendered refusals from those of another one.
  const std::uint64_t serial_ = nextSerial();
  static std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
  }
  Reply refusal(const char* message) const;
  std::shared_ptr<const std::string> okBody_;  // the bare "true" reply, when there is a renderer

  // A cached list reply. Past half its lifetime, or once a change has outdated it, one thread
  // rebuilds it while the others keep sending it, as long as it is younger than the lifetime
  // (Config::worldListCacheMs), which so bounds the staleness of every reply.
  struct ListSlot {
    std::uint64_t epoch = 0, generation = 0;  // of the cache when the read began
    std::int64_t period = 0;
    std::int64_t builtMs = 0;  // when the read began
    std::shared_ptr<const std::string> body;
    bool rebuilding = false;
  };
  enum class SlotUse { serve, rebuild, build };
  // With the slot's lock held: `serve` the slot's body, `rebuild` it (this thread alone), or
  // `build` a reply without it, as when it is cold and another thread is rebuilding it.
  SlotUse useSlot(ListSlot& s, std::uint64_t epoch, std::uint64_t generation, std::int64_t period,
                  std::int64_t now) const;
  // The same for an I/O thread, which never reads the store: `serve` the body (also one past
  // its lifetime or outdated while another thread rebuilds it, so that a database that does
  // not answer leaves the lists as they were); `refresh`: serve it and rebuild it in the
  // background (this thread has claimed the rebuild); `slow`: answer on a database thread.
  enum class SlotPeek { serve, refresh, slow };
  SlotPeek peekSlot(ListSlot& s, std::uint64_t epoch, std::uint64_t generation, std::int64_t period,
                    std::int64_t now) const;
  std::shared_ptr<const std::string> renderList(std::vector<store::RankEntry>& entries) const;

  struct WorldList {
    ListSlot slot;
    // The last row's order key, and who is on the list.
    std::int64_t lastScore = 0, lastResponse = 0;
    std::vector<std::string> userIds;
  };
  std::shared_ptr<const std::string> worldList(int level, store::PeriodKind kind,
                                               std::int64_t period);
  // Reads the list and, when `use` is `rebuild`, keeps it in its slot; `stale` (or null)
  // when the store fails.
  std::shared_ptr<const std::string> buildWorld(int level, store::PeriodKind kind,
                                                std::int64_t period, SlotUse use,
                                                std::uint64_t generation, std::int64_t now,
                                                std::shared_ptr<const std::string> stale);
  // The cached reply when an I/O thread may send it; null when a database thread must answer.
  // `held` is set to the list in hand, if any, when a database thread must answer.
  std::shared_ptr<const std::string> worldListFast(int level, store::PeriodKind kind,
                                                   std::int64_t period,
                                                   std::shared_ptr<const std::string>& held);
  void playAdded(std::int64_t account, int level, const std::string& userId, std::int64_t score,
                 std::int64_t response, std::int64_t createdMs);
  void namesChanged();
  // A list could not be read: until one is read again, lists past their lifetime are sent as
  // they are (and read again in the background), as a read could only wait and fail.
  void listReadFailed();
  std::atomic<bool> listTrouble_{false};

  std::mutex worldMu_;
  WorldList world_[4][3];
  std::uint64_t worldGeneration_[4][3] = {};

  // Friend rankings and friend lists, kept per player like the world lists. A player's
  // rankings are outdated when the player or anyone on them plays (its "watchers"), both when
  // its friends change, everything when a name changes. Players leave least recently used
  // first (Config::friendCachePlayers, friendCacheBytes).
  struct FriendOwner {
    std::uint64_t generation = 0, linksGeneration = 0;
    ListSlot lists[4][3];
    ListSlot links;
    std::size_t bytes = 0;
    std::vector<std::int64_t> watching;  // whose plays outdate its rankings
    std::list<std::int64_t>::iterator lru;
  };
  using BuildList = std::function<std::shared_ptr<const std::string>(bool rebuilding)>;
  // The cached reply of a player's friend list (level < 0) or of one of its rankings.
  std::shared_ptr<const std::string> friendCached(std::int64_t account, int level, int kind,
                                                  std::int64_t period, const BuildList& build);
  // The same for an I/O thread: the reply when it may be sent without reading the store (a
  // background rebuild started through `rebuild` when due), else null.
  std::shared_ptr<const std::string> friendCachedFast(std::shared_ptr<const std::string>& held,
                                                      std::int64_t account, int level, int kind,
                                                      std::int64_t period,
                                                      std::function<BuildList()> rebuild);
  // Keeps a rebuilt body in its slot, evicting the least recently used players past the
  // budget. With friendMu_ held.
  void storeFriendBody(std::int64_t account, int level, int kind, std::uint64_t epoch,
                       std::uint64_t generation, std::int64_t period, std::int64_t now,
                       const std::shared_ptr<const std::string>& body);
  FriendOwner& friendOwner(std::int64_t account);  // found or added, and made the most recent
  void evictFriendOwners();                        // with friendMu_ held
  std::shared_ptr<const std::string> friendRanking(std::int64_t account, int level,
                                                   store::PeriodKind kind, std::int64_t period);
  BuildList friendRankingBuild(std::int64_t account, int level, store::PeriodKind kind,
                               std::int64_t period);
  std::shared_ptr<const std::string> friendLinks(std::int64_t account);
  BuildList friendLinksBuild(std::int64_t account);
  void friendsChanged(std::int64_t a, std::int64_t b);
  void dropFriendLists();  // with friendMu_ held

  std::mutex friendMu_;
  std::uint64_t friendEpoch_ = 0;  // moves on whenever the whole cache is dropped
  std::size_t friendBytes_ = 0;    // reply bytes held, bounding the cache's memory
  std::unordered_map<std::int64_t, FriendOwner> friendOwners_;
  std::list<std::int64_t> friendLru_;  // most recently used first
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> friendWatchers_;

  struct KnownSecrets {
    std::mutex mu;
    struct Entry {
      store::Hash hash;
      store::Account account;
      std::list<std::uint64_t>::iterator lru;
    };
    // By the hash's first bytes; a different hash under the same key is not kept. The least
    // recently used leave first.
    std::unordered_map<std::uint64_t, Entry> byHash;
    std::list<std::uint64_t> lru;  // most recently used first
  };
  // False, with `reply` set, for a secret ID that cannot name any account.
  static bool authenticateShape(std::string_view secretId, Reply& reply);
  // The account of a secret seen before, from memory only.
  bool knownSecret(std::string_view secretId, store::Account& account);
  KnownSecrets knownSecrets_[16];  // shards, chosen by the hash, so the I/O threads rarely meet

  // Held only to swap the snapshot, never across a read of the store.
  std::mutex newsMu_;
  std::shared_ptr<const NewsSnapshot> news_;
  std::int64_t newsLoadedMs_ = 0;
  bool newsLoading_ = false;
  bool newsTrouble_ = false;  // the last read failed: the news held is sent meanwhile
  std::shared_ptr<const NewsSnapshot> loadNews(std::int64_t now);
  static Reply badgeOf(const std::shared_ptr<const NewsSnapshot>& snap, std::string_view date);

  std::mutex timerMu_;
  std::condition_variable timerWake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  bool timerStopping_ = false;
  std::thread timer_;

  std::mutex housekeepMu_;
  std::condition_variable housekeepWake_;
  bool housekeepStopping_ = false;
  std::thread housekeeper_;

  // Last, so that they stop (finishing their jobs) before anything those use goes away.
  WorkPool kdfPool_;
  WorkPool readPool_;
  WorkPool writePool_;
};

// The bucket that a one-time password's transfer is kept under (0 to 2^20 - 1).
int transferBucket(std::string_view pass);
// The part of a client address that its quotas count: the address itself, or for IPv6 its /64.
std::string quotaAddress(std::string_view address);
// The news date shape "YYYY-MM-DD hh:mm:ss".
bool isNewsDate(std::string_view s);

}  // namespace maze::service
