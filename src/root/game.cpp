#include "root/game.h"

#include <cassert>

#include "root/scene_headers.h"

namespace gameroot {

template <class S, app::SceneId id>
void Game::addScene() {
  static_assert(S::kId == id, "a scene class in another row's place");
  auto& row = scenes_[static_cast<std::size_t>(id)];
  assert(!row && "two scenes with one id");
  row = makeScene<S>(std::type_identity<typename S::Parts>{});
  app_.flow().install(id, *row);
}

Game::Game(platform::Platform& platform, app::DeploymentSettings settings)
    : app_(platform, std::move(settings)),
      board_(app_.context(), app_.config(), play_),
      play_(app_.context(), board_, app_.record(), app_.history(), app_.rankings()) {
  // One scene per row of the registry.
#define MAZE_ADD_SCENE(id, cls, label, back, list, header) addScene<cls, app::SceneId::id>();
  MAZE_SCENE_REGISTRY(MAZE_ADD_SCENE)
#undef MAZE_ADD_SCENE
  for ([[maybe_unused]] const auto& row : scenes_) assert(row && "a scene id without its scene");
  app_.flow().setPauseMenus([this] { play_.dispGameStopMenu(); },
                            [this] { play_.dispCountStopMenu(); });
}

Game::~Game() {
  // The scene shown, the play and the board reach one another and the components until the
  // scene has ended.
  app_.shutdown();
}

}  // namespace gameroot
