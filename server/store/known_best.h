// What a store's play writer knows of the best rows each (game, account, level) holds, per
// period kind, so that a play that cannot beat them skips their upserts. Best rows only ever
// improve, so what is known is never better than what the database holds, whoever else writes
// to it: a skip is always right. Bounded: past its bound the entries used least recently go
// (their players' next plays write in full and learn them again). Not thread-safe: the writer
// owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/store.h"

namespace maze::store {

class KnownBest {
 public:
  struct Row {
    std::int64_t period = -1;  // the period whose row this is; -1: none known
    std::int64_t score = 0, response = 0;
  };
  struct Rows {
    Row kinds[3];
  };

  explicit KnownBest(std::size_t maxEntries) : max_(maxEntries < 1 ? 1 : maxEntries) {}

  // Key of a play's (game, account, level); false for one outside what the key packs (it is
  // then never known and always written in full).
  bool key(const NewPlay& p, std::uint64_t& out) {
    if (p.level < 0 || p.level > 3 || p.account < 0 || p.account >= std::int64_t(1) << 56)
      return false;
    std::size_t game = 0;
    while (game < games_.size() && games_[game] != p.game) ++game;
    if (game == games_.size()) {
      if (game == 16) return false;
      games_.push_back(p.game);
    }
    out = std::uint64_t(p.account) << 6 | game << 2 | std::uint64_t(p.level);
    return true;
  }

  // The rows known for `key` (none known: periods -1), marking it used.
  Rows find(std::uint64_t key) {
    auto it = map_.find(key);
    if (it == map_.end()) return {};
    lru_.splice(lru_.begin(), lru_, it->second.lru);
    return it->second.rows;
  }

  // Whether a play of `period` with this score and time can change the row known for `kind`.
  static bool mayWin(const Rows& known, int kind, std::int64_t period, std::int64_t score,
                     std::int64_t response) {
    const Row& k = known.kinds[kind];
    return k.period != period || score > k.score || (score == k.score && response < k.response);
  }

  // Learns that the database holds at least `row` for `kind`. A later period replaces an
  // earlier one (plays of earlier periods, a bulk load in any order, leave the latest known);
  // within one period the better row stays.
  void learn(std::uint64_t key, int kind, const Row& row) {
    auto [it, added] = map_.try_emplace(key);
    if (added) {
      lru_.push_front(key);
      it->second.lru = lru_.begin();
      if (inTransaction_) added_.push_back(key);
    } else {
      lru_.splice(lru_.begin(), lru_, it->second.lru);
      if (inTransaction_) undo_.emplace_back(key, it->second.rows);
    }
    Row& known = it->second.rows.kinds[kind];
    if (row.period > known.period ||
        (row.period == known.period &&
         !(known.score > row.score || (known.score == row.score && known.response < row.response))))
      known = row;
    while (map_.size() > max_) {
      map_.erase(lru_.back());
      lru_.pop_back();
    }
  }

  // What is learnt between begin() and rollback() is forgotten again; commit() keeps it. An
  // entry evicted meanwhile comes back as it was, which is still true of the database; one
  // that came in meanwhile goes (forgetting is always safe).
  void begin() {
    undo_.clear();
    added_.clear();
    inTransaction_ = true;
  }
  void commit() {
    undo_.clear();
    added_.clear();
    inTransaction_ = false;
  }
  void rollback() {
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
      erase(it->first);
      restore(it->first, it->second);
    }
    for (std::uint64_t key : added_) erase(key);
    commit();
  }

  std::size_t size() const { return map_.size(); }

 private:
  struct Entry {
    Rows rows;
    std::list<std::uint64_t>::iterator lru;
  };
  void erase(std::uint64_t key) {
    auto it = map_.find(key);
    if (it == map_.end()) return;
    lru_.erase(it->second.lru);
    map_.erase(it);
  }
  void restore(std::uint64_t key, const Rows& rows) {
    lru_.push_front(key);
    map_.emplace(key, Entry{rows, lru_.begin()});
    while (map_.size() > max_) {
      map_.erase(lru_.back());
      lru_.pop_back();
    }
  }

  std::size_t max_;
  std::vector<std::string> games_;
  std::unordered_map<std::uint64_t, Entry> map_;
  std::list<std::uint64_t> lru_;  // most recently used first
  std::vector<std::pair<std::uint64_t, Rows>> undo_;
  std::vector<std::uint64_t> added_;
  bool inTransaction_ = false;
};

}  // namespace maze::store
