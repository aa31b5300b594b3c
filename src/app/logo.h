#pragma once

#include <tuple>

#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace app {

// The logo shown during start-up; the start-up sequence itself is AppController::start.
class Logo : public Scene {
 public:
  static constexpr SceneId kId = SceneId::Logo;
  using Parts = std::tuple<>;
  explicit Logo(const SceneContext& c) : Scene(c.pf.scheduler), ctx(c) {}

  SceneContext ctx;

  void build(ui::Control& root) override;
  void enter() override;
};

}  // namespace app
