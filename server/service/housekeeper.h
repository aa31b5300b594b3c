// Deletes expired transfers and quota counts now and then, on a thread of its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "service/clock.h"
#include "service/config.h"
#include "store/store.h"

namespace maze::service {

class Housekeeper {
 public:
  // Starts the thread when Config::purgeEveryMs is positive.
  Housekeeper(store::Store& store, const Clock& clock, const Config& config);
  ~Housekeeper() { stop(); }
  Housekeeper(const Housekeeper&) = delete;
  Housekeeper& operator=(const Housekeeper&) = delete;

  // Batch after batch of at most Config::purgeBatch rows.
  void purgeNow();
  void stop();

 private:
  void loop();

  store::Store& store_;
  const Clock& clock_;
  const Config& config_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace maze::service
