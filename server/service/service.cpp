#include "service/service.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ops/metrics.h"
#include "service/crypto.h"
#include "service/messages.h"
#include "service/text.h"

namespace maze::service {
namespace {

// A name of this process among those sharing the quotas: random, so that restarts and other
// hosts never share one.
std::string processName() {
  unsigned char r[8];
  if (!randomBytes(r, sizeof r)) return "process " + std::to_string(::getpid());
  return toHex(r, sizeof r);
}

}  // namespace

std::string_view Form::get(std::string_view name) const {
  for (const auto& [k, v] : fields)
    if (k == name) return v;
  return {};
}

Reply Reply::failure(std::string message) {
  Reply r;
  r.ok = false;
  r.errorMsg = std::move(message);
  return r;
}

Service::Service(store::Store& store, const Clock& clock, const Zone& zone, Config config,
                 NewsRenderer renderNews, ReplyRenderer renderReply)
    : store_(store),
      clock_(clock),
      zone_(zone),
      config_(std::move(config)),
      renderNews_(std::move(renderNews)),
      renderReply_(std::move(renderReply)),
      quotas_(store, processName()),
      kdfPool_(config_.kdfThreads, config_.kdfQueue),
      readPool_(config_.dbReaders, config_.dbQueue),
      writePool_(config_.dbWriters, config_.dbQueue) {
  if (renderReply_) {
    Reply ok;
    ok.ok = true;
    okBody_ = std::make_shared<const std::string>(renderReply_(ok));
  }
  timer_ = std::thread([this] { timerLoop(); });
  if (config_.purgeEveryMs > 0) housekeeper_ = std::thread([this] { housekeep(); });
}

Service::~Service() {
  stopWork();
}

void Service::onDb(WorkPool& pool, std::function<Reply()> op, ReplyDone done) {
  onDbAsync(
      pool, [op = std::move(op)](ReplyDone answer) { answer(op()); }, std::move(done));
}

void Service::readWithin(std::function<Reply()> read, Reply inHand, ReplyDone done) {
  struct Held {
    std::atomic<bool> answered{false};
    ReplyDone done;
    Reply inHand;
    void answer(Reply r) {
      if (answered.exchange(true)) return;
      done(r.ok ? std::move(r) : std::move(inHand));
    }
  };
  auto held = std::make_shared<Held>();
  held->done = std::move(done);
  held->inHand = std::move(inHand);
  at(std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldMs),
     [held] { held->answer(Reply()); });
  onDb(readPool_, std::move(read), [held](Reply r) { held->answer(std::move(r)); });
}

void Service::answerFromMemory(std::shared_ptr<const std::string> body,
                               std::shared_ptr<const std::string> held, std::function<Reply()> read,
                               ReplyDone done) {
  Reply r;
  r.ok = true;
  if (body) {
    r.body = std::move(body);
    return done(std::move(r));
  }
  if (!held) return onDb(readPool_, std::move(read), std::move(done));
  r.body = std::move(held);
  readWithin(std::move(read), std::move(r), std::move(done));
}

void Service::at(std::chrono::steady_clock::time_point when, std::function<void()> expire) {
  {
    std::lock_guard lock(timerMu_);
    if (!timerStopping_) {
      timers_.emplace(when, std::move(expire));
      timerWake_.notify_one();
      return;
    }
  }
  expire();
}

void Service::timerLoop() {
  std::unique_lock lock(timerMu_);
  for (;;) {
    if (timerStopping_ && timers_.empty()) return;
    if (timers_.empty()) {
      timerWake_.wait(lock);
      continue;
    }
    auto first = timers_.begin();
    if (!timerStopping_ && first->first > std::chrono::steady_clock::now()) {
      timerWake_.wait_until(lock, first->first);
      continue;
    }
    auto expire = std::move(first->second);
    timers_.erase(first);
    lock.unlock();
    expire();
    lock.lock();
  }
}

void Service::onDbAsync(WorkPool& pool, std::function<void(ReplyDone)> op, ReplyDone done) {
  const auto queued = std::chrono::steady_clock::now();
  const auto maxWait = std::chrono::milliseconds(config_.dbWaitMs);
  // Shared, as the job that is not taken must still answer.
  auto shared = std::make_shared<ReplyDone>(std::move(done));
  auto job = [op = std::move(op), shared, queued, maxWait] {
    if (std::chrono::steady_clock::now() - queued > maxWait) {
      ops::countQuotaRefusal("db_busy");
      return (*shared)(Reply::failure(msg::kBusy));
    }
    op(std::move(*shared));
  };
  if (!pool.trySubmit(std::move(job))) {
    ops::countQuotaRefusal("db_busy");
    (*shared)(Reply::failure(msg::kBusy));
  }
}

bool Service::withinQuota(std::string_view quota, std::string_view subject, std::int64_t windowMs,
                          int limit, const char* message, Reply& reply, int writeFrom) {
  if (limit <= 0) return true;
  std::string key(quota);
  if (!subject.empty()) key.append(" ").append(subject);
  if (quotas_.hit(key, limit, windowMs, clock_.nowMs(), writeFrom)) return true;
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
  reply = refusal(message);
  return false;
}

Reply Service::refusal(const char* message) const {
  if (!renderReply_) return Reply::failure(message);
  // A refusal repeats one of a few texts: each thread renders each once for this service and
  // then sends those bytes, as the bare "true" of a play. Keyed by the service's serial, as a
  // later service may take a freed one's address.
  struct Rendered {
    std::uint64_t service;
    const char* message;
    std::shared_ptr<const std::string> body;
  };
  thread_local std::vector<Rendered> rendered;
  Reply reply = Reply::failure(message);  // the text too, for callers in this process
  for (const Rendered& r : rendered)
    if (r.service == serial_ && r.message == message) {
      reply.body = r.body;
      return reply;
    }
  if (rendered.size() >= 64) rendered.clear();
  reply.body = std::make_shared<const std::string>(renderReply_(reply));
  rendered.push_back({serial_, message, reply.body});
  return reply;
}

store::Err Service::flushQuotas(bool announce) {
  return quotas_.flush(clock_.nowMs(), announce);
}

void Service::startQuotaFlush() {
  flushQuotas(true);  // counted among the processes from the start
  quotaFlush_.start(std::max<std::int64_t>(1, config_.quotaFlushMs), [this] { flushQuotas(); });
}

void Service::purgeNow() {
  // Short transactions with a pause between them, so that the writes of requests and plays go
  // in between however many rows have expired.
  const std::int64_t now = clock_.nowMs();
  const int batch = std::max(config_.purgeBatch, 1);
  for (;;) {
    std::int64_t deleted = 0;
    if (store_.purgeExpired(now, batch, deleted) != store::Err::none || deleted < batch) return;
    std::unique_lock lock(housekeepMu_);
    if (housekeepWake_.wait_for(lock, std::chrono::milliseconds(2),
                                [&] { return housekeepStopping_; }))
      return;
  }
}

void Service::housekeep() {
  std::unique_lock lock(housekeepMu_);
  while (!housekeepWake_.wait_for(lock, std::chrono::milliseconds(config_.purgeEveryMs),
                                  [&] { return housekeepStopping_; })) {
    lock.unlock();
    purgeNow();
    lock.lock();
  }
}

void Service::stopWork() {
  {
    std::lock_guard lock(housekeepMu_);
    housekeepStopping_ = true;
  }
  housekeepWake_.notify_all();
  if (housekeeper_.joinable()) housekeeper_.join();
  // Writes hand derivations on, so they stop first.
  writePool_.stop();
  readPool_.stop();
  kdfPool_.stop();
  quotaFlush_.stop();
  flushQuotas();
  // What still waits answers now.
  {
    std::lock_guard lock(timerMu_);
    timerStopping_ = true;
  }
  timerWake_.notify_all();
  if (timer_.joinable()) timer_.join();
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

namespace {

// A secret ID is 32 lowercase hex digits; anything else cannot match and is not looked up.
bool wellFormedSecret(std::string_view secretId) {
  bool wellFormed = secretId.size() == 32;
  for (char c : secretId)
    wellFormed = wellFormed && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  return wellFormed;
}

// A lookup's answer: found, or the refusal `notFound`, or a fault of the store.
bool found(store::Err e, const char* notFound, Reply& reply) {
  switch (e) {
    case store::Err::none:
      return true;
    case store::Err::notFound:
      reply = Reply::failure(notFound);
      return false;
    case store::Err::busy:
      reply = Reply::failure(msg::kBusy);
      return false;
    default:
      reply = Reply::failure(msg::kServer);
      return false;
  }
}

}  // namespace

bool Service::authenticateShape(std::string_view secretId, Reply& reply) {
  if (wellFormedSecret(secretId)) return true;
  reply = Reply::failure(msg::kBadSecret);
  return false;
}

bool Service::knownSecret(std::string_view secretId, store::Account& account) {
  if (!wellFormedSecret(secretId)) return false;
  const store::Hash hash = sha256(secretId);
  std::uint64_t key;
  std::memcpy(&key, hash.data(), sizeof key);
  KnownSecrets& shard = knownSecrets_[key % std::size(knownSecrets_)];
  std::lock_guard lock(shard.mu);
  auto it = shard.byHash.find(key);
  if (it == shard.byHash.end() || it->second.hash != hash) return false;
  shard.lru.splice(shard.lru.begin(), shard.lru, it->second.lru);
  account = it->second.account;
  return true;
}

bool Service::authenticateIds(std::string_view secretId, store::Account& account, Reply& reply) {
  if (!wellFormedSecret(secretId)) {
    reply = Reply::failure(msg::kBadSecret);
    return false;
  }
  if (knownSecret(secretId, account)) return true;
  const store::Hash hash = sha256(secretId);
  std::uint64_t key;
  std::memcpy(&key, hash.data(), sizeof key);
  KnownSecrets& shard = knownSecrets_[key % std::size(knownSecrets_)];
  // Only secrets that name an account are kept, so made-up ones cannot fill the memory.
  if (!found(store_.accountBySecret(hash, account), msg::kBadSecret, reply)) return false;
  account.name.clear();
  // About 150 bytes a secret: 16 shards of 32,768 hold half a million players in 80 MB.
  constexpr std::size_t kMaxPerShard = 32768;
  std::lock_guard lock(shard.mu);
  auto [it, added] = shard.byHash.try_emplace(key);
  if (!added) return true;  // another thread was first, or a different hash holds the key
  shard.lru.push_front(key);
  it->second = {hash, account, shard.lru.begin()};
  if (shard.byHash.size() > kMaxPerShard) {
    shard.byHash.erase(shard.lru.back());
    shard.lru.pop_back();
  }
  return true;
}

bool Service::authenticate(std::string_view secretId, store::Account& account, Reply& reply) {
  if (!wellFormedSecret(secretId)) {
    reply = Reply::failure(msg::kBadSecret);
    return false;
  }
  return found(store_.accountBySecret(sha256(secretId), account), msg::kBadSecret, reply);
}

bool Service::otherPlayer(std::string_view userId, const store::Account& self,
                          store::Account& other, Reply& reply) {
  if (userId.empty() || userId.size() > 32) {
    reply = Reply::failure(msg::kNoPlayer);
    return false;
  }
  if (!found(store_.accountByUserId(userId, other), msg::kNoPlayer, reply)) return false;
  if (other.id == self.id) {
    reply = Reply::failure(msg::kSelf);
    return false;
  }
  return true;
}

std::int64_t Service::periodKey(store::PeriodKind kind, std::int64_t unixMs) const {
  if (kind == store::PeriodKind::past) return 0;
  std::int64_t secs = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  CivilTime c = zone_.local(secs);
  std::int64_t day = daysFromCivil(c.year, c.month, c.day);
  if (kind == store::PeriodKind::daily) return day;
  return day - weekdayFromMonday(day);
}

std::string Service::localMinute(std::int64_t unixMs) const {
  std::int64_t secs = unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000;
  CivilTime c = zone_.local(secs);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour,
                c.minute);
  return buf;
}

}  // namespace maze::service
