/*
 * Ties timers, frame callbacks and clean-up actions to one showing of a scene. begin() opens a
 * showing with a fresh life_, the other methods register work only while it exists, and end()
 * cancels that work and then runs the drops. A scope can be begun again after it has ended.
 */
#include "app/scene.h"

#include <algorithm>

namespace app {

void SceneScope::begin() {
  end();
  // A new object each time, so tokens of an earlier showing stay expired; its value is never read.
  life_ = std::make_shared<const int>(0);
}

void SceneScope::end() {
  life_.reset();  // guards and tokens of this showing go stale
  for (platform::Scheduler::Id id : timers_) sched_.cancel(id);
  for (platform::Scheduler::Id id : frames_) sched_.removeFrame(id);
  timers_.clear();
  frames_.clear();
  // A drop may register further drops: run until none is left.
  while (!drops_.empty()) {
    // Taken out first, so a drop that reaches drops_ cannot disturb the loop below.
    std::vector<std::function<void()>> drops;
    drops.swap(drops_);
    for (auto& d : drops) d();
  }
}

platform::TimerHandle SceneScope::after(int delayMs, std::function<void()> fn) {
  // One repeat and no tick: fn is the completion, due after delayMs.
  return every(delayMs, 1, {}, std::move(fn));
}

platform::TimerHandle SceneScope::every(int periodMs, int repeatCount,
                                        std::function<void(int)> tick,
                                        std::function<void()> complete) {
  if (!live()) return {};
  // One-shots re-armed every 100 ms would pile up: forget those already done.
  std::erase_if(timers_, [this](platform::Scheduler::Id id) { return !sched_.active(id); });
  const platform::Scheduler::Id id =
      sched_.every(periodMs, repeatCount, std::move(tick), std::move(complete));
  timers_.push_back(id);
  return platform::TimerHandle(sched_, id);
}

platform::Scheduler::Id SceneScope::onFrame(std::function<void()> fn, int order,
                                            platform::Scheduler::FrameNeed need) {
  if (!live()) return 0;
  std::erase_if(frames_, [this](platform::Scheduler::Id id) { return !sched_.frameActive(id); });
  const platform::Scheduler::Id id = sched_.onFrame(std::move(fn), order, need);
  frames_.push_back(id);
  return id;
}

void SceneScope::onEnd(std::function<void()> drop) {
  if (live()) drops_.push_back(std::move(drop));
}

}  // namespace app
