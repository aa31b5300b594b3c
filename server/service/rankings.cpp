// Score submission and the world, friend and own-record lists.
#include <algorithm>
#include <future>

#include "game/levels.h"
#include "ops/metrics.h"
#include "service/messages.h"
#include "service/service.h"
#include "service/text.h"

namespace maze::service {
namespace {

bool parseLevel(std::string_view s, int& level) {
  std::int64_t v;
  if (!parseDecimal(s, v) || v < 0 || v > 3) return false;
  level = int(v);
  return true;
}

}  // namespace

std::int64_t fastestPlayMs(int level) {
  // From the game's level table: the grid side is mapSize + 1, and any route from the entrance
  // (row 1, column 0) to the exit (row side - 2, last column) crosses at least (side - 1) +
  // (side - 3) cells, each taking framesPerCell frames. The game's frame tick comes every 16 ms;
  // two frames are kept in hand for a late first tick, which the next ones may catch up on, and
  // for millisecond rounding.
  constexpr std::int64_t kFrameMs = 16;
  const game::Level& l = game::kLevels[std::size_t(level)];
  const int side = l.mapSize + 1;
  const std::int64_t frames = std::int64_t(2 * side - 4) * l.framesPerCell;
  return (frames - 2) * kFrameMs;
}

void Service::rankingRegist(const Form& f, ReplyDone done) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return done(std::move(r));
  int level;
  if (!parseLevel(f.get("level"), level)) return done(Reply::failure(msg::kBadLevel));
  // Every finished play scores 100; its time is capped at 59'59"99 and cannot beat the
  // fastest route through the level.
  std::int64_t score, response;
  if (!parseDecimal(f.get("score"), score) || score != 100 ||
      !parseDecimal(f.get("response"), response) || response < fastestPlayMs(level) ||
      response > 3599999)
    return done(Reply::failure(msg::kBadScore));
  if (!playLimiter_.hit(a.id, clock_.nowMs())) {
    ops::countQuotaRefusal("plays");
    return done(Reply::failure(msg::kTooManyPlays));
  }
  store::NewPlay p;
  p.account = a.id;
  p.game = config_.game;
  p.level = level;
  p.score = score;
  p.response = response;
  p.os = cleanOs(f.get("os"));
  p.createdMs = clock_.nowMs();
  p.dayKey = periodKey(store::PeriodKind::daily, p.createdMs);
  p.weekKey = periodKey(store::PeriodKind::weekly, p.createdMs);
  const std::int64_t createdMs = p.createdMs;
  store_.submitPlay(std::move(p), [this, account = a.id, level, userId = std::move(a.userId), score,
                                   response, createdMs, done = std::move(done)](store::Err e) {
    if (e != store::Err::none) return done(Reply::failure(msg::kServer));
    playAdded(account, level, userId, score, response, createdMs);
    Reply ok;
    ok.ok = true;
    done(std::move(ok));
  });
}

Reply Service::rankingRegist(const Form& f) {
  std::promise<Reply> reply;
  auto answered = reply.get_future();
  rankingRegist(f, [&reply](Reply r) { reply.set_value(std::move(r)); });
  return answered.get();
}

namespace {

std::vector<std::vector<Field>> rankRows(std::vector<store::RankEntry>& rows) {
  std::vector<std::vector<Field>> out;
  out.reserve(rows.size());
  int num = 0;
  for (auto& row : rows)
    out.push_back({{"num", std::to_string(++num)},
                   {"user_id", std::move(row.userId)},
                   {"name", std::move(row.name)},
                   {"score", std::to_string(row.score)},
                   {"response", std::to_string(row.response)}});
  return out;
}

}  // namespace

std::shared_ptr<const Service::Rows> Service::worldList(int level, store::PeriodKind kind,
                                                        std::int64_t period) {
  const int k = int(kind);
  const std::int64_t now = clock_.nowMs();
  std::uint64_t generation;
  {
    std::lock_guard lock(worldMu_);
    const WorldList& w = world_[level][k];
    generation = worldGeneration_[level][k];
    if (w.rows && w.generation == generation && w.period == period && now >= w.builtMs &&
        now - w.builtMs < config_.worldListCacheMs) {
      ops::countListCache(ops::ListKind::world, true);
      return w.rows;
    }
  }
  ops::countListCache(ops::ListKind::world, false);
  std::vector<store::RankEntry> entries;
  if (store_.topRanking(config_.game, level, kind, period, config_.rankingRows, entries) !=
      store::Err::none)
    return nullptr;
  WorldList w;
  w.generation = generation;  // a play committed meanwhile has moved the generation on
  w.period = period;
  w.builtMs = now;
  if (!entries.empty()) {
    w.lastScore = entries.back().score;
    w.lastResponse = entries.back().response;
  }
  for (const auto& e : entries) w.userIds.push_back(e.userId);
  auto rows = std::make_shared<const Rows>(rankRows(entries));
  w.rows = rows;
  if (config_.worldListCacheMs > 0) {
    std::lock_guard lock(worldMu_);
    world_[level][k] = std::move(w);
  }
  return rows;
}

void Service::playAdded(std::int64_t account, int level, const std::string& userId,
                        std::int64_t score, std::int64_t response, std::int64_t createdMs) {
  {
    std::lock_guard lock(friendMu_);
    if (auto w = friendWatchers_.find(account); w != friendWatchers_.end())
      for (std::int64_t owner : w->second)
        if (auto o = friendOwners_.find(owner); o != friendOwners_.end()) ++o->second.generation;
  }
  std::lock_guard lock(worldMu_);
  for (int k = 0; k < 3; ++k) {
    const WorldList& w = world_[level][k];
    // Best rows only improve within a period, so a play that does not beat the last row of a
    // full list stays off it; a player already on the list may move.
    bool affects = !w.rows || w.period != periodKey(store::PeriodKind(k), createdMs) ||
                   int(w.userIds.size()) < config_.rankingRows || score > w.lastScore ||
                   (score == w.lastScore && response < w.lastResponse);
    for (std::size_t i = 0; !affects && i < w.userIds.size(); ++i) affects = w.userIds[i] == userId;
    if (affects) ++worldGeneration_[level][k];
  }
}

void Service::namesChanged() {
  {
    std::lock_guard lock(friendMu_);
    dropFriendLists();
  }
  std::lock_guard lock(worldMu_);
  for (auto& level : worldGeneration_)
    for (auto& g : level) ++g;
}

void Service::dropFriendLists() {
  ++friendEpoch_;
  friendOwners_.clear();
  friendWatchers_.clear();
  friendRows_ = 0;
}

void Service::friendsChanged(std::int64_t a, std::int64_t b) {
  std::lock_guard lock(friendMu_);
  for (std::int64_t owner : {a, b})
    if (auto o = friendOwners_.find(owner); o != friendOwners_.end()) ++o->second.generation;
}

std::shared_ptr<const Service::Rows> Service::friendRanking(std::int64_t account, int level,
                                                            store::PeriodKind kind,
                                                            std::int64_t period) {
  // About 100 MB at the longest rows; dropped whole when full, as it refills quickly.
  constexpr std::size_t kMaxRows = 500000, kMaxOwners = 50000;
  const int k = int(kind);
  const std::int64_t now = clock_.nowMs();
  const bool caching = config_.worldListCacheMs > 0;
  std::uint64_t epoch = 0, generation = 0;
  if (caching) {
    std::lock_guard lock(friendMu_);
    const FriendOwner& o = friendOwners_[account];
    const FriendList& l = o.lists[level][k];
    epoch = friendEpoch_;
    generation = o.generation;
    if (l.rows && l.epoch == epoch && l.generation == generation && l.period == period &&
        now >= l.builtMs && now - l.builtMs < config_.worldListCacheMs) {
      ops::countListCache(ops::ListKind::friends, true);
      return l.rows;
    }
  }
  ops::countListCache(ops::ListKind::friends, false);
  if (caching) {
    // Watch the members before reading their rows, so that a play committed after the read
    // finds the watch and moves the generation on.
    std::vector<std::int64_t> members;
    if (store_.friendIds(account, members) != store::Err::none) return nullptr;
    members.push_back(account);
    std::lock_guard lock(friendMu_);
    if (friendEpoch_ == epoch)
      for (std::int64_t m : members) {
        auto& owners = friendWatchers_[m];
        if (std::find(owners.begin(), owners.end(), account) == owners.end())
          owners.push_back(account);
      }
  }
  std::vector<store::RankEntry> entries;
  if (store_.friendRanking(account, config_.game, level, kind, period, config_.rankingRows,
                           entries) != store::Err::none)
    return nullptr;
  auto rows = std::make_shared<const Rows>(rankRows(entries));
  if (caching) {
    std::lock_guard lock(friendMu_);
    if (friendRows_ + rows->size() > kMaxRows || friendOwners_.size() > kMaxOwners)
      dropFriendLists();
    auto o = friendOwners_.find(account);
    if (friendEpoch_ == epoch && o != friendOwners_.end()) {
      FriendList& l = o->second.lists[level][k];
      friendRows_ += rows->size() - (l.rows ? l.rows->size() : 0);
      l = {epoch, generation, period, now, rows};
    }
  }
  return rows;
}

Reply Service::rankingList(const Form& f, RankScope scope, store::PeriodKind kind) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  int level;
  if (!parseLevel(f.get("level"), level)) return Reply::failure(msg::kBadLevel);
  std::int64_t period = periodKey(kind, clock_.nowMs());
  r.rowName = "rank";
  if (scope == RankScope::world) {
    r.sharedRows = worldList(level, kind, period);
    if (!r.sharedRows) return Reply::failure(msg::kServer);
    r.ok = true;
    return r;
  }
  r.sharedRows = friendRanking(a.id, level, kind, period);
  if (!r.sharedRows) return Reply::failure(msg::kServer);
  r.ok = true;
  return r;
}

Reply Service::rankingSelf(const Form& f) {
  store::Account a;
  Reply r;
  if (!authenticate(f.get("secret_id"), a, r)) return r;
  int level;
  if (!parseLevel(f.get("level"), level)) return Reply::failure(msg::kBadLevel);
  std::vector<store::OwnPlay> plays;
  if (store_.ownBest(a.id, config_.game, level, config_.ownRows, plays) != store::Err::none)
    return Reply::failure(msg::kServer);
  r.ok = true;
  r.rowName = "record";
  int num = 0;
  for (const auto& p : plays)
    r.rows.push_back({{"num", std::to_string(++num)},
                      {"created", localMinute(p.createdMs)},
                      {"score", std::to_string(p.score)},
                      {"response", std::to_string(p.response)}});
  return r;
}

}  // namespace maze::service
