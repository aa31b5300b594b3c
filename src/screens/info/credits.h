#pragma once

#include <tuple>

#include "app/scene.h"
#include "app/scene_context.h"
#include "ui/control.h"

namespace screens {

// The credits: a heading and the way back to the title.
class Credits : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Credits;
  using Parts = std::tuple<>;
  explicit Credits(const app::SceneContext& c) : Scene(c.pf.scheduler), ctx(c) {}

  app::SceneContext ctx;

  void build(ui::Control& root) override;
  void enter() override;
};

}  // namespace screens
