#include "store/play_queue.h"

#include <iterator>
#include <utility>

#include "ops/metrics.h"

namespace maze::store {

void PlayQueue::start(Commit commit) {
  commit_ = std::move(commit);
  thread_ = std::thread([this] { run(); });
}

bool PlayQueue::offer(NewPlay& play, Store::PlayDone& done) {
  std::lock_guard lock(mu_);
  if (!thread_.joinable() || stopping_) return false;
  queued_.push_back({std::move(play), std::move(done)});
  wake_.notify_one();
  return true;
}

void PlayQueue::stop() {
  {
    std::lock_guard lock(mu_);
    if (!thread_.joinable()) return;
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void PlayQueue::run() {
  // Bounds the wait of the first play in a batch behind the ones queued after it.
  constexpr std::size_t kMaxBatch = 512;
  std::vector<Pending> batch;
  std::vector<Err> results;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [&] { return !queued_.empty() || stopping_; });
      if (queued_.empty()) return;  // stopping, and nothing left to write
      if (queued_.size() <= kMaxBatch) {
        batch.swap(queued_);
      } else {
        auto end = queued_.begin() + kMaxBatch;
        batch.assign(std::make_move_iterator(queued_.begin()), std::make_move_iterator(end));
        queued_.erase(queued_.begin(), end);
      }
    }
    ops::observeWriterBatch(batch.size());
    results.assign(batch.size(), Err::failed);
    commit_(batch, results);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(results[i]);
    batch.clear();
  }
}

}  // namespace maze::store
