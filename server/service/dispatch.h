// Where the service's slow work runs: database reads and writes and password derivations each on
// a bounded pool of their own, never on the calling (I/O) thread, and a timer that bounds how
// long a request waits for a read when a reply is in hand already.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "service/config.h"
#include "service/reply.h"
#include "service/work_pool.h"

namespace maze::service {

class Dispatcher {
 public:
  explicit Dispatcher(const Config& config);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  WorkPool& kdfPool() { return kdfPool_; }
  WorkPool& readPool() { return readPool_; }
  WorkPool& writePool() { return writePool_; }

  // Runs `op` on `pool` and answers its reply; busy at once when the pool is full or when the
  // job waited past `dbWaitMs` to begin.
  void onDb(WorkPool& pool, std::function<Reply()> op, ReplyDone done);
  void onDbAsync(WorkPool& pool, std::function<void(ReplyDone)> op, ReplyDone done);
  // A read for a reply that has one in hand (a list or the news past its lifetime): answered
  // by the read when it ends within kHoldMs, else (or when the read fails or is refused) with
  // the one in hand, so that a database that stops answering holds no request for long.
  static constexpr int kHoldMs = 250;
  void readWithin(std::function<Reply()> read, Reply inHand, ReplyDone done);
  // A cached list reply: `body` when the cache holds it young; else a fresh `read`, or, where the
  // cache holds one past its lifetime (`held`), that one once the read has taken too long.
  void answerFromMemory(std::shared_ptr<const std::string> body,
                        std::shared_ptr<const std::string> held, std::function<Reply()> read,
                        ReplyDone done);
  // Runs `expire` at `when` on the timer thread (at once when stopping).
  void at(std::chrono::steady_clock::time_point when, std::function<void()> expire);

  // Finishes the jobs already accepted (writes first, as they hand derivations on) and refuses
  // new ones.
  void stopPools();
  // Runs what still waits on the timer, now, and ends its thread.
  void stopTimer();

 private:
  void timerLoop();

  const Config& config_;
  std::mutex timerMu_;
  std::condition_variable timerWake_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  bool timerStopping_ = false;
  std::thread timer_;

  WorkPool kdfPool_;
  WorkPool readPool_;
  WorkPool writePool_;
};

}  // namespace maze::service
