#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/stage.h"

namespace app {

class SceneFlow;

enum class Cover { Lower, Keep };

// A dialog placed hidden in its scene, shown over the cover; its buttons act once per showing: the
// first press disarms every armed button, then acts. The handle is dropped when its scene is left,
// so a late call reaches no control.
class Dialog {
 public:
  ui::Control* mc = nullptr;

  // Shows the cover (unless `withCover` is false: the dialog is a cover itself) and the dialog
  // named `name` of the current scene. False when the scene has no such dialog.
  bool show(SceneFlow& flow, ui::Stage& stage, const std::string& name, bool withCover = true);
  // Where a dialog hidden before it was ever shown (the help window passed over) lowers the
  // cover and notes the change.
  void attach(SceneFlow& flow, ui::Stage& stage) {
    flow_ = &flow;
    stage_ = &stage;
  }
  // Arms a button of the shown dialog.
  void arm(const std::string& button, std::function<void()> fn);
  // Arms a button that acts only while `ready()` holds; a press before that is no action and
  // leaves every button armed (decide with an empty field).
  void armIf(const std::string& button, std::function<bool()> ready, std::function<void()> fn);
  void disarm();
  // Hides the dialog, and the cover unless it is kept for what follows.
  void hide(Cover cover = Cover::Lower);
  bool shown() const { return mc && mc->visible; }

 private:
  SceneFlow* flow_ = nullptr;
  ui::Stage* stage_ = nullptr;
  std::vector<ui::Control*> armed_;
};

}  // namespace app
