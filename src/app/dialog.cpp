#include "app/dialog.h"

#include "app/app_controller.h"

namespace app {

bool Dialog::show(AppController& root, const std::string& name, bool withCover) {
  ui::Control* c = root.stageMC.scene().get(name);
  if (!c) return false;
  if (mc != c) {
    disarm();
    mc = c;
    root.flow.scope().onEnd([this] {
      armed_.clear();
      mc = nullptr;
    });
  }
  rootMC = &root;
  if (withCover) root.flow.showCover(true);
  mc->visible = true;
  root.stageMC.noteChanges();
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
  if (cover == Cover::Lower && rootMC) rootMC->flow.showCover(false);
  if (rootMC) rootMC->stageMC.noteChanges();
}

}  // namespace app
