#pragma once

#include "app/scene.h"
#include "app/scene_flow.h"

namespace game {

// The count and game scenes; their state and operations are the play's (game::Play).
class CountScene : public app::ControllerScene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Count;
  explicit CountScene(app::AppController& a) : ControllerScene(a) {}
  void build(ui::Control& root) override;
  void enter() override;
};

class GameScene : public app::ControllerScene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Game;
  explicit GameScene(app::AppController& a) : ControllerScene(a) {}
  void build(ui::Control& root) override;
  void enter() override;
};

}  // namespace game
