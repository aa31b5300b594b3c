// Quotas counted in memory and shared with the other processes on the database in batches.
//
// A hit is judged in memory alone, so a refused request writes nothing and costs a lookup;
// the hits allowed are written, and the other processes' counts learnt, by `flush`, which runs
// off the request path (a thread of the service's own, or any writer that calls it).
//
// With P processes on one database (those that wrote hits in the last minute), a process
// allows a key at most its share of the room it last saw: ⌈L/P⌉ before it has synced the key,
// then ⌈(L − C)/P⌉ between two syncs, C being the key's count across processes at the sync.
// So P processes allow the limit L about once: the count of a window stays within
// L + (P − 1)·⌈L/P⌉ when every process spends its share of a room that another's unflushed
// hits already took (both shares drawn within one flush interval), and within L + P − 1 once
// the key's hits come slower than one flush interval apart. One process counts exactly L.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "service/clock.h"
#include "service/replies.h"
#include "store/store.h"

namespace maze::service {

class QuotaBook {
 public:
  // `process` names this process in the database's list of processes.
  QuotaBook(store::Store& store, std::string process);

  // Counts a hit of `key` at `nowMs` and answers true, or answers false and counts nothing,
  // when it would pass `limit` hits in any `windowMs`. A limit of 0 or less allows everything.
  // A key's hits are written from its `writeFrom`-th in a window on (1: all of them), so that
  // a key that stays far below its limit, such as a player's plays, costs no write.
  bool hit(std::string_view key, int limit, std::int64_t windowMs, std::int64_t nowMs,
           int writeFrom = 1);

  // Writes the hits allowed since the last flush and reads back the counts of the keys that
  // were hit or refused meanwhile, in one transaction; reads only when nothing was allowed.
  // On a failure the hits stay to be written next time. `announce` writes this process into
  // the list of processes even when there is nothing else to write (at start).
  store::Err flush(std::int64_t nowMs, bool announce = false);

  // Processes counted at the last flush (1 before any).
  int processes() const { return processes_.load(std::memory_order_relaxed); }

  // How long a process counts as running after it last wrote hits.
  static constexpr std::int64_t kProcessAliveMs = 60 * 1000;

 private:
  struct Entry {
    int limit = 0;
    std::int64_t windowMs = 0;
    int writeFrom = 1;
    std::vector<std::int64_t> local;    // this process's hits in the window, ascending
    std::vector<std::int64_t> pending;  // of those, the ones not yet written
    bool writing = false;               // the key's hits are being written
    std::int64_t remote = 0;            // the others' hits in the window at the last sync
    bool synced = false;
    std::int64_t syncedMs = 0;
    int share = 0;  // hits this process may allow between two syncs, when synced
    int sinceSync = 0;
    bool wanted = false;  // hit or refused since the last flush: sync it
  };
  struct Shard {
    std::mutex mu;
    std::unordered_map<std::string, Entry> entries;
  };
  Shard& shardOf(std::string_view key);
  static void trim(Entry& e, std::int64_t nowMs);
  static int shareOf(std::int64_t room, int processes);

  store::Store& store_;
  const std::string process_;
  std::mutex flushMu_;  // one flush at a time
  std::atomic<int> processes_{1};
  // When the processes were last counted (under flushMu_), and how often an idle flush counts
  // them again.
  std::int64_t processesReadMs_ = 0;
  static constexpr std::int64_t kProcessesReadMs = 1000;
  std::array<Shard, 16> shards_;
};

// Runs `work` every `everyMs` on a thread of its own until stopped (or destroyed), and once more
// when stopped. For QuotaBook::flush, which must never run on a request's path.
class PeriodicFlush {
 public:
  PeriodicFlush() = default;
  ~PeriodicFlush() { stop(); }
  PeriodicFlush(const PeriodicFlush&) = delete;
  PeriodicFlush& operator=(const PeriodicFlush&) = delete;

  void start(std::int64_t everyMs, std::function<void()> work);
  void stop();

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::function<void()> work_;
  std::thread thread_;
};

// The service's quotas: a QuotaBook of its own process, judged on the clock, its refusals
// written ahead, and its periodic flush.
class Quotas {
 public:
  Quotas(store::Store& store, const Clock& clock, const Replies& replies);

  // Counts a hit of the quota named `quota` for `subject` (an account, an address, a bucket)
  // in memory; false with `reply` set to the refusal `message` when it is refused, which writes
  // nothing. `quota` is a literal: its address names its refusal counter. A limit of 0 or less
  // allows everything.
  bool within(std::string_view quota, std::string_view subject, std::int64_t windowMs, int limit,
              const char* message, Reply& reply, int writeFrom = 1);
  int processes() const { return book_.processes(); }

  store::Err flush(bool announce = false);
  // Announces this process, then flushes every `everyMs` on a thread of its own.
  void startFlush(std::int64_t everyMs);
  // Stops that thread and flushes once more.
  void stop();

 private:
  const Clock& clock_;
  const Replies& replies_;
  QuotaBook book_;
  PeriodicFlush flush_;
};

// The part of a client address that its quotas count: the address itself, or for IPv6 its /64.
std::string quotaAddress(std::string_view address);

}  // namespace maze::service
