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
#include "net/types.h"
#include "platform/platform.h"
#include "ui/stage.h"

namespace app {

// Owns the app's state and the components, one per concern; each is built on the narrow context
// and on the components it calls. The scenes, the play and the board are built above this layer
// and installed in the scene flow.
class AppController {
 public:
  AppController(platform::Platform& platform, DeploymentSettings settings);
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;
  ~AppController();

  // The start-up sequence; shows the logo scene and starts the logo timer. Every scene must be
  // installed.
  void start();
  // Ends the scene shown (its removal handlers run) and stops the sounds; whoever owns the
  // scenes calls it before they go. Idempotent.
  void shutdown();

  // Platform events.
  bool onHardKeyDown(HardKey key) { return flow_.onHardKeyDown(key); }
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
  platform::Platform& platform() { return pf_; }
  platform::Scheduler& scheduler() { return pf_.scheduler; }
  std::int64_t now() const { return pf_.scheduler.now(); }

  const DeploymentSettings& settings() const { return settings_; }
  ui::Stage& stage() { return stage_; }
  Configuration& config() { return config_; }
  const Configuration& config() const { return config_; }
  UserState& user() { return user_; }
  const UserState& user() const { return user_; }
  SceneFlow& flow() { return flow_; }
  const SceneFlow& flow() const { return flow_; }
  SoundPlayer& sound() { return sound_; }
  FlickList& flick() { return flick_; }
  const FlickList& flick() const { return flick_; }
  SavedRecord& record() { return record_; }
  History& history() { return history_; }
  ServiceClient& service() { return service_; }
  const ServiceClient& service() const { return service_; }
  Notifications& notifications() { return notifications_; }
  Accounts& accounts() { return accounts_; }
  Friends& friends() { return friends_; }
  Rankings& rankings() { return rankings_; }
  Sharing& sharing() { return sharing_; }
  GameServiceLink& gameService() { return gameService_; }

  // What a scene built on a narrow context gets (app/scene_context.h).
  SceneContext context() { return {flow_, stage_, sound_, pf_, config_, user_}; }

  // A component a scene's `Parts` may name.
  template <class P>
  P& part() {
    if constexpr (std::is_same_v<P, FlickList>)
      return flick_;
    else if constexpr (std::is_same_v<P, Rankings>)
      return rankings_;
    else if constexpr (std::is_same_v<P, Notifications>)
      return notifications_;
    else if constexpr (std::is_same_v<P, SavedRecord>)
      return record_;
    else if constexpr (std::is_same_v<P, Friends>)
      return friends_;
    else if constexpr (std::is_same_v<P, Accounts>)
      return accounts_;
    else if constexpr (std::is_same_v<P, Sharing>)
      return sharing_;
    else if constexpr (std::is_same_v<P, GameServiceLink>)
      return gameService_;
    else if constexpr (std::is_same_v<P, History>)
      return history_;
    else
      static_assert(sizeof(P) == 0, "a part the controller does not give");
  }

 private:
  void logoTimerEnd();

  platform::Platform& pf_;
  DeploymentSettings settings_;
  ui::Stage stage_;
  Configuration config_;
  UserState user_;
  SceneFlow flow_;
  SoundPlayer sound_;
  FlickList flick_;
  SavedRecord record_;
  History history_;
  ServiceClient service_;
  Notifications notifications_;
  Accounts accounts_;
  Friends friends_;
  Rankings rankings_;
  Sharing sharing_;
  GameServiceLink gameService_;
  platform::TimerHandle logoTimer;
  bool shutDown_ = false;
};

}  // namespace app
