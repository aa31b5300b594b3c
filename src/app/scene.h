#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/scheduler.h"
#include "ui/control.h"

namespace app {

// What one showing of a scene owns beyond a single call: timers, frame callbacks, dialog handles,
// pending requests. Ending the scope (leaving the scene) cancels and drops all of it, so nothing
// registered here can act on a control that is gone.
class SceneScope {
 public:
  explicit SceneScope(platform::Scheduler& s) : sched_(s) {}
  SceneScope(const SceneScope&) = delete;
  SceneScope& operator=(const SceneScope&) = delete;
  ~SceneScope() { end(); }

  void begin();
  void end();
  bool live() const { return life_ != nullptr; }

  // Timers and frame callbacks of the scene; outside a live scope they are never started.
  [[nodiscard]] platform::TimerHandle after(int delayMs, std::function<void()> fn);
  [[nodiscard]] platform::TimerHandle every(int periodMs, int repeatCount,
                                            std::function<void(int)> tick,
                                            std::function<void()> complete = {});
  platform::Scheduler::Id onFrame(
      std::function<void()> fn, int order = 0,
      platform::Scheduler::FrameNeed need = platform::Scheduler::FrameNeed::Drives);
  // Runs when the scope ends (dialog handles drop their controls here).
  void onEnd(std::function<void()> drop);

  // Whether the showing that made it is still on screen; kept by a pending request.
  class Token {
   public:
    Token() = default;
    bool live() const { return !life_.expired(); }

   private:
    friend class SceneScope;
    explicit Token(std::weak_ptr<const int> l) : life_(std::move(l)) {}
    std::weak_ptr<const int> life_;
  };
  Token token() const { return Token(life_); }

  // A completion that may arrive after the scene was left: `ui` runs only while this showing
  // lasts.
  template <class Ui>
  auto guard(Ui ui) const {
    return [t = token(), ui = std::move(ui)](auto&&... args) {
      if (t.live()) ui(std::forward<decltype(args)>(args)...);
    };
  }
  // `state` (account fields, saved record) always runs; then `ui` while this showing lasts.
  template <class State, class Ui>
  auto guard(State state, Ui ui) const {
    return [t = token(), state = std::move(state), ui = std::move(ui)](const auto&... args) {
      state(args...);
      if (t.live()) ui(args...);
    };
  }

 private:
  platform::Scheduler& sched_;
  std::shared_ptr<const int> life_;
  std::vector<platform::Scheduler::Id> timers_;
  std::vector<platform::Scheduler::Id> frames_;
  std::vector<std::function<void()>> drops_;
};

// One scene behind the contract the scene flow calls: build its controls, set its entry values,
// run its entry operation (`set<Screen>`), and leave.
class Scene {
 public:
  explicit Scene(platform::Scheduler& s) : scope_(s) {}
  virtual ~Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // The scene's layout under `root`, dialogs and overlays placed hidden.
  virtual void build(ui::Control& root) = 0;
  // The scene table's entry values, set before the entry operation.
  virtual void setEntryValues() {}
  // The entry operation.
  virtual void enter() = 0;
  // After the scene's controls left the display (their removal handlers ran) and its scope
  // ended.
  virtual void leave() {}

  SceneScope& scope() { return scope_; }

 private:
  SceneScope scope_;
};

}  // namespace app
