#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace platform {

// Timers and per-frame callbacks of the single event thread. The platform drives it: it moves
// time forward with advanceTo() and calls frame() once per displayed frame. Nothing here reads a
// clock, so tests drive it by hand.
class Scheduler {
 public:
  using Id = std::uint64_t;

  // A timer of `repeatCount` ticks, one every `periodMs`; `tick` gets the tick number (1-based),
  // `complete` runs right after the last tick. repeatCount 0 repeats until cancelled.
  Id every(int periodMs, int repeatCount, std::function<void(int)> tick,
           std::function<void()> complete = {});
  // A one-shot timer.
  Id after(int delayMs, std::function<void()> fn);
  void cancel(Id id);
  bool active(Id id) const;

  // Whether a per-frame callback needs frames of its own. A watcher only looks at what other
  // per-frame work moves (the goal check): while nothing else runs, a frame would show it nothing
  // new, so the platform may stop its frame tick.
  enum class FrameNeed { Drives, Watches };

  // Per-frame callbacks run by `order`, then in the order they were added; a checker that must see
  // this frame's movement registers with a higher order.
  Id onFrame(std::function<void()> fn, int order = 0, FrameNeed need = FrameNeed::Drives);
  void removeFrame(Id id);
  bool frameActive(Id id) const;

  // Fires every timer due up to `nowMs`, in time order (equal times in the order of creation).
  // The platform calls it before it hands any event to the core, so that what the event starts
  // is timed from the present and not from the last wake-up. Calls made while timers fire do
  // nothing.
  void advanceTo(std::int64_t nowMs);
  void frame();

  // When the earliest timer is due (it may already be past), or none while no timer is pending:
  // the platform sleeps until then.
  std::optional<std::int64_t> nextDue() const;
  // Some per-frame callback that drives a change is registered: the platform keeps its frame tick
  // running while this holds.
  bool needsFrames() const { return driving_ > 0; }

  std::int64_t now() const { return now_; }
  std::size_t pendingTimers() const { return timers_.size(); }
  std::size_t frameCallbacks() const { return frames_.size(); }

 private:
  struct Timer {
    std::int64_t due = 0;
    int period = 0;
    int repeat = 0;
    int count = 0;
    std::function<void(int)> tick;
    std::function<void()> complete;
  };
  Id nextId_ = 1;
  std::int64_t now_ = 0;
  bool advancing_ = false;
  std::map<Id, Timer> timers_;
  struct Frame {
    int order = 0;
    FrameNeed need = FrameNeed::Drives;
    std::function<void()> fn;
  };
  int driving_ = 0;
  std::map<Id, Frame> frames_;
  std::vector<std::pair<int, Id>> frameOrder_;
};

// Cancels its timer when it goes out of scope; scenes hold their timers this way.
class TimerHandle {
 public:
  TimerHandle() = default;
  TimerHandle(Scheduler& s, Scheduler::Id id) : s_(&s), id_(id) {}
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  TimerHandle(TimerHandle&& o) noexcept : s_(o.s_), id_(o.id_) { o.id_ = 0; }
  TimerHandle& operator=(TimerHandle&& o) noexcept {
    if (this != &o) {
      reset();
      s_ = o.s_;
      id_ = o.id_;
      o.id_ = 0;
    }
    return *this;
  }
  ~TimerHandle() { reset(); }
  void reset() {
    if (s_ && id_) s_->cancel(id_);
    id_ = 0;
  }
  bool active() const { return s_ && id_ && s_->active(id_); }
  Scheduler::Id id() const { return id_; }

 private:
  Scheduler* s_ = nullptr;
  Scheduler::Id id_ = 0;
};

}  // namespace platform
