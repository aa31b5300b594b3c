#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "ui/control.h"

namespace ui {

// The display: the current scene's tree, an overlay layer and a topmost layer, and the routing
// of touches. Hit-testing walks from the top; a visible cover takes every touch beneath it.
class Stage {
 public:
  static constexpr double kWidth = 480;
  static constexpr double kHeight = 800;

  Stage();

  Control& scene() { return *scene_; }
  Control& overlay() { return *overlay_; }
  Control& top() { return *top_; }
  const Control& scene() const { return *scene_; }
  const Control& overlay() const { return *overlay_; }
  const Control& top() const { return *top_; }

  // Removes every control of the scene layer (running their removal handlers).
  void clearScene();

  // Searches top, overlay and scene layers in that order.
  Control* find(const std::string& name);

  // The control that would take a touch at `p`: the topmost shown control under it that has a
  // tap/press handler or is a cover. Disabled and touch-through controls are passed over.
  Control* hitTest(Point p);

  // Whole-screen touch listeners (the game's swipe controller): every touch point, whatever it
  // lands on.
  using TouchListener = std::function<void(int id, Point p)>;
  using CancelListener = std::function<void(int id)>;
  // `cancelled` hears of touches the system took away before they ended.
  int addTouchListener(TouchListener began, TouchListener ended, CancelListener cancelled = {});
  void removeTouchListener(int handle);

  // Screen-wide pointer listeners (a scrolled list being dragged): moves and releases of every
  // touch, wherever they are, and the pointer leaving the window (a cancelled touch counts).
  struct PointerListener {
    std::function<void(Point)> moved;
    std::function<void(Point)> released;
    std::function<void()> left;
  };
  int addPointerListener(PointerListener listener);
  void removePointerListener(int handle);

  // Input from the platform, in stage coordinates. A press goes to the control hit and, when that
  // control has no press handler, to the nearest ancestor that has one (a row's button inside a
  // scrolled list presses the list too).
  void touchBegin(int id, Point p);
  void touchMove(int id, Point p);
  void touchEnd(int id, Point p);
  void touchCancel(int id);
  // The pointer moved with nothing pressed (a mouse), or left the window.
  void pointerHover(Point p);
  void pointerLeave();
  // The wheel turned over `p` by `dy` stage units: the nearest control under it with a wheel
  // handler takes it. False when none did.
  bool wheel(Point p, double dy);

  // A press that begins this soon after what the screen offers changed (a scene, a dialog, the
  // cover) presses nothing: the second tap of a double tap would land on whatever the first one
  // opened. Shorter than a player takes to see a new screen and tap it on purpose. Touch
  // listeners (the game's swipes) hear every touch all the same.
  static constexpr std::int64_t kPressGuardMs = 300;
  // The time presses are measured by (the scheduler's); without one there is no guard.
  void setClock(std::function<std::int64_t()> nowMs);
  // Looks whether what the screen offers changed since the last look, and starts the guard if it
  // did. Input runs it after every handler; code that changes the screen outside input (a scene
  // change, a dialog, a reply) runs it too.
  void noteChanges();
  // Starts the guard whatever the tree shows: a view over the window (not in this stage) closed.
  void guardPresses();
  // The shell painted what the stage shows now. A change is not seen before it is painted, so
  // a guard started since the last paint runs from this paint: a slow first frame of a new
  // screen still holds back the presses meant for the old one.
  void painted();
  bool guarding() const;
  // The control a press beginning at `p` now would press: nothing while the guard runs.
  Control* pressTarget(Point p);

  // Where the pointer is now: the latest position of any pointer event.
  Point pointer() const { return pointer_; }
  // The presses down now end without a tap (the press became a drag of the list).
  void cancelTaps();
  bool tapPending(int id) const { return pressed_.count(id) != 0 && !untapped_.count(id); }

  // Asks the platform to paint now rather than at its next frame.
  void requestRedraw() {
    if (onRedrawRequest) onRedrawRequest();
  }
  std::function<void()> onRedrawRequest;

 private:
  std::unique_ptr<Control> root_;
  Control* scene_;
  Control* overlay_;
  Control* top_;
  struct Listener {
    TouchListener began, ended;
    CancelListener cancelled;
  };
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  std::map<int, std::uint64_t> pressed_;  // touch id -> uid of the control it went down on
  std::set<int> untapped_;                // presses that will not tap
  std::map<int, PointerListener> pointerListeners_;
  Point pointer_;
  std::function<std::int64_t()> clock_;
  std::uint64_t offered_ = 0;  // digest of what the screen offered at the last look
  std::int64_t guardUntil_ = 0;
  bool guardSet_ = false;
  bool unpainted_ = false;  // the guard started after the last paint
  template <class Fn>
  void eachPointerListener(Fn fn);
  Control* findUid(std::uint64_t uid);
  void release(int id, Point p);
  std::uint64_t offered() const;
};

}  // namespace ui
