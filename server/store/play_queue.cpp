/*
 * Collects plays offered by other threads into batches, has one writer thread commit each batch
 * through a callback, and reports the results from a second thread, so slow completion callbacks
 * do not hold up the next commit. Offers and jobs wait under one mutex, finished batches under
 * another. Stopping refuses new work, lets the writer drain its queues, and only then ends the
 * answering thread.
 */
#include "store/play_queue.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include "ops/metrics.h"

namespace maze::store {
namespace {

// Linux keeps a nice value per thread; a refusal (no privilege) leaves this one as it was.
void raiseThisThread(int boost) {
  if (boost <= 0) return;
  const id_t self = static_cast<id_t>(gettid());
  // A nice value of -1 is legal, so only errno tells it from an error.
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, self);
  if (now == -1 && errno != 0) return;
  // Lower means more urgent: nice 0 with boost 5 becomes -5, while -18 stops at -20.
  setpriority(PRIO_PROCESS, self, std::max(now - boost, -20));
}

}  // namespace

void PlayQueue::start(Commit commit, WriterLimits limits) {
  commit_ = std::move(commit);
  limits_ = limits;
  // With a batch size of zero the writer would loop without ever taking a play.
  if (limits_.maxBatch == 0) limits_.maxBatch = 1;
  answerer_ = std::thread([this] {
    raiseThisThread(limits_.priorityBoost);
    answer();
  });
  thread_ = std::thread([this] {
    raiseThisThread(limits_.priorityBoost);
    run();
  });
}

// Moves from the arguments only when it returns queued; otherwise the caller still owns both.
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
  {
    // Set after the writer has been joined, so no answer can arrive once the answerer sees it.
    std::lock_guard lock(answerMu_);
    answerStopping_ = true;
  }
  answerWake_.notify_one();
  answerer_.join();
}

void PlayQueue::answer() {
  for (;;) {
    Answered a;
    {
      std::unique_lock lock(answerMu_);
      answerWake_.wait(lock, [&] { return !answers_.empty() || answerStopping_; });
      if (answers_.empty()) return;
      a = std::move(answers_.front());
      answers_.pop_front();
    }
    for (std::size_t i = 0; i < a.batch.size(); ++i) a.batch[i].done(a.results[i]);
    a.batch.clear();
    std::lock_guard lock(answerMu_);
    // Emptied vectors go back to the writer, which reuses their capacity.
    if (spare_.size() < 4) spare_.push_back(std::move(a.batch));
  }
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
      // Late plays do not count towards maxBatch: with a limit of 2, three late and two fresh
      // plays all leave together.
      while (!queued_.empty() && batch.size() < limits_.maxBatch) {
        (queued_.front().queued < tooOld ? late : batch).push_back(std::move(queued_.front()));
        queued_.pop_front();
      }
    }
    for (auto& p : late) p.done(Err::busy);
    late.clear();
    if (!batch.empty()) {
      // Any play whose result the commit leaves unset is answered as failed.
      results.assign(batch.size(), Err::failed);
      const auto began = std::chrono::steady_clock::now();
      commit_(batch, results);
      ops::observeWriterBatch(
          batch.size(),
          std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
      {
        std::lock_guard lock(answerMu_);
        answers_.push_back({std::move(batch), std::move(results)});
        batch.clear();
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      answerWake_.notify_one();
    }
    // After the plays taken with them, so that those queued before a job are written first.
    for (auto& job : jobs) job();
    jobs.clear();
  }
}

}  // namespace maze::store
