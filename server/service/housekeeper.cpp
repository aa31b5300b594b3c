#include "service/housekeeper.h"

#include <algorithm>
#include <chrono>

namespace maze::service {

Housekeeper::Housekeeper(store::Store& store, const Clock& clock, const Config& config)
    : store_(store), clock_(clock), config_(config) {
  if (config_.purgeEveryMs > 0) thread_ = std::thread([this] { loop(); });
}

void Housekeeper::purgeNow() {
  // Short transactions with a pause between them, so that the writes of requests and plays go
  // in between however many rows have expired.
  const std::int64_t now = clock_.nowMs();
  const int batch = std::max(config_.purgeBatch, 1);
  for (;;) {
    std::int64_t deleted = 0;
    if (store_.purgeExpired(now, batch, deleted) != store::Err::none || deleted < batch) return;
    std::unique_lock lock(mu_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(2), [&] { return stopping_; })) return;
  }
}

void Housekeeper::loop() {
  std::unique_lock lock(mu_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(config_.purgeEveryMs),
                         [&] { return stopping_; })) {
    lock.unlock();
    purgeNow();
    lock.lock();
  }
}

void Housekeeper::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace maze::service
