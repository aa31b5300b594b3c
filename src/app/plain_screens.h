#pragma once

#include "app/scene_flow.h"
#include "ui/control.h"

namespace app {

class AppController;

// Scenes whose own screens are not built yet: a heading, the links the scene graph gives them
// and a back button, so that every scene can be reached and left.
class PlainScreens {
 public:
  explicit PlainScreens(AppController& a) : app(a) {}
  AppController& app;

  static bool handles(SceneId id);
  void build(SceneId id, ui::Control& root);
  void enter(SceneId id);

 private:
  void removeAllPlainEvent(ui::Control& c);
};

}  // namespace app
