#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/scheduler.h"
#include "ui/control.h"

namespace app {

class AppController;

// The one flick-scrolled list of the screen shown: the content follows the pointer while pressed,
// eases a fixed share of the way to its target each frame, may be thrown by a fast release, and
// stays between -listMaxHeight and defaultY. The speed of a release is the pointer's over its last
// moves before it (a lifted finger reports nothing after), read on the platform's clock. Vertical
// positions are stage coordinates, whatever the content's parent. Frame callbacks exist only while
// the content is on its way somewhere, and belong to the screen's scope.
class FlickList {
 public:
  explicit FlickList(AppController& a) : app(a) {}
  FlickList(const FlickList&) = delete;
  FlickList& operator=(const FlickList&) = delete;

  AppController& app;

  // The scrolled content and the window it is seen through; nullptr once they are gone.
  ui::Control* listBaseMC() const;
  ui::Control* listMaskMC() const;
  int defaultY = 0;
  int listMaxHeight = 0;
  int listBaseX = 0;
  int listBaseY = 0;
  int listHeight = 0;

  ui::Point clickPoint;
  ui::Point releasePoint;
  ui::Point position;
  // The pointer's speed at the last release, in stage units per frame (1/60 s).
  ui::Point velocity;

  // A list screen's set-up: the content at defaultY, a press on it starts scrolling, the wheel
  // scrolls it. The target `position` is left as it was.
  void setList(ui::Control& base, ui::Control& mask);
  // Puts the content back at defaultY (a redraw of the rows).
  void toDefault();
  // Where row i stands inside the content on fixed-height lists.
  ui::Point rowPos(int i) const;
  // listMaxHeight for content `contentHeight` tall, the fraction cut.
  void setContentHeight(double contentHeight);

  void fl_press(ui::Point p);
  void fl_drag(ui::Point p);
  void fl_release();
  void fl_releaseOutside();
  void fl_leave();
  void fl_flick();
  void fl_update();
  void fl_range();
  void fl_removeAllFlickEvent();
  // A list screen's removal handler for a control as it leaves: the scrolling ends and the
  // control lets go of its tap and removal handlers.
  void endScrollingAndDetach(ui::Control& leaving);
  // The wheel: the target moves by dy, eased like a drag.
  void fl_wheel(double dy);

  double contentY() const;
  bool pressed() const { return pointerListener_ != 0; }
  bool easing() const;

  // How far the pointer may move from the press before the press is a drag and no longer a tap
  // of the row beneath it.
  static constexpr double kDragSlop = 10;
  // The release's speed is measured over the moves of this last stretch before it...
  static constexpr std::int64_t kSpeedWindowMs = 80;
  // ...and is none when the pointer rested this long before the release: a finger held still
  // sends no moves, so the gap is the pause.
  static constexpr std::int64_t kRestMs = 40;
  // Above this speed (units a frame) a release throws the target kFlickThrow frames on.
  static constexpr double kFlickMinSpeed = 5;
  static constexpr double kFlickThrow = 10;

 private:
  void endPress();
  void dropPointer();
  void setContentY(double y);
  void startEasing();
  void sample(double y);
  double releaseSpeed(double y);

  struct Sample {
    std::int64_t ms = 0;
    double y = 0;
  };
  // The latest pointer positions of the press, oldest first; enough for any window of moves.
  std::array<Sample, 32> samples_{};
  std::size_t sampleCount_ = 0;

  std::uint64_t baseUid_ = 0;
  std::uint64_t maskUid_ = 0;
  platform::Scheduler::Id updateId_ = 0;
  int pointerListener_ = 0;
  double pressY_ = 0;
};

}  // namespace app
