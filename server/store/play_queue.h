// The writer thread shared by the stores: it takes every play queued while it was busy and
// hands them to the store as one batch (one transaction), so a batch grows with the load
// instead of with the number of callers. Each play's `done` runs after the batch that holds it,
// on a second thread, so that the writer begins the next batch while the last one is answered.
// The queue is bounded: past its size, and for plays that waited past their time, callers hear
// `Err::busy` at once instead of waiting. Other components hand it jobs of their own (see
// Store::runOnWriter), run on the same thread between batches.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "store/store.h"

namespace maze::store {

struct WriterLimits {
  std::size_t maxQueued = 65536;  // plays waiting; past this a play is refused as busy
  std::size_t maxJobs = 1024;     // jobs waiting
  std::size_t maxBatch = 2048;    // plays in one transaction
  // A play that waited this long before its batch began is answered busy, unwritten: its
  // client has likely given up, and writing it would only hold the next ones back.
  std::chrono::milliseconds maxWait{10000};
  // How much nicer than the other threads the writer and its answering thread run, when the
  // process may raise them (CAP_SYS_NICE or RLIMIT_NICE; otherwise they stay as they are): a
  // flood of cheap requests that keeps every I/O thread busy must not starve the one thread
  // that writes every play. 0 leaves them alone.
  int priorityBoost = 5;
  // Players whose best rows the writer remembers (see KnownBest), some 150 bytes each.
  std::size_t knownBest = std::size_t(1) << 19;
};

class PlayQueue {
 public:
  struct Pending {
    NewPlay play;
    Store::PlayDone done;
    std::chrono::steady_clock::time_point queued;
  };
  // Writes `batch` and sets results[i] for each of its plays.
  using Commit = std::function<void(std::vector<Pending>& batch, std::vector<Err>& results)>;

  PlayQueue() = default;
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;
  ~PlayQueue() { stop(); }

  void start(Commit commit, WriterLimits limits = {});
  enum class Offer { queued, busy, noWriter };
  // `queued` takes both arguments; otherwise they are left alone: `busy` when the queue is
  // full, `noWriter` when there is no writer (never started, or stopping), and the caller then
  // writes the play itself.
  Offer offer(NewPlay& play, Store::PlayDone& done);
  // Queues `job` for the writer thread; false when the job queue is full or there is no writer.
  bool runOnWriter(std::function<void()>& job);
  // Writes what is still queued, runs the jobs, then stops the thread. Safe to call more than
  // once.
  void stop();
  // Whether the calling thread is this queue's writer.
  bool onWriter() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();
  void answer();

  Commit commit_;
  WriterLimits limits_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<Pending> queued_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
  // Batches committed, waiting for their answers.
  struct Answered {
    std::vector<Pending> batch;
    std::vector<Err> results;
  };
  std::mutex answerMu_;
  std::condition_variable answerWake_;
  std::deque<Answered> answers_;
  std::vector<std::vector<Pending>> spare_;  // emptied batches, for their capacity
  bool answerStopping_ = false;
  std::thread answerer_;
};

}  // namespace maze::store
