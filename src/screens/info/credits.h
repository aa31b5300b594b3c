#pragma once

#include "app/scene.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace screens {

// The credits: a heading and the way back to the title.
class Credits : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Credits;
  explicit Credits(app::AppController& a) : Scene(a) {}

  void build(ui::Control& root) override;
  void enter() override;
};

}  // namespace screens
