/*
 * Runs a dialog through show, arm and hide. show has to come first, because arm and armIf look the
 * button up inside the control it found and do nothing without one. A press clears every armed
 * handler before its action runs, so the action may arm the buttons anew.
 */
#include "app/dialog.h"

#include "app/scene.h"
#include "app/scene_flow.h"

namespace app {

bool Dialog::show(SceneFlow& flow, ui::Stage& stage, const std::string& name, bool withCover) {
  ui::Control* c = stage.scene().get(name);
  if (!c) return false;
  if (mc != c) {
    disarm();
    mc = c;
    // Registered only when the control changes, so showing the same dialog again adds no second
    // callback. It captures `this`, so the Dialog must outlive the scene's scope.
    flow.scope().onEnd([this] {
      armed_.clear();
      mc = nullptr;
    });
  }
  flow_ = &flow;
  stage_ = &stage;
  if (withCover) flow.showCover(true);
  mc->visible = true;
  stage.noteChanges();
  return true;
}

void Dialog::arm(const std::string& button, std::function<void()> fn) {
  if (!mc) return;
  ui::Control* b = mc->get(button);
  if (!b) return;
  b->onTap = [this, fn = std::move(fn)] {
    auto act = fn;  // disarming destroys this handler
    disarm();
    act();
  };
  armed_.push_back(b);
}

void Dialog::armIf(const std::string& button, std::function<bool()> ready,
                   std::function<void()> fn) {
  if (!mc) return;
  ui::Control* b = mc->get(button);
  if (!b) return;
  b->onTap = [this, ready = std::move(ready), fn = std::move(fn)] {
    if (ready && !ready()) return;
    auto act = fn;  // disarming destroys this handler
    disarm();
    act();
  };
  armed_.push_back(b);
}

void Dialog::disarm() {
  for (ui::Control* b : armed_) b->onTap = nullptr;
  armed_.clear();
}

void Dialog::hide(Cover cover) {
  if (mc) mc->visible = false;
  if (cover == Cover::Lower && flow_) flow_->showCover(false);
  if (stage_) stage_->noteChanges();
}

}  // namespace app
