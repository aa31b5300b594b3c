#include "store/play_queue.h"

#include <iterator>
#include <utility>

#include "ops/metrics.h"

namespace maze::store {

void PlayQueue::start(Commit commit, WriterLimits limits) {
  commit_ = std::move(commit);
  limits_ = limits;
  if (limits_.maxBatch == 0) limits_.maxBatch = 1;
  thread_ = std::thread([this] { run(); });
}

PlayQueue::Offer PlayQueue::offer(NewPlay& play, Store::PlayDone& done) {
  std::lock_guard lock(mu_);
  if (!thread_.joinable() || stopping_) return Offer::noWriter;
  if (queued_.size() >= limits_.maxQueued) return Offer::busy;
  queued_.push_back({std::move(play), std::move(done), std::chrono::steady_clock::now()});
  wake_.notify_one();
  return Offer::queued;
}

bool PlayQueue::runOnWriter(std::function<void()>& job) {
  std::lock_guard lock(mu_);
  if (!thread_.joinable() || stopping_ || jobs_.size() >= limits_.maxJobs) return false;
  jobs_.push_back(std::move(job));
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
  std::vector<Pending> batch, late;
  std::vector<Err> results;
  std::deque<std::function<void()>> jobs;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [&] { return !queued_.empty() || !jobs_.empty() || stopping_; });
      if (queued_.empty() && jobs_.empty()) return;  // stopping, and nothing left to do
      jobs.swap(jobs_);
      const auto tooOld = std::chrono::steady_clock::now() - limits_.maxWait;
      while (!queued_.empty() && batch.size() < limits_.maxBatch) {
        (queued_.front().queued < tooOld ? late : batch).push_back(std::move(queued_.front()));
        queued_.pop_front();
      }
    }
    for (auto& job : jobs) job();
    jobs.clear();
    for (auto& p : late) p.done(Err::busy);
    late.clear();
    if (batch.empty()) continue;
    ops::observeWriterBatch(batch.size());
    results.assign(batch.size(), Err::failed);
    commit_(batch, results);
    for (std::size_t i = 0; i < batch.size(); ++i) batch[i].done(results[i]);
    batch.clear();
  }
}

}  // namespace maze::store
