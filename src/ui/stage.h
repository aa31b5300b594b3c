#pragma once

#include <functional>
#include <map>
#include <memory>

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

  // Input from the platform, in stage coordinates.
  void touchBegin(int id, Point p);
  void touchMove(int id, Point p);
  void touchEnd(int id, Point p);
  void touchCancel(int id);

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
  Control* findUid(std::uint64_t uid);
};

}  // namespace ui
