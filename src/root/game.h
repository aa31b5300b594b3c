#pragma once

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

#include "app/app_controller.h"
#include "app/scene.h"
#include "app/scene_registry.h"
#include "game/board.h"
#include "game/play.h"
#include "platform/platform.h"

namespace gameroot {

// The whole game: the app's components, the play and the board, and one scene per registry row,
// each built on the narrow context and on the parts its `Parts` name, and installed in the scene
// flow. The shells and the tests build this; nothing below it knows a screen.
class Game {
 public:
  Game(platform::Platform& platform, app::DeploymentSettings settings);
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game();

  void start() { app_.start(); }

  app::AppController& app() { return app_; }
  game::Play& play() { return play_; }
  game::Board& board() { return board_; }
  const game::Board& board() const { return board_; }

  app::Scene& scene(app::SceneId id) { return *scenes_[static_cast<std::size_t>(id)]; }
  template <class S>
  S& scene() {
    return static_cast<S&>(scene(S::kId));
  }

 private:
  template <class S, app::SceneId id>
  void addScene();
  template <class S, class... P>
  std::unique_ptr<app::Scene> makeScene(std::type_identity<std::tuple<P...>>) {
    return std::make_unique<S>(app_.context(), part<P>()...);
  }
  template <class P>
  P& part() {
    if constexpr (std::is_same_v<P, game::Play>)
      return play_;
    else
      return app_.template part<P>();
  }

  app::AppController app_;
  game::Board board_;
  game::Play play_;
  // Last, so that they go first; the controller's shutdown has ended the one shown.
  std::array<std::unique_ptr<app::Scene>, app::kSceneCount> scenes_;
};

}  // namespace gameroot
