/*
 * Routes touches, pointer moves and the wheel from the platform to controls in three stacked
 * layers. A press stores the uid of the control it hit under its touch id; moves and the release
 * look that uid up again, because handlers may have removed the control meanwhile. Whole-screen
 * listeners hear a touch before the controls do. A digest of the tappable controls is compared
 * after press and release handling, and a change starts a short guard during which new presses hit
 * nothing.
 */
#include "ui/stage.h"

#include <algorithm>
#include <vector>

namespace ui {

Stage::Stage()
    : root_(std::make_unique<Control>("stage", Kind::Container, Rect{0, 0, kWidth, kHeight})) {
  // The order of adding is the stacking order: later children lie above earlier ones. The three
  // pointers refer to controls in root_'s tree.
  scene_ = &root_->add("sceneLayer", Kind::Container, {0, 0, kWidth, kHeight});
  overlay_ = &root_->add("overlayLayer", Kind::Container, {0, 0, kWidth, kHeight});
  top_ = &root_->add("topLayer", Kind::Container, {0, 0, kWidth, kHeight});
}

void Stage::clearScene() {
  scene_->removeAllChildren();
}

Control* Stage::find(const std::string& name) {
  if (Control* c = top_->find(name)) return c;
  if (Control* c = overlay_->find(name)) return c;
  return scene_->find(name);
}

Control* Stage::findUid(std::uint64_t uid) {
  return root_->findUid(uid);
}

namespace {

// A cover takes touches without a handler, which is how it shields what lies below. A control with
// only onMove, onRelease or onWheel is not hit itself.
bool takesTouch(const Control& c) {
  if (c.touchThrough || !c.enabled) return false;
  return c.kind == Kind::Cover || c.onTap || c.onPress;
}

// Children later in the list are drawn above earlier ones, so they are tested first.
Control* hit(Control& c, Point p, double ox, double oy) {
  if (!c.visible) return nullptr;
  // Rects are relative to the parent, and ox, oy is the parent's origin on the stage: a child at x
  // 20 in a parent at 100 is tested at 120.
  const double x = ox + c.rect.x;
  const double y = oy + c.rect.y;
  // A mask cuts off its children outside its own rect. For other kinds the children are tested
  // first, so they can be hit beyond their parent's edges.
  if (c.kind == Kind::Mask && !Rect{x, y, c.rect.w, c.rect.h}.contains(p)) return nullptr;
  const auto& kids = c.children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    if (Control* h = hit(**it, p, x, y)) return h;
  }
  if (takesTouch(c) && Rect{x, y, c.rect.w, c.rect.h}.contains(p)) return &c;
  return nullptr;
}

// What the screen offers: the shown controls at the root of each layer that take touches or may
// hold controls that do (a dialog, the cover, a list). Labels, badges and pictures coming and
// going change nothing a player could tap.
std::uint64_t offeredDigest(const Control& layer) {
  // Mixes in each uid byte by byte in child order, so reordering counts as a change as well. Only
  // direct children are looked at.
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h = (h ^ (v & 0xFF)) * 0x100000001b3ull;
      v >>= 8;
    }
  };
  for (const auto& c : layer.children()) {
    if (!c->visible || c->touchThrough) continue;
    const bool passive =
        (c->kind == Kind::Sprite || c->kind == Kind::Text || c->kind == Kind::HtmlText) &&
        !c->onTap && !c->onPress;
    if (!passive) add(c->uid());
  }
  return h;
}

}  // namespace

void Stage::setClock(std::function<std::int64_t()> nowMs) {
  clock_ = std::move(nowMs);
}

std::uint64_t Stage::offered() const {
  std::uint64_t d = 0;
  // The multiplication makes the layer matter, so moving a control between layers alters the
  // digest.
  for (const Control* layer : {scene_, overlay_, top_}) d = d * 31 + offeredDigest(*layer);
  return d;
}

void Stage::noteChanges() {
  const std::uint64_t d = offered();
  if (d == offered_) return;
  offered_ = d;
  guardPresses();
}

// With a change at 1000, presses are held until 1300; if the first paint comes at 1200, painted()
// extends that to 1500.
void Stage::guardPresses() {
  if (!clock_) return;
  guardUntil_ = clock_() + kPressGuardMs;
  guardSet_ = true;
  unpainted_ = true;
}

void Stage::painted() {
  if (!unpainted_ || !clock_) return;
  // Cleared so that only the first paint after a guard started extends it; otherwise steady
  // repainting would hold presses back for ever.
  unpainted_ = false;
  guardUntil_ = std::max(guardUntil_, clock_() + kPressGuardMs);
}

bool Stage::guarding() const {
  return guardSet_ && clock_ && clock_() < guardUntil_;
}

Control* Stage::pressTarget(Point p) {
  return guarding() ? nullptr : hitTest(p);
}

Control* Stage::hitTest(Point p) {
  for (Control* layer : {top_, overlay_, scene_}) {
    if (Control* h = hit(*layer, p, 0, 0)) return h;
  }
  return nullptr;
}

int Stage::addTouchListener(TouchListener began, TouchListener ended, CancelListener cancelled) {
  // Touch and pointer listeners draw handles from one counter, so a handle never names one of
  // each.
  int h = nextListener_++;
  listeners_[h] = {std::move(began), std::move(ended), std::move(cancelled)};
  return h;
}

void Stage::removeTouchListener(int handle) {
  listeners_.erase(handle);
}

int Stage::addPointerListener(PointerListener listener) {
  int h = nextListener_++;
  pointerListeners_[h] = std::move(listener);
  return h;
}

void Stage::removePointerListener(int handle) {
  pointerListeners_.erase(handle);
}

// A listener may remove itself or others: each runs only while still registered.
template <class Fn>
void Stage::eachPointerListener(Fn fn) {
  // Handles are collected first because a listener may change the map; one added during the round
  // waits for the next.
  std::vector<int> handles;
  handles.reserve(pointerListeners_.size());
  for (const auto& [h, l] : pointerListeners_) handles.push_back(h);
  for (int h : handles) {
    auto it = pointerListeners_.find(h);
    if (it == pointerListeners_.end()) continue;
    // Called through a copy, so a listener that removes itself does not destroy the function it is
    // running in.
    PointerListener l = it->second;
    fn(l);
  }
}

void Stage::touchBegin(int id, Point p) {
  pointer_ = p;
  // The platform may use an id again, so a mark left by an earlier touch must not suppress this
  // one's tap.
  untapped_.erase(id);
  // Copies, so the listeners can change the map. One removed by another during this round still
  // runs.
  std::vector<TouchListener> began;
  for (auto& [h, l] : listeners_) {
    if (l.began) began.push_back(l.began);
  }
  for (auto& fn : began) fn(id, p);

  // A change nobody reported came at a time unknown, most likely long before this press.
  offered_ = offered();
  Control* target = pressTarget(p);
  if (!target) {
    pressed_.erase(id);
    return;
  }
  pressed_[id] = target->uid();
  // The press handler may belong to an ancestor, but the recorded target stays the control that
  // was hit, and that one gets the moves, release and tap.
  Control* presser = target;
  while (presser && !presser->onPress) presser = presser->parent();
  if (presser) {
    auto fn = presser->onPress;
    fn(p);
    noteChanges();
  }
}

// Moves go to the control the press began on, even after the finger has left it.
void Stage::touchMove(int id, Point p) {
  pointer_ = p;
  auto it = pressed_.find(id);
  if (it != pressed_.end()) {
    Control* target = findUid(it->second);
    if (target && target->onMove) {
      auto fn = target->onMove;
      fn(p);
    }
  }
  eachPointerListener([p](PointerListener& l) {
    if (l.moved) l.moved(p);
  });
}

void Stage::touchEnd(int id, Point p) {
  // Split from release() so that its early returns cannot skip the look for changes.
  release(id, p);
  noteChanges();
}

void Stage::release(int id, Point p) {
  pointer_ = p;
  std::vector<TouchListener> ended;
  for (auto& [h, l] : listeners_) {
    if (l.ended) ended.push_back(l.ended);
  }
  for (auto& fn : ended) fn(id, p);
  eachPointerListener([p](PointerListener& l) {
    if (l.released) l.released(p);
  });

  // Read after the listeners, so one that calls cancelTaps() still stops this tap.
  const bool taps = !untapped_.count(id);
  untapped_.erase(id);
  auto it = pressed_.find(id);
  if (it == pressed_.end()) return;
  const std::uint64_t uid = it->second;
  // Forgotten before the control's handlers run, so tapPending() is already false inside them.
  pressed_.erase(it);
  Control* target = findUid(uid);
  if (!target) return;
  if (target->onRelease) {
    auto fn = target->onRelease;
    fn(p);
    // onRelease may have removed the control, so the old pointer must not be used.
    target = findUid(uid);
    if (!target) return;
  }
  // A tap is a press and a release on the same control.
  Control* under = hitTest(p);
  // The hit test sees the tree as onRelease left it, so a cover shown there prevents the tap. The
  // guard plays no part: it only holds back new presses.
  if (taps && under == target && target->onTap) {
    auto fn = target->onTap;
    fn();
  }
}

// The pressed control gets neither onRelease nor onTap.
void Stage::touchCancel(int id) {
  std::vector<CancelListener> cancelled;
  for (auto& [h, l] : listeners_) {
    if (l.cancelled) cancelled.push_back(l.cancelled);
  }
  for (auto& fn : cancelled) fn(id);
  pressed_.erase(id);
  untapped_.erase(id);
  eachPointerListener([](PointerListener& l) {
    if (l.left) l.left();
  });
}

void Stage::pointerHover(Point p) {
  pointer_ = p;
}

void Stage::pointerLeave() {
  eachPointerListener([](PointerListener& l) {
    if (l.left) l.left();
  });
}

bool Stage::wheel(Point p, double dy) {
  // Uses hitTest, so the wheel works while presses are guarded.
  Control* c = hitTest(p);
  while (c && !c->onWheel) c = c->parent();
  if (!c) return false;
  auto fn = c->onWheel;
  fn(dy);
  return true;
}

void Stage::cancelTaps() {
  // Marks only presses that landed on a control; their onRelease still runs.
  for (const auto& [id, uid] : pressed_) untapped_.insert(id);
}

}  // namespace ui
