#include "service/quota.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>

#include "ops/metrics.h"
#include "service/crypto.h"

namespace maze::service {

QuotaBook::QuotaBook(store::Store& store, std::string process)
    : store_(store), process_(std::move(process)) {}

QuotaBook::Shard& QuotaBook::shardOf(std::string_view key) {
  return shards_[std::hash<std::string_view>{}(key) % shards_.size()];
}

void QuotaBook::trim(Entry& e, std::int64_t nowMs) {
  const std::int64_t windowStart = nowMs - e.windowMs;
  auto gone = std::upper_bound(e.local.begin(), e.local.end(), windowStart);
  e.local.erase(e.local.begin(), gone);
  auto pendingGone = std::upper_bound(e.pending.begin(), e.pending.end(), windowStart);
  e.pending.erase(e.pending.begin(), pendingGone);
  if (e.local.empty()) e.writing = false;
  // The others' hits seen at a sync have all left the window one window later.
  if (e.synced && nowMs - e.syncedMs >= e.windowMs) e.remote = 0;
  // Nothing left in the window: the key starts afresh, its share no longer reckoned from it.
  if (e.local.empty() && e.remote == 0) {
    e.synced = false;
    e.sinceSync = 0;
  }
}

int QuotaBook::shareOf(std::int64_t room, int processes) {
  if (room <= 0) return 0;
  return int((room + processes - 1) / processes);
}

bool QuotaBook::hit(std::string_view key, int limit, std::int64_t windowMs, std::int64_t nowMs,
                    int writeFrom) {
  if (limit <= 0) return true;
  const int processes = std::max(1, processes_.load(std::memory_order_relaxed));
  Shard& s = shardOf(key);
  std::lock_guard lock(s.mu);
  auto [it, fresh] = s.entries.try_emplace(std::string(key));
  Entry& e = it->second;
  if (fresh) {
    e.limit = limit;
    e.windowMs = windowMs;
    e.writeFrom = std::max(1, writeFrom);
  }
  trim(e, nowMs);
  // A refused key is read back at the next flush, to learn when the others' hits leave it.
  const std::int64_t counted = std::int64_t(e.local.size()) + e.remote;
  if (counted >= e.limit) return (e.wanted = true, false);
  // With other processes on the database, spend only this process's share of the room. A
  // key that is not written (far below its limit) is never synced: its share of ⌈L/P⌉ in each
  // process keeps it within the limit all the same.
  if (processes > 1) {
    if (e.synced ? e.sinceSync >= e.share
                 : std::int64_t(e.local.size()) >= shareOf(e.limit, processes))
      return (e.wanted = true, false);
  }
  const std::int64_t at = e.local.empty() ? nowMs : std::max(nowMs, e.local.back());
  e.local.push_back(at);
  ++e.sinceSync;
  if (e.writing) {
    e.pending.push_back(at);
  } else if (int(e.local.size()) >= e.writeFrom) {
    e.writing = true;
    e.pending = e.local;  // the window's earlier hits too
  }
  e.wanted = e.wanted || e.writing;
  return true;
}

store::Err QuotaBook::flush(std::int64_t nowMs, bool announce) {
  std::lock_guard flushLock(flushMu_);
  struct Taken {
    Shard* shard;
    std::size_t index;  // into `batch`
  };
  std::vector<store::HitSync> batch;
  std::vector<Taken> taken;
  const bool shared = processes_.load(std::memory_order_relaxed) > 1;
  for (Shard& s : shards_) {
    std::lock_guard lock(s.mu);
    for (auto it = s.entries.begin(); it != s.entries.end();) {
      Entry& e = it->second;
      trim(e, nowMs);
      // A share not yet spent was reckoned from counts that the others may have moved since.
      const bool unspent = shared && e.writing && e.synced && e.sinceSync < e.share;
      if (!e.wanted && e.pending.empty() && !unspent) {
        // Nothing here for a window: forget the key.
        if (e.local.empty() && e.remote == 0) {
          it = s.entries.erase(it);
          continue;
        }
        ++it;
        continue;
      }
      e.wanted = false;
      store::HitSync h;
      h.key = it->first;
      h.windowMs = e.windowMs;
      h.hits = std::move(e.pending);
      e.pending.clear();
      taken.push_back({&s, batch.size()});
      batch.push_back(std::move(h));
      ++it;
    }
  }
  // With nothing to write or read, the processes are counted again now and then (a read), so
  // that an idle process learns of others that started meanwhile.
  if (batch.empty() && !announce && nowMs - processesReadMs_ < kProcessesReadMs &&
      nowMs >= processesReadMs_)
    return store::Err::none;
  int processes = 1;
  store::Err err = store_.syncHits(batch, process_, nowMs, kProcessAliveMs, announce, processes);
  for (const Taken& t : taken) {
    store::HitSync& h = batch[t.index];
    std::lock_guard lock(t.shard->mu);
    auto it = t.shard->entries.find(h.key);
    if (it == t.shard->entries.end()) continue;
    Entry& e = it->second;
    if (err != store::Err::none) {
      // Written next time, before the hits allowed since.
      e.pending.insert(e.pending.begin(), h.hits.begin(), h.hits.end());
      e.wanted = true;
      continue;
    }
    trim(e, nowMs);
    // The database holds this process's hits of the window except those still pending (all of
    // them while the key is not written).
    const std::int64_t unwritten =
        e.writing ? std::int64_t(e.pending.size()) : std::int64_t(e.local.size());
    const std::int64_t writtenHere = std::int64_t(e.local.size()) - unwritten;
    e.remote = std::max<std::int64_t>(0, h.count - writtenHere);
    e.synced = true;
    e.syncedMs = nowMs;
    e.sinceSync = 0;
    e.share = shareOf(e.limit - (h.count + unwritten), std::max(1, processes));
  }
  if (err == store::Err::none) {
    processes_.store(std::max(1, processes), std::memory_order_relaxed);
    processesReadMs_ = nowMs;
  }
  return err;
}

void PeriodicFlush::start(std::int64_t everyMs, std::function<void()> work) {
  stop();
  std::lock_guard lock(mu_);
  stopping_ = false;
  work_ = std::move(work);
  thread_ = std::thread([this, everyMs] {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      wake_.wait_for(lock, std::chrono::milliseconds(everyMs), [this] { return stopping_; });
      lock.unlock();
      work_();
      lock.lock();
    }
  });
}

void PeriodicFlush::stop() {
  {
    std::lock_guard lock(mu_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

namespace {

// A name of this process among those sharing the quotas: random, so that restarts and other
// hosts never share one.
std::string processName() {
  unsigned char r[8];
  if (!randomBytes(r, sizeof r)) return "process " + std::to_string(::getpid());
  return toHex(r, sizeof r);
}

}  // namespace

Quotas::Quotas(store::Store& store, const Clock& clock, const Replies& replies)
    : clock_(clock), replies_(replies), book_(store, processName()) {}

bool Quotas::within(std::string_view quota, std::string_view subject, std::int64_t windowMs,
                    int limit, const char* message, Reply& reply, int writeFrom) {
  if (limit <= 0) return true;
  std::string key(quota);
  if (!subject.empty()) key.append(" ").append(subject);
  if (book_.hit(key, limit, windowMs, clock_.nowMs(), writeFrom)) return true;
  // Each thread keeps the counters it has used, so that a flood of refusals does not meet on
  // the metrics registry's lock. Quota names are literals: their address names them.
  thread_local std::vector<std::pair<const char*, ops::Counter*>> counters;
  ops::Counter* counter = nullptr;
  for (auto& [name, c] : counters)
    if (name == quota.data()) counter = c;
  if (!counter) {
    counter = &ops::quotaRefusals(quota);
    counters.emplace_back(quota.data(), counter);
  }
  counter->add();
  reply = replies_.refusal(message);
  reply.overQuota = true;
  return false;
}

store::Err Quotas::flush(bool announce) {
  return book_.flush(clock_.nowMs(), announce);
}

void Quotas::startFlush(std::int64_t everyMs) {
  flush(true);  // counted among the processes from the start
  flush_.start(std::max<std::int64_t>(1, everyMs), [this] { flush(); });
}

void Quotas::stop() {
  flush_.stop();
  flush();
}

std::string quotaAddress(std::string_view address) {
  // An IPv6 host usually has a whole /64 to choose from: count the prefix, not the address.
  // IPv4 addresses mapped into IPv6 count as themselves.
  unsigned char a[16];
  std::string text(address);
  if (inet_pton(AF_INET6, text.c_str(), a) != 1) return text;
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a, kMapped, sizeof kMapped) == 0) {
    char v4[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, a + 12, v4, sizeof v4)) return v4;
  }
  return toHex(a, 8) + "::/64";
}

}  // namespace maze::service
