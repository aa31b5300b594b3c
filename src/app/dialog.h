#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/stage.h"

namespace app {

class AppController;
class SceneFlow;

enum class Cover { Lower, Keep };

// A dialog placed hidden in its scene. Shown over the cover with its back-reference `rootMC`;
// its buttons act once per showing: the first press disarms every armed button, then acts.
// The handle is dropped when its scene is left, so a late call reaches no control.
class Dialog {
 public:
  AppController* rootMC = nullptr;
  ui::Control* mc = nullptr;

  // Shows the cover (unless `withCover` is false: the dialog is a cover itself) and the dialog
  // named `name` of the current scene. False when the scene has no such dialog.
  bool show(AppController& root, const std::string& name, bool withCover = true);
  // The same for a scene on a narrow context; `rootMC` stays unset.
  bool show(SceneFlow& flow, ui::Stage& stage, const std::string& name, bool withCover = true);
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
