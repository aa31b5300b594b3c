// The game's online service, independent of HTTP: each operation takes the decoded form of a
// request and answers a Reply that the HTTP layer writes as the XML envelope.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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
  // them).
  std::int64_t purgeEveryMs = 60 * 1000;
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

  const Config& config() const { return config_; }

  using ReplyDone = std::function<void(Reply)>;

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

  // Deletes expired transfers and quota counts when `purgeEveryMs` has passed since the last
  // time; cheap otherwise. Called on requests.
  void purgeWhenDue();
  // Finishes the derivations already accepted (their replies included) and refuses new ones.
  // For shutting down before whatever the replies go to disappears.
  void stopWork();
  // Writes the quotas' hits and learns the other processes' counts (QuotaBook::flush); runs on
  // a thread of its own from startQuotaFlush, every `quotaFlushMs`, and at stopWork.
  store::Err flushQuotas(bool announce = false);
  void startQuotaFlush();
  // The derivation pool, for tests that fill it.
  WorkPool& kdfPool() { return kdfPool_; }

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

  store::Store& store_;
  const Clock& clock_;
  const Zone& zone_;
  Config config_;
  NewsRenderer renderNews_;
  ReplyRenderer renderReply_;
  QuotaBook quotas_;
  PeriodicFlush quotaFlush_;
  std::atomic<std::int64_t> lastPurgeMs_{0};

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
  std::shared_ptr<const std::string> renderList(std::vector<store::RankEntry>& entries) const;

  struct WorldList {
    ListSlot slot;
    // The last row's order key, and who is on the list.
    std::int64_t lastScore = 0, lastResponse = 0;
    std::vector<std::string> userIds;
  };
  std::shared_ptr<const std::string> worldList(int level, store::PeriodKind kind,
                                               std::int64_t period);
  void playAdded(std::int64_t account, int level, const std::string& userId, std::int64_t score,
                 std::int64_t response, std::int64_t createdMs);
  void namesChanged();

  std::mutex worldMu_;
  WorldList world_[4][3];
  std::uint64_t worldGeneration_[4][3] = {};

  // Friend rankings and friend lists, kept per player like the world lists. A player's
  // rankings are outdated when the player or anyone on them plays (its "watchers"), both when
  // its friends change, everything when a name changes.
  struct FriendOwner {
    std::uint64_t generation = 0, linksGeneration = 0;
    ListSlot lists[4][3];
    ListSlot links;
  };
  using BuildList = std::function<std::shared_ptr<const std::string>(bool rebuilding)>;
  // The cached reply of a player's friend list (level < 0) or of one of its rankings.
  std::shared_ptr<const std::string> friendCached(std::int64_t account, int level, int kind,
                                                  std::int64_t period, const BuildList& build);
  std::shared_ptr<const std::string> friendRanking(std::int64_t account, int level,
                                                   store::PeriodKind kind, std::int64_t period);
  std::shared_ptr<const std::string> friendLinks(std::int64_t account);
  void friendsChanged(std::int64_t a, std::int64_t b);
  void dropFriendLists();  // with friendMu_ held

  std::mutex friendMu_;
  std::uint64_t friendEpoch_ = 0;  // moves on whenever the whole cache is dropped
  std::size_t friendBytes_ = 0;    // reply bytes held, bounding the cache's memory
  std::unordered_map<std::int64_t, FriendOwner> friendOwners_;
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> friendWatchers_;

  struct KnownSecrets {
    std::mutex mu;
    // By the hash's first bytes; a different hash under the same key is not kept.
    std::unordered_map<std::uint64_t, std::pair<store::Hash, store::Account>> byHash;
  };
  KnownSecrets knownSecrets_[16];  // shards, chosen by the hash, so the I/O threads rarely meet

  std::mutex newsMu_;
  std::shared_ptr<const NewsSnapshot> news_;
  std::int64_t newsLoadedMs_ = 0;

  // Last, so that it stops (finishing its jobs) before anything they use goes away.
  WorkPool kdfPool_;
};

// The bucket that a one-time password's transfer is kept under (0 to 2^20 - 1).
int transferBucket(std::string_view pass);
// The part of a client address that its quotas count: the address itself, or for IPv6 its /64.
std::string quotaAddress(std::string_view address);
// The news date shape "YYYY-MM-DD hh:mm:ss".
bool isNewsDate(std::string_view s);

}  // namespace maze::service
