// The play writer shared by the stores: a thread of its own takes every play queued while it
// was busy and hands them to the store as one batch, so a batch grows with the load instead of
// with the number of I/O threads. Each play's `done` runs after the batch that holds it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "store/store.h"

namespace maze::store {

class PlayQueue {
 public:
  struct Pending {
    NewPlay play;
    Store::PlayDone done;
  };
  // Writes `batch` and sets results[i] for each of its plays.
  using Commit = std::function<void(std::vector<Pending>& batch, std::vector<Err>& results)>;

  PlayQueue() = default;
  PlayQueue(const PlayQueue&) = delete;
  PlayQueue& operator=(const PlayQueue&) = delete;
  ~PlayQueue() { stop(); }

  void start(Commit commit);
  // Queues the play for the writer and takes both arguments; false, leaving them alone, when
  // there is no writer (never started, or stopping): the caller then writes it itself.
  bool offer(NewPlay& play, Store::PlayDone& done);
  // Writes what is still queued, then stops the thread. Safe to call more than once.
  void stop();

 private:
  void run();

  Commit commit_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::vector<Pending> queued_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace maze::store
