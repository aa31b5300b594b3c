#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/accounts.h"
#include "app/config.h"
#include "app/flick_list.h"
#include "app/friends.h"
#include "app/game_service.h"
#include "app/notifications.h"
#include "app/rankings.h"
#include "app/saved_record.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/service_client.h"
#include "app/sharing.h"
#include "app/sound.h"
#include "app/user_state.h"
#include "game/board.h"
#include "game/play.h"
#include "net/types.h"
#include "platform/platform.h"
#include "ui/stage.h"

namespace app {

// Owns all state and every handler of the game. State is grouped into components, one per
// concern; each holds a reference back to this object for calls into the others.
class AppController {
 public:
  AppController(platform::Platform& platform, DeploymentSettings settings);
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;
  ~AppController();

  // The start-up sequence; shows the logo scene and starts the logo timer.
  void start();

  // Platform events.
  bool onHardKeyDown(HardKey key) { return flow.onHardKeyDown(key); }
  void activateHandler();
  void deactivateHandler();

  // Language rule: "ja" gives Japanese, every other code English. Read when a text is chosen.
  bool ja() const;
  std::string tr(const std::string& jaText, const std::string& enText) const {
    return ja() ? jaText : enText;
  }

  // The level's name in the player's language (the Japanese names are `rankNameArray`).
  std::string levelName(int level) const;

  // Shorthands for the platform.
  platform::Scheduler& scheduler() { return pf.scheduler; }
  std::int64_t now() const { return pf.scheduler.now(); }

  platform::Platform& pf;
  DeploymentSettings settings;
  ui::Stage stageMC;

  Configuration config;
  SceneFlow flow;
  SoundPlayer sound;
  FlickList flick;
  UserState user;
  SavedRecord record;
  History history;
  ServiceClient service;
  Notifications notifications;
  Accounts accounts;
  Friends friends;
  Rankings rankings;
  Sharing sharing;
  GameServiceLink gameService;
  game::Play play;
  game::Board board;

  // What a scene built on a narrow context gets (app/scene_context.h).
  SceneContext context() { return {flow, stageMC, sound, pf, config, user}; }

  // The scenes, one per scene id.
  Scene& scene(SceneId id) { return *scenes_[static_cast<std::size_t>(id)]; }
  template <class S>
  S& scene() {
    return static_cast<S&>(scene(S::kId));
  }

  int GPGFlag = 0;

  // Pause menus of the countdown and the game (back key, deactivation).
  void dispGameStopMenu();
  void dispCountStopMenu();

  // The saved record and the history.
  void saveData() { record.saveData(); }
  void savePlayData(std::int64_t play) { history.savePlayData(play); }

  // The day-start friend list: the continuation runs once the list has been fetched (or the
  // service refused); a failed connection keeps the title behind its retry dialog.
  void loadDayStartFriendList(std::function<void()> continuation) {
    friends.loadDayStartFriendList(std::move(continuation));
  }

 private:
  template <class S, SceneId id>
  void addScene();
  // A scene on a narrow context: built on context() and the components its `Parts` name.
  template <class S, class... P>
  std::unique_ptr<Scene> makeScene(std::type_identity<std::tuple<P...>>) {
    return std::make_unique<S>(context(), part<P>()...);
  }
  template <class P>
  P& part() {
    if constexpr (std::is_same_v<P, FlickList>)
      return flick;
    else if constexpr (std::is_same_v<P, Rankings>)
      return rankings;
    else if constexpr (std::is_same_v<P, Notifications>)
      return notifications;
    else if constexpr (std::is_same_v<P, SavedRecord>)
      return record;
    else if constexpr (std::is_same_v<P, game::Play>)
      return play;
    else if constexpr (std::is_same_v<P, Friends>)
      return friends;
    else if constexpr (std::is_same_v<P, Accounts>)
      return accounts;
    else if constexpr (std::is_same_v<P, Sharing>)
      return sharing;
    else if constexpr (std::is_same_v<P, GameServiceLink>)
      return gameService;
    else if constexpr (std::is_same_v<P, History>)
      return history;
    else
      static_assert(sizeof(P) == 0, "a part the controller does not give");
  }
  void logoTimerEnd();
  std::array<std::unique_ptr<Scene>, kSceneCount> scenes_;
  platform::TimerHandle logoTimer;
};

}  // namespace app
