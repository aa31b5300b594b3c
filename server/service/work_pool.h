// A small pool of threads for slow work (password derivation, database calls) with a bounded
// queue, so that a burst of such requests waits here, or is turned away, instead of holding the
// I/O threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace maze::service {

class WorkPool {
 public:
  // `threads` workers; at most `queue` jobs wait beside the ones running.
  WorkPool(int threads, int queue);
  ~WorkPool();  // runs the jobs already accepted, then joins
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // False, without running `job`, when every worker is busy and the queue is full or the pool
  // is stopping.
  bool trySubmit(std::function<void()> job);
  // Runs the jobs already accepted and refuses new ones; returns once they have finished.
  void stop();
  // Jobs running and waiting.
  std::size_t load();

 private:
  void work();

  std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace maze::service
