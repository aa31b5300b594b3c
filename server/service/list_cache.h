// The ranking lists and friend lists as written replies, kept until a play, a friend link or a
// name change could alter them, and at most Config::worldListCacheMs (for writes by other
// processes). World lists are the same for every viewer; friend rankings and friend lists are
// kept per player.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/clock.h"
#include "service/config.h"
#include "service/replies.h"
#include "service/work_pool.h"
#include "store/store.h"

namespace maze::service {

class ListCache {
 public:
  // Background rebuilds run on `readPool`.
  ListCache(store::Store& store, const Clock& clock, const Zone& zone, const Config& config,
            const Replies& replies, WorkPool& readPool);
  ListCache(const ListCache&) = delete;
  ListCache& operator=(const ListCache&) = delete;

  // The forms for an I/O thread, which never read the store: the cached reply when it may be
  // sent as it is (a background rebuild started when due), else null, with `held` set to the
  // list in hand, if any, for a database thread to fall back on.
  std::shared_ptr<const std::string> worldListFast(int level, store::PeriodKind kind,
                                                   std::int64_t period,
                                                   std::shared_ptr<const std::string>& held);
  std::shared_ptr<const std::string> friendRankingFast(std::shared_ptr<const std::string>& held,
                                                       std::int64_t account, int level,
                                                       store::PeriodKind kind, std::int64_t period);
  std::shared_ptr<const std::string> friendLinksFast(std::shared_ptr<const std::string>& held,
                                                     std::int64_t account);
  // The forms for a database thread, which read the store when the cache cannot answer. Null
  // only when the store fails and nothing was read before.
  std::shared_ptr<const std::string> worldList(int level, store::PeriodKind kind,
                                               std::int64_t period);
  std::shared_ptr<const std::string> friendRanking(std::int64_t account, int level,
                                                   store::PeriodKind kind, std::int64_t period);
  std::shared_ptr<const std::string> friendLinks(std::int64_t account);

  // What outdates the lists: a play committed, a name changed, a friend link between `a` and
  // `b` changed.
  void playAdded(std::int64_t account, int level, const std::string& userId, std::int64_t score,
                 std::int64_t response, std::int64_t createdMs);
  void namesChanged();
  void friendsChanged(std::int64_t a, std::int64_t b);

 private:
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
  // Reads the list and, when `use` is `rebuild`, keeps it in its slot; `stale` (or null)
  // when the store fails.
  std::shared_ptr<const std::string> buildWorld(int level, store::PeriodKind kind,
                                                std::int64_t period, SlotUse use,
                                                std::uint64_t generation, std::int64_t now,
                                                std::shared_ptr<const std::string> stale);
  // A list could not be read: until one is read again, lists past their lifetime are sent as
  // they are (and read again in the background), as a read could only wait and fail.
  void listReadFailed();

  // A player's rankings are outdated when the player or anyone on them plays (its
  // "watchers"), both when its friends change, everything when a name changes. Players leave
  // least recently used first (Config::friendCachePlayers, friendCacheBytes).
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
  // The same for an I/O thread (see friendRankingFast), a background rebuild started through
  // `rebuild` when due.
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
  BuildList friendRankingBuild(std::int64_t account, int level, store::PeriodKind kind,
                               std::int64_t period);
  BuildList friendLinksBuild(std::int64_t account);
  void dropFriendLists();  // with friendMu_ held

  store::Store& store_;
  const Clock& clock_;
  const Zone& zone_;
  const Config& config_;
  const Replies& replies_;
  WorkPool& readPool_;

  std::atomic<bool> listTrouble_{false};

  std::mutex worldMu_;
  WorldList world_[4][3];
  std::uint64_t worldGeneration_[4][3] = {};

  std::mutex friendMu_;
  std::uint64_t friendEpoch_ = 0;  // moves on whenever the whole cache is dropped
  std::size_t friendBytes_ = 0;    // reply bytes held, bounding the cache's memory
  std::unordered_map<std::int64_t, FriendOwner> friendOwners_;
  std::list<std::int64_t> friendLru_;  // most recently used first
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> friendWatchers_;
};

}  // namespace maze::service
