/*
 * Runs request work on bounded pools and hands the replies back through callbacks. onDb adapts a
 * function that returns a Reply to onDbAsync, which answers busy when the queue is full or the job
 * began too late. readWithin sets such a read against a timer entry, and answerFromMemory chooses
 * between a cached body, a held one and a fresh read. A single thread works through the timer
 * entries in time order; timerMu_ guards the entries and the stopping flag.
 */
#include "service/dispatch.h"

#include <atomic>
#include <utility>

#include "ops/metrics.h"
#include "service/messages.h"

namespace maze::service {

Dispatcher::Dispatcher(const Config& config)
    : config_(config),
      kdfPool_(config.kdfThreads, config.kdfQueue),
      readPool_(config.dbReaders, config.dbQueue),
      writePool_(config.dbWriters, config.dbQueue) {
  // Started in the body, once the mutex, the map and the flag that the loop uses have been built.
  timer_ = std::thread([this] { timerLoop(); });
}

Dispatcher::~Dispatcher() {
  // The pools go first: entries their jobs leave on the timer are then run by stopTimer instead of
  // being lost.
  stopPools();
  stopTimer();
}

void Dispatcher::onDb(WorkPool& pool, std::function<Reply()> op, ReplyDone done) {
  onDbAsync(
      pool, [op = std::move(op)](ReplyDone answer) { answer(op()); }, std::move(done));
}

void Dispatcher::onDbAsync(WorkPool& pool, std::function<void(ReplyDone)> op, ReplyDone done) {
  const auto queued = std::chrono::steady_clock::now();
  const auto maxWait = std::chrono::milliseconds(config_.dbWaitMs);
  // Shared, as the job that is not taken must still answer.
  auto shared = std::make_shared<ReplyDone>(std::move(done));
  auto job = [op = std::move(op), shared, queued, maxWait] {
    // Judged when a pool thread takes the job up, so a stale request costs no database work.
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

void Dispatcher::readWithin(std::function<Reply()> read, Reply inHand, ReplyDone done) {
  struct Held {
    std::atomic<bool> answered{false};
    ReplyDone done;
    Reply inHand;
    void answer(Reply r) {
      // The read and the timer both call this, possibly at once on two threads. The exchange lets
      // the first one through and drops the other, so done runs once.
      if (answered.exchange(true)) return;
      done(r.ok ? std::move(r) : std::move(inHand));
    }
  };
  auto held = std::make_shared<Held>();
  held->done = std::move(done);
  held->inHand = std::move(inHand);
  // Armed before the read is queued, so time spent waiting in the pool counts towards kHoldMs.
  at(std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldMs),
     [held] { held->answer(Reply()); });
  onDb(readPool_, std::move(read), [held](Reply r) { held->answer(std::move(r)); });
}

void Dispatcher::answerFromMemory(std::shared_ptr<const std::string> body,
                                  std::shared_ptr<const std::string> held,
                                  std::function<Reply()> read, ReplyDone done) {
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

void Dispatcher::at(std::chrono::steady_clock::time_point when, std::function<void()> expire) {
  {
    std::lock_guard lock(timerMu_);
    if (!timerStopping_) {
      timers_.emplace(when, std::move(expire));
      timerWake_.notify_one();
      return;
    }
  }
  // Reached only when stopping. It runs on the caller's thread with the lock released, as expire
  // may itself call at().
  expire();
}

void Dispatcher::timerLoop() {
  std::unique_lock lock(timerMu_);
  for (;;) {
    if (timerStopping_ && timers_.empty()) return;
    if (timers_.empty()) {
      timerWake_.wait(lock);
      continue;
    }
    auto first = timers_.begin();
    // After each wait the loop looks again from the top, since an earlier entry may have come in
    // or stopping may have begun. Once stopping, entries run without waiting for their time.
    if (!timerStopping_ && first->first > std::chrono::steady_clock::now()) {
      timerWake_.wait_until(lock, first->first);
      continue;
    }
    auto expire = std::move(first->second);
    timers_.erase(first);
    // The entry is already out of the map and the lock is free while it runs, so the callback can
    // add entries without a deadlock.
    lock.unlock();
    expire();
    lock.lock();
  }
}

void Dispatcher::stopPools() {
  writePool_.stop();
  readPool_.stop();
  kdfPool_.stop();
}

void Dispatcher::stopTimer() {
  {
    std::lock_guard lock(timerMu_);
    // Set under the lock, so the loop cannot miss it between its check and its wait.
    timerStopping_ = true;
  }
  timerWake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

}  // namespace maze::service
