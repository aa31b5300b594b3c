/*
 * Defines two thin scenes through which the scene flow drives one Play object. Each holds only a
 * reference, so the Play must outlive them both.
 */
#pragma once

#include <tuple>

#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"

namespace game {

class Play;

// The count and game scenes; their state and operations are the play's (game::Play).
class CountScene : public app::Scene {
 public:
  // The id under which Play opens this scene and checks that it is shown.
  static constexpr app::SceneId kId = app::SceneId::Count;
  using Parts = std::tuple<Play>;
  CountScene(const app::SceneContext& c, Play& p) : Scene(c.pf.scheduler), play(p) {}

  Play& play;
  void build(ui::Control& root) override;
  void enter() override;
};

class GameScene : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Game;
  using Parts = std::tuple<Play>;
  GameScene(const app::SceneContext& c, Play& p) : Scene(c.pf.scheduler), play(p) {}

  Play& play;
  void build(ui::Control& root) override;
  void enter() override;
};

}  // namespace game
