/*
 * Scrolls one list by keeping a target, position.y, apart from where the content stands. Drags,
 * the wheel and fast releases only move the target; fl_range bounds it and the frame callback
 * fl_update brings the content to it, removing itself on arrival. Controls are looked up by uid at
 * each use, so content that has gone is noticed rather than reached through an old pointer.
 * defaultY must be set before setList and setContentHeight, which both read it.
 */
#include "app/flick_list.h"

#include <algorithm>
#include <cmath>

#include "app/app_controller.h"

namespace app {

namespace {
constexpr double kSnap = 0.5;
constexpr double kFramesPerSecond = 60;  // a speed is in units a frame
}  // namespace

ui::Control* FlickList::listBaseMC() const {
  return baseUid_ ? app.stageMC.scene().findUid(baseUid_) : nullptr;
}

ui::Control* FlickList::listMaskMC() const {
  return maskUid_ ? app.stageMC.scene().findUid(maskUid_) : nullptr;
}

// The scope can end the callback while updateId_ still holds its id, so the scheduler is asked as
// well.
bool FlickList::easing() const {
  return updateId_ != 0 && app.scheduler().frameActive(updateId_);
}

double FlickList::contentY() const {
  const ui::Control* c = listBaseMC();
  return c ? c->stagePos().y : 0;
}

// The bracket is the parent's offset on the stage. With rect.y 20 seen at stage 120 the offset is
// 100, so a wanted y of 150 stores 50.
void FlickList::setContentY(double y) {
  if (ui::Control* c = listBaseMC()) c->rect.y = y - (c->stagePos().y - c->rect.y);
}

void FlickList::dropPointer() {
  if (pointerListener_) app.stageMC.removePointerListener(pointerListener_);
  pointerListener_ = 0;
}

void FlickList::setList(ui::Control& base, ui::Control& mask) {
  dropPointer();
  baseUid_ = base.uid();
  maskUid_ = mask.uid();
  toDefault();
  base.onPress = [this](ui::Point p) { fl_press(p); };
  base.onWheel = [this](double dy) { fl_wheel(dy); };
}

void FlickList::toDefault() {
  setContentY(defaultY);
}

ui::Point FlickList::rowPos(int i) const {
  return {double(listBaseX), double(listBaseY) + double(listHeight) * i};
}

// Needs the mask from setList. Content 1000 tall in a window of 600 with defaultY 100 gives 300,
// so the content may rise to -300, where its bottom stands at 700, level with a window that starts
// at 100.
void FlickList::setContentHeight(double contentHeight) {
  const ui::Control* mask = listMaskMC();
  const double window = mask ? mask->rect.h : 0;
  listMaxHeight = static_cast<int>(contentHeight - window - defaultY);
}

void FlickList::fl_press(ui::Point p) {
  dropPointer();  // a second finger takes the list over
  pressY_ = p.y;
  ui::Stage::PointerListener l;
  l.moved = [this](ui::Point q) { fl_drag(q); };
  l.released = [this](ui::Point q) {
    const ui::Control* c = listBaseMC();
    const ui::Control* m = listMaskMC();
    const bool over = c && m && m->stageRect().contains(q) && c->stageRect().contains(q);
    if (over)
      fl_release();
    else
      fl_releaseOutside();
  };
  l.left = [this] { fl_leave(); };
  pointerListener_ = app.stageMC.addPointerListener(std::move(l));
  // Where the finger holds the content: a press at 300 on content at 100 keeps 200, and a drag to
  // 350 then sets the target to 150, so the content does not jump to the finger.
  clickPoint.y = p.y - contentY();
  sampleCount_ = 0;
  sample(p.y);
}

void FlickList::sample(double y) {
  // When full, the oldest sample is shifted out, which keeps the order releaseSpeed relies on when
  // it walks back from the newest.
  if (sampleCount_ == samples_.size()) {
    std::move(samples_.begin() + 1, samples_.end(), samples_.begin());
    --sampleCount_;
  }
  samples_[sampleCount_++] = {app.pf.clock.monotonicMs(), y};
}

// Measures from the oldest sample inside the window to the release point. From y 300, 50 ms
// earlier, to 360 is 60 * 1000 / (60 * 50) = 20 units a frame.
double FlickList::releaseSpeed(double y) {
  if (sampleCount_ == 0) return 0;
  const std::int64_t now = app.pf.clock.monotonicMs();
  if (now - samples_[sampleCount_ - 1].ms > kRestMs) return 0;
  Sample from = samples_[sampleCount_ - 1];
  for (std::size_t i = sampleCount_; i-- > 0 && now - samples_[i].ms <= kSpeedWindowMs;)
    from = samples_[i];
  // Moves that all came within one millisecond of the release tell no speed.
  const std::int64_t span = now - from.ms;
  if (span <= 0) return 0;
  return (y - from.y) * 1000.0 / (kFramesPerSecond * static_cast<double>(span));
}

void FlickList::fl_drag(ui::Point p) {
  sample(p.y);
  // A press that travels is a drag: the row button beneath it must not also be tapped.
  if (std::abs(p.y - pressY_) > kDragSlop) app.stageMC.cancelTaps();
  position.y = p.y - clickPoint.y;
  fl_range();
  if (!easing()) startEasing();
  app.stageMC.requestRedraw();
}

void FlickList::startEasing() {
  updateId_ = app.flow.scope().onFrame([this] { fl_update(); });
}

// Each way a press can end leads here. The listener doubles as the flag that a press is on, so a
// second ending does nothing. The stage's pointer is read because leaving supplies no point.
void FlickList::endPress() {
  if (!pointerListener_) return;
  dropPointer();
  releasePoint.y = app.stageMC.pointer().y;
  velocity.y = releaseSpeed(releasePoint.y);
  sampleCount_ = 0;
  if (std::abs(velocity.y) > kFlickMinSpeed) fl_flick();
}

void FlickList::fl_release() {
  endPress();
}

void FlickList::fl_releaseOutside() {
  endPress();
}

void FlickList::fl_leave() {
  endPress();
}

void FlickList::fl_flick() {
  // A speed of 20 moves the target 200 further; the range is applied afterwards, so a throw cannot
  // pass the list's ends.
  position.y += velocity.y * kFlickThrow;
  fl_range();
  // The drag's easing may have reached its target already while the finger moved on slowly.
  if (!easing()) startEasing();
  app.stageMC.requestRedraw();
}

void FlickList::fl_update() {
  if (!listBaseMC()) {
    fl_removeAllFlickEvent();
    return;
  }
  double y = contentY();
  // At the default 0.2, content at 100 with target 200 goes to 120, 136, 148.8 and so on. These
  // shrinking steps would not land on the target by themselves, hence the snap below.
  y += (position.y - y) * app.config.deceleration;
  if (std::abs(position.y - y) < kSnap) {
    y = position.y;
    app.scheduler().removeFrame(updateId_);
    updateId_ = 0;
  }
  setContentY(y);
  app.stageMC.requestRedraw();
}

void FlickList::fl_range() {
  // Content 200 tall in a window of 600 with defaultY 100 has listMaxHeight -500: this line lifts
  // the target to 500 and the next brings it back to 100.
  if (position.y < -listMaxHeight) position.y = -listMaxHeight;
  // The upper bound last: a list shorter than its window stays at defaultY.
  if (position.y > defaultY) position.y = defaultY;
}

void FlickList::fl_removeAllFlickEvent() {
  if (ui::Control* c = listBaseMC()) {
    c->onPress = nullptr;
    c->onWheel = nullptr;
  }
  dropPointer();
  if (updateId_) app.scheduler().removeFrame(updateId_);
  updateId_ = 0;
}

void FlickList::endScrollingAndDetach(ui::Control& leaving) {
  fl_removeAllFlickEvent();
  leaving.onRemoved = nullptr;
  leaving.onTap = nullptr;
}

void FlickList::fl_wheel(double dy) {
  // The target may be left over from another list: start from where the content stands.
  if (!easing()) position.y = contentY();
  // While the content is still easing, further wheel steps add to the same target, so quick turns
  // accumulate.
  position.y += dy;
  fl_range();
  if (!easing()) startEasing();
  app.stageMC.requestRedraw();
}

}  // namespace app
