/*
 * Keeps ranking and friend lists as rendered reply text, and decides per request whether to send
 * the held text, rebuild it or read the store. The Fast getters queue due rebuilds on the read
 * pool, while the others read on the calling thread. A slot records the generation seen before its
 * read; playAdded, friendsChanged and namesChanged move generations on, so a list read too early
 * compares as outdated. worldMu_ guards the world lists and friendMu_ the friend lists, and
 * neither is held during a store read.
 */
#include "service/list_cache.h"

#include <algorithm>

#include "ops/metrics.h"
#include "rules/endpoints.h"
#include "service/reply.h"

namespace maze::service {

ListCache::ListCache(store::Store& store, const Clock& clock, const Zone& zone,
                     const Config& config, const Replies& replies, WorkPool& readPool)
    : store_(store),
      clock_(clock),
      zone_(zone),
      config_(config),
      replies_(replies),
      readPool_(readPool) {}

std::shared_ptr<const std::string> ListCache::friendRankingFast(
    std::shared_ptr<const std::string>& held, std::int64_t account, int level,
    store::PeriodKind kind, std::int64_t period) {
  // The build is wrapped in a factory that friendCachedFast calls only when a refresh is due, so a
  // plain hit never constructs it.
  return friendCachedFast(held, account, level, int(kind), period,
                          [=, this] { return friendRankingBuild(account, level, kind, period); });
}

std::shared_ptr<const std::string> ListCache::friendLinksFast(
    std::shared_ptr<const std::string>& held, std::int64_t account) {
  // Level -1 selects the links slot instead of a ranking. The period is a constant 0, so a friend
  // list does not expire when a day or other period ends.
  return friendCachedFast(held, account, -1, 0, 0,
                          [this, account] { return friendLinksBuild(account); });
}

// With a lifetime of 1000 ms, a current list is served up to age 499. From 500 the first caller
// gets `rebuild` and the others are still served until 999; from 1000 on they get `build`. Whoever
// gets `rebuild` must clear the flag again, on failure too, which buildWorld and storeFriendBody
// do.
ListCache::SlotUse ListCache::useSlot(ListSlot& s, std::uint64_t epoch, std::uint64_t generation,
                                      std::int64_t period, std::int64_t now) const {
  const std::int64_t lifetime = config_.worldListCacheMs;
  // A clock that has stepped back would give a negative age, which would pass the lifetime test,
  // hence the check that now is not before builtMs.
  const bool young = s.body && s.period == period && now >= s.builtMs && now - s.builtMs < lifetime;
  const bool current = s.epoch == epoch && s.generation == generation;
  if (young && current && (now - s.builtMs) * 2 < lifetime) return SlotUse::serve;
  if (!s.rebuilding) {
    s.rebuilding = true;
    return SlotUse::rebuild;
  }
  return young ? SlotUse::serve : SlotUse::build;
}

// Moves the ids and names out of `entries`, so a caller needing them must copy them first. No
// entries still give a valid reply without rows, not null, so an empty list is cached like any
// other.
std::shared_ptr<const std::string> ListCache::renderList(
    std::vector<store::RankEntry>& entries) const {
  Reply r;
  r.ok = true;
  r.rowName = rules::kWorldDaily.rowName;
  r.rows.reserve(entries.size());
  int num = 0;
  for (auto& row : entries)
    r.rows.push_back({{rules::field::kNum, std::to_string(++num)},
                      {rules::field::kUserId, std::move(row.userId)},
                      {rules::field::kName, std::move(row.name)},
                      {rules::field::kScore, std::to_string(row.score)},
                      {rules::field::kResponse, std::to_string(row.response)}});
  return std::make_shared<const std::string>(replies_.render(r));
}

// An outdated list aged 100 ms gives `slow` while nobody is rebuilding it, but `serve` once a
// rebuild is claimed. A list of another period is never served, whatever its age.
ListCache::SlotPeek ListCache::peekSlot(ListSlot& s, std::uint64_t epoch, std::uint64_t generation,
                                        std::int64_t period, std::int64_t now) const {
  const std::int64_t lifetime = config_.worldListCacheMs;
  const bool had = s.body && s.period == period;
  const bool young = had && now >= s.builtMs && now - s.builtMs < lifetime;
  const bool current = s.epoch == epoch && s.generation == generation;
  if (young && current && (now - s.builtMs) * 2 < lifetime) return SlotPeek::serve;
  if (had && s.rebuilding) return SlotPeek::serve;
  // Past its lifetime a list is read afresh before it is sent, unless the reads have been
  // failing: then the one held is sent meanwhile, as a read could only wait and fail.
  if (current && (young || (had && listTrouble_.load(std::memory_order_relaxed)))) {
    s.rebuilding = true;
    return SlotPeek::refresh;
  }
  // Nothing is claimed on this path, which leaves the claim to useSlot on the database thread that
  // takes the request over.
  return SlotPeek::slow;
}

std::shared_ptr<const std::string> ListCache::worldListFast(
    int level, store::PeriodKind kind, std::int64_t period,
    std::shared_ptr<const std::string>& held) {
  if (config_.worldListCacheMs <= 0) return nullptr;
  const int k = int(kind);
  const std::int64_t now = clock_.nowMs();
  std::shared_ptr<const std::string> body;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(worldMu_);
    ListSlot& s = world_[level][k].slot;
    // Read under the lock and before the store is read, so a play arriving in between leaves the
    // new list with an older number than the counter.
    generation = worldGeneration_[level][k];
    switch (peekSlot(s, 0, generation, period, now)) {
      case SlotPeek::slow:
        if (s.period == period) held = s.body;
        return nullptr;
      case SlotPeek::serve:
        ops::countListCache(ops::ListKind::world, true);
        return s.body;
      case SlotPeek::refresh:
        body = s.body;
    }
  }
  ops::countListCache(ops::ListKind::world, true);
  // `now` was taken before queueing and becomes the slot's builtMs, so time spent waiting in the
  // pool counts towards the list's age.
  if (!readPool_.trySubmit([this, level, kind, period, generation, now, body] {
        buildWorld(level, kind, period, SlotUse::rebuild, generation, now, body);
      })) {
    // The pool refused the job, so the claim goes back. Otherwise peekSlot would keep serving this
    // body as if a rebuild were under way.
    std::lock_guard lock(worldMu_);
    world_[level][k].slot.rebuilding = false;
  }
  return body;
}

std::shared_ptr<const std::string> ListCache::worldList(int level, store::PeriodKind kind,
                                                        std::int64_t period) {
  const int k = int(kind);
  const std::int64_t now = clock_.nowMs();
  const bool caching = config_.worldListCacheMs > 0;
  std::uint64_t generation = 0;
  // Stays `build` when caching is off, which makes buildWorld read the store and leave the slot
  // alone.
  SlotUse use = SlotUse::build;
  std::shared_ptr<const std::string> stale;
  if (caching) {
    std::lock_guard lock(worldMu_);
    ListSlot& s = world_[level][k].slot;
    generation = worldGeneration_[level][k];
    use = useSlot(s, 0, generation, period, now);
    if (use == SlotUse::serve) {
      ops::countListCache(ops::ListKind::world, true);
      return s.body;
    }
    // Only a list of the same period may stand in after a failed read, so one period's ranking is
    // never sent as another's.
    if (s.period == period) stale = s.body;
  }
  ops::countListCache(ops::ListKind::world, false);
  return buildWorld(level, kind, period, use, generation, now, std::move(stale));
}

std::shared_ptr<const std::string> ListCache::buildWorld(int level, store::PeriodKind kind,
                                                         std::int64_t period, SlotUse use,
                                                         std::uint64_t generation, std::int64_t now,
                                                         std::shared_ptr<const std::string> stale) {
  const int k = int(kind);
  std::vector<store::RankEntry> entries;
  if (store_.topRanking(config_.game, level, kind, period, config_.rankingRows, entries) !=
      store::Err::none) {
    // Before the claim goes, so that no request between the two waits for another read.
    listReadFailed();
    if (use == SlotUse::rebuild) {
      std::lock_guard lock(worldMu_);
      world_[level][k].slot.rebuilding = false;
    }
    // While the database fails, the list it last gave is better than none.
    return stale;
  }
  // One flag covers world and friend lists alike, so any successful read ends the fallback for
  // both. Relaxed order is enough, as no other data is published through it.
  listTrouble_.store(false, std::memory_order_relaxed);
  WorldList w;
  if (!entries.empty()) {
    w.lastScore = entries.back().score;
    w.lastResponse = entries.back().response;
  }
  // The ids are copied here because renderList moves them out of the entries.
  for (const auto& e : entries) w.userIds.push_back(e.userId);
  auto body = renderList(entries);
  if (use == SlotUse::rebuild) {
    // A play committed meanwhile has moved the generation on, so the slot is rebuilt again.
    w.slot = {0, generation, period, now, body, false};
    std::lock_guard lock(worldMu_);
    // Body, last row and ids are replaced together under the lock, so playAdded compares a play
    // with the list actually held. The new slot also has `rebuilding` false, which ends the claim.
    world_[level][k] = std::move(w);
  }
  return body;
}

void ListCache::listReadFailed() {
  listTrouble_.store(true, std::memory_order_relaxed);  // until a list is read again
}

// Must follow the commit of the play: a rebuild reading between this call and the commit would
// store old rows under the new generation. The player's own ranking is reached through
// friendWatchers_ too, as friendRankingBuild adds the player to the members it watches.
void ListCache::playAdded(std::int64_t account, int level, const std::string& userId,
                          std::int64_t score, std::int64_t response, std::int64_t createdMs) {
  {
    std::lock_guard lock(friendMu_);
    if (auto w = friendWatchers_.find(account); w != friendWatchers_.end())
      for (std::int64_t owner : w->second)
        if (auto o = friendOwners_.find(owner); o != friendOwners_.end()) ++o->second.generation;
  }
  std::lock_guard lock(worldMu_);
  // Each period kind is judged alone. If a full list ends at score 50 with response 900, a play of
  // 50 with 800 outdates it, while 50 with 900 does so only if the player is already listed.
  for (int k = 0; k < 3; ++k) {
    const WorldList& w = world_[level][k];
    // Best rows only improve within a period, so a play that does not beat the last row of a
    // full list stays off it; a player already on the list may move.
    bool affects = !w.slot.body ||
                   w.slot.period != periodKey(zone_, store::PeriodKind(k), createdMs) ||
                   int(w.userIds.size()) < config_.rankingRows || score > w.lastScore ||
                   (score == w.lastScore && response < w.lastResponse);
    for (std::size_t i = 0; !affects && i < w.userIds.size(); ++i) affects = w.userIds[i] == userId;
    if (affects) ++worldGeneration_[level][k];
  }
}

// Any list may show the changed name, so nothing is tested. Friend lists are dropped outright,
// while world bodies stay in their slots and can still be sent during their rebuild.
void ListCache::namesChanged() {
  {
    std::lock_guard lock(friendMu_);
    dropFriendLists();
  }
  std::lock_guard lock(worldMu_);
  for (auto& level : worldGeneration_)
    for (auto& g : level) ++g;
}

void ListCache::dropFriendLists() {
  // A re-added player starts again at generation 0, which could match the number held by a rebuild
  // begun before the drop. The new epoch tells the two apart, and storeFriendBody discards the
  // late result.
  ++friendEpoch_;
  friendOwners_.clear();
  friendLru_.clear();
  friendWatchers_.clear();
  friendBytes_ = 0;
}

void ListCache::friendsChanged(std::int64_t a, std::int64_t b) {
  std::lock_guard lock(friendMu_);
  for (std::int64_t owner : {a, b})
    if (auto o = friendOwners_.find(owner); o != friendOwners_.end()) {
      // Rankings are outdated as well as the friend list, because their members change. A play
      // moves only `generation`, so it leaves the friend list valid.
      ++o->second.generation;
      ++o->second.linksGeneration;
    }
}

// Call with friendMu_ held. Each owner has exactly one node in friendLru_; splice moves that node
// without invalidating the stored iterator, and references into the unordered_map survive a
// rehash.
ListCache::FriendOwner& ListCache::friendOwner(std::int64_t account) {
  auto [it, added] = friendOwners_.try_emplace(account);
  if (added) {
    friendLru_.push_front(account);
    it->second.lru = friendLru_.begin();
  } else {
    friendLru_.splice(friendLru_.begin(), friendLru_, it->second.lru);
  }
  return it->second;
}

// With a budget of 1000 bytes and owners of 400, 300 and 600 bytes, newest first, the total of
// 1300 drops to 700 by evicting the last. The victim is also taken out of friendWatchers_, so
// later plays do not look it up.
void ListCache::evictFriendOwners() {
  const std::size_t maxOwners = std::size_t(std::max(config_.friendCachePlayers, 1));
  const std::size_t maxBytes = std::size_t(std::max<std::int64_t>(config_.friendCacheBytes, 0));
  // The most recent player stays, however large, so that the one being served keeps its list.
  while (friendLru_.size() > 1 && (friendOwners_.size() > maxOwners || friendBytes_ > maxBytes)) {
    const std::int64_t victim = friendLru_.back();
    auto o = friendOwners_.find(victim);
    for (std::int64_t m : o->second.watching)
      if (auto w = friendWatchers_.find(m); w != friendWatchers_.end()) {
        auto& owners = w->second;
        owners.erase(std::remove(owners.begin(), owners.end(), victim), owners.end());
        if (owners.empty()) friendWatchers_.erase(w);
      }
    friendBytes_ -= o->second.bytes;
    friendOwners_.erase(o);
    friendLru_.pop_back();
  }
}

void ListCache::storeFriendBody(std::int64_t account, int level, int kind, std::uint64_t epoch,
                                std::uint64_t generation, std::int64_t period, std::int64_t now,
                                const std::shared_ptr<const std::string>& body) {
  auto o = friendOwners_.find(account);
  if (friendEpoch_ != epoch || o == friendOwners_.end()) return;  // dropped meanwhile
  ListSlot& s = level < 0 ? o->second.links : o->second.lists[level][kind];
  s.rebuilding = false;
  // A null body means the read failed or never ran; the claim has just been released and the older
  // body stays.
  if (!body) return;
  // The old size must be taken before the slot is overwritten. An owner at 500 bytes whose list
  // goes from 200 to 260 ends at 560, and friendBytes_ moves by the same 60.
  const std::size_t old = s.body ? s.body->size() : 0;
  o->second.bytes = o->second.bytes - old + body->size();
  friendBytes_ = friendBytes_ - old + body->size();
  s = {epoch, generation, period, now, body, false};
  // Comes last because eviction erases owners, so neither `o` nor `s` may be relied on afterwards.
  evictFriendOwners();
}

std::shared_ptr<const std::string> ListCache::friendCachedFast(
    std::shared_ptr<const std::string>& held, std::int64_t account, int level, int kind,
    std::int64_t period, std::function<BuildList()> rebuild) {
  if (config_.worldListCacheMs <= 0) return nullptr;
  const std::int64_t now = clock_.nowMs();
  std::shared_ptr<const std::string> body;
  std::uint64_t epoch = 0, generation = 0;
  {
    std::lock_guard lock(friendMu_);
    auto o = friendOwners_.find(account);
    // A player without an entry goes to a database thread. The lookup comes first because
    // friendOwner would add an empty entry; after it, that call only makes the player the most
    // recent.
    if (o == friendOwners_.end()) return nullptr;
    FriendOwner& owner = friendOwner(account);
    ListSlot& s = level < 0 ? owner.links : owner.lists[level][kind];
    epoch = friendEpoch_;
    generation = level < 0 ? owner.linksGeneration : owner.generation;
    switch (peekSlot(s, epoch, generation, period, now)) {
      case SlotPeek::slow:
        if (s.period == period) held = s.body;
        return nullptr;
      case SlotPeek::serve:
        if (level >= 0) ops::countListCache(ops::ListKind::friends, true);
        return s.body;
      case SlotPeek::refresh:
        body = s.body;
    }
  }
  if (level >= 0) ops::countListCache(ops::ListKind::friends, true);
  // The build runs before friendMu_ is taken, since a ranking build locks that mutex itself and
  // std::mutex is not recursive.
  auto job = [this, account, level, kind, period, epoch, generation, now, build = rebuild()] {
    auto fresh = build(true);
    if (!fresh)
      listReadFailed();
    else
      listTrouble_.store(false, std::memory_order_relaxed);
    std::lock_guard lock(friendMu_);
    storeFriendBody(account, level, kind, epoch, generation, period, now, fresh);
  };
  if (!readPool_.trySubmit(std::move(job))) {
    std::lock_guard lock(friendMu_);
    // The null body only gives the claim back, so that a later request can start the rebuild.
    storeFriendBody(account, level, kind, epoch, generation, period, now, nullptr);
  }
  return body;
}

std::shared_ptr<const std::string> ListCache::friendCached(std::int64_t account, int level,
                                                           int kind, std::int64_t period,
                                                           const BuildList& build) {
  if (config_.worldListCacheMs <= 0) {
    if (level >= 0) ops::countListCache(ops::ListKind::friends, false);
    return build(false);
  }
  const std::int64_t now = clock_.nowMs();
  std::uint64_t epoch = 0, generation = 0;
  SlotUse use;
  std::shared_ptr<const std::string> stale;
  {
    std::lock_guard lock(friendMu_);
    // Adds the player when absent. The entry has to exist before the build, which records its
    // watches there, and storeFriendBody drops a result that finds no owner.
    FriendOwner& o = friendOwner(account);
    ListSlot& s = level < 0 ? o.links : o.lists[level][kind];
    epoch = friendEpoch_;
    generation = level < 0 ? o.linksGeneration : o.generation;
    use = useSlot(s, epoch, generation, period, now);
    if (use == SlotUse::serve) {
      if (level >= 0) ops::countListCache(ops::ListKind::friends, true);
      return s.body;
    }
    if (s.period == period) stale = s.body;
  }
  if (level >= 0) ops::countListCache(ops::ListKind::friends, false);
  // Only the thread holding the claim passes true. One told to `build` just reads and replies,
  // registering no watches, as its result is not kept.
  auto body = build(use == SlotUse::rebuild);
  if (!body)
    listReadFailed();
  else
    listTrouble_.store(false, std::memory_order_relaxed);
  if (use == SlotUse::rebuild) {
    std::lock_guard lock(friendMu_);
    storeFriendBody(account, level, kind, epoch, generation, period, now, body);
  }
  // While the database fails, the list it last gave is better than none.
  return body ? body : stale;
}

std::shared_ptr<const std::string> ListCache::friendRanking(std::int64_t account, int level,
                                                            store::PeriodKind kind,
                                                            std::int64_t period) {
  return friendCached(account, level, int(kind), period,
                      friendRankingBuild(account, level, kind, period));
}

ListCache::BuildList ListCache::friendRankingBuild(std::int64_t account, int level,
                                                   store::PeriodKind kind, std::int64_t period) {
  return
      [this, account, level, kind, period](bool rebuilding) -> std::shared_ptr<const std::string> {
        if (rebuilding) {
          // Watch the members before reading their rows, so that a play committed after the read
          // finds the watch and moves the generation on.
          std::vector<std::int64_t> members;
          if (store_.friendIds(account, members) != store::Err::none) return nullptr;
          // The player's own plays show in this ranking too, so the player is watched along with
          // the friends.
          members.push_back(account);
          std::lock_guard lock(friendMu_);
          auto o = friendOwners_.find(account);
          for (std::int64_t m : members) {
            // The watch is kept both ways: friendWatchers_ leads playAdded from a member to the
            // owners, and `watching` leads eviction back from an owner to its members. Rebuilds of
            // other levels and periods come through here again, hence the checks for duplicates.
            auto& owners = friendWatchers_[m];
            if (std::find(owners.begin(), owners.end(), account) == owners.end())
              owners.push_back(account);
            if (o != friendOwners_.end() &&
                std::find(o->second.watching.begin(), o->second.watching.end(), m) ==
                    o->second.watching.end())
              o->second.watching.push_back(m);
          }
        }
        std::vector<store::RankEntry> entries;
        if (store_.friendRanking(account, config_.game, level, kind, period, config_.rankingRows,
                                 entries) != store::Err::none)
          return nullptr;
        return renderList(entries);
      };
}

std::shared_ptr<const std::string> ListCache::friendLinks(std::int64_t account) {
  return friendCached(account, -1, 0, 0, friendLinksBuild(account));
}

ListCache::BuildList ListCache::friendLinksBuild(std::int64_t account) {
  // The flag is ignored because plays do not alter a friend list; friendsChanged finds the owner
  // by id, so no watches are needed.
  return [this, account](bool) -> std::shared_ptr<const std::string> {
    std::vector<store::FriendLink> links;
    if (store_.friendLinks(account, links) != store::Err::none) return nullptr;
    Reply r;
    r.ok = true;
    r.rowName = rules::kFriendList.rowName;
    for (auto& l : links)
      r.rows.push_back({{rules::field::kName, std::move(l.name)},
                        {rules::field::kUserId, std::move(l.userId)},
                        {rules::field::kStatus, std::to_string(l.status)}});
    return std::make_shared<const std::string>(replies_.render(r));
  };
}

}  // namespace maze::service
