#include "platform/scheduler.h"

#include <algorithm>
#include <limits>

namespace platform {

Scheduler::Id Scheduler::every(int periodMs, int repeatCount, std::function<void(int)> tick,
                               std::function<void()> complete) {
  Id id = nextId_++;
  Timer t;
  t.period = periodMs < 0 ? 0 : periodMs;
  t.due = now_ + t.period;
  t.repeat = repeatCount;
  t.tick = std::move(tick);
  t.complete = std::move(complete);
  timers_.emplace(id, std::move(t));
  return id;
}

Scheduler::Id Scheduler::after(int delayMs, std::function<void()> fn) {
  return every(delayMs, 1, {}, std::move(fn));
}

void Scheduler::cancel(Id id) {
  timers_.erase(id);
}
bool Scheduler::active(Id id) const {
  return timers_.count(id) != 0;
}

Scheduler::Id Scheduler::onFrame(std::function<void()> fn, int order, FrameNeed need) {
  Id id = nextId_++;
  frames_.emplace(id, Frame{order, need, std::move(fn)});
  if (need == FrameNeed::Drives) ++driving_;
  return id;
}

void Scheduler::removeFrame(Id id) {
  auto it = frames_.find(id);
  if (it == frames_.end()) return;
  if (it->second.need == FrameNeed::Drives) --driving_;
  frames_.erase(it);
}
bool Scheduler::frameActive(Id id) const {
  return frames_.count(id) != 0;
}

std::optional<std::int64_t> Scheduler::nextDue() const {
  std::optional<std::int64_t> due;
  for (const auto& [id, t] : timers_) {
    if (!due || t.due < *due) due = t.due;
  }
  return due;
}

void Scheduler::advanceTo(std::int64_t nowMs) {
  // A handler that makes the platform deliver events may ask to advance again: the outer walk
  // goes on with the timers in time order.
  if (nowMs < now_ || advancing_) return;
  advancing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{advancing_};
  for (;;) {
    // The earliest due timer; ids break ties so timers started together fire in order.
    Id best = 0;
    std::int64_t bestDue = std::numeric_limits<std::int64_t>::max();
    for (const auto& [id, t] : timers_) {
      if (t.due < bestDue) {
        bestDue = t.due;
        best = id;
      }
    }
    if (best == 0 || bestDue > nowMs) break;
    now_ = bestDue;
    Timer& t = timers_.at(best);
    ++t.count;
    const int count = t.count;
    const bool last = t.repeat > 0 && count >= t.repeat;
    // Copies: a handler may cancel its own timer or start new ones.
    auto tick = t.tick;
    auto complete = t.complete;
    if (last) {
      timers_.erase(best);
    } else {
      t.due += t.period > 0 ? t.period : 1;
    }
    if (tick) tick(count);
    if (last && complete) complete();
  }
  now_ = nowMs;
}

void Scheduler::frame() {
  // Callbacks added during this frame run from the next one; removed ones do not run.
  // A callback may add or remove callbacks: walk a snapshot, reusing its storage across frames.
  std::vector<std::pair<int, Id>> ids;
  ids.swap(frameOrder_);
  ids.clear();
  for (const auto& [id, f] : frames_) ids.emplace_back(f.order, id);
  std::sort(ids.begin(), ids.end());
  for (const auto& [order, id] : ids) {
    auto it = frames_.find(id);
    if (it == frames_.end()) continue;
    auto fn = it->second.fn;
    fn();
  }
  frameOrder_.swap(ids);
}

}  // namespace platform
