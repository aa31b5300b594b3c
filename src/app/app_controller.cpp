#include "app/app_controller.h"

#include <cassert>
#include <type_traits>

#include "app/logo.h"
#include "game/play_scenes.h"
#include "game/result.h"
#include "game/select.h"
#include "rules/levels.h"
#include "screens/friends/friend_list.h"
#include "screens/friends/friend_menu.h"
#include "screens/friends/friend_search.h"
#include "screens/friends/name_change.h"
#include "screens/info/news.h"
#include "screens/info/other.h"
#include "screens/info/setting.h"
#include "screens/info/title.h"
#include "screens/ranking/ranking.h"
#include "screens/ranking/ranking_friend.h"
#include "screens/ranking/ranking_self.h"
#include "screens/ranking/ranking_world.h"
#include "storage/day_string.h"

namespace app {

namespace {

constexpr int kLogoPeriodMs = 1000;
constexpr int kLogoTicks = 3;

}  // namespace

template <class S, SceneId id>
void AppController::addScene() {
  static_assert(S::kId == id, "a scene class in another row's place");
  auto& row = scenes_[static_cast<std::size_t>(id)];
  assert(!row && "two scenes with one id");
  row = makeScene<S>(std::type_identity<typename S::Parts>{});
}

AppController::AppController(platform::Platform& platform, DeploymentSettings s)
    : pf(platform),
      settings(std::move(s)),
      flow(*this),
      sound(*this),
      flick(*this),
      record(*this),
      history(*this),
      service(*this),
      notifications(*this),
      accounts(*this),
      friends(*this),
      rankings(*this),
      sharing(*this),
      gameService(*this),
      play(*this),
      board(*this) {
  stageMC.setClock([this] { return scheduler().now(); });
  // One scene per row of the registry.
#define MAZE_ADD_SCENE(id, cls, label, back, list) addScene<cls, SceneId::id>();
  MAZE_SCENE_REGISTRY(MAZE_ADD_SCENE)
#undef MAZE_ADD_SCENE
  for ([[maybe_unused]] const auto& row : scenes_) assert(row && "a scene id without its scene");
}

AppController::~AppController() {
  // Removal handlers reach into components: run them while everything still exists. Sounds still
  // playing must not call back into a destroyed controller.
  stageMC.clearScene();
  flow.scope().end();
  sound.stopAll();
}

bool AppController::ja() const {
  return pf.appInfo.languageCode() == "ja";
}

std::string AppController::levelName(int level) const {
  return config.levelName(level, ja());
}

void AppController::start() {
  // 1. Display size.
  config.stageW = static_cast<int>(ui::Stage::kWidth);
  config.stageH = static_cast<int>(ui::Stage::kHeight);
  // 2. Switches.
  config.DemoEventFlag = 0;
  config.serverTypeFlag = 0;
  config.debGPGFlag = 0;
  config.SNSScoreType = 2;
  config.pushNotifID = "";
  // 3. Pages, names and game-service identifiers.
  config.webSite = settings.webSite;
  config.sendScoreAppName = "maze";
  config.thisURL = settings.productionBaseURL + "comment/maze/";
  config.ftURL = config.thisURL;
  config.appURL = settings.appURL;
  config.kiyakuURL = settings.kiyakuURL;
  config.infoURL = ".xml";
  config.LeaderboardAndroid.assign(settings.leaderboards.begin(), settings.leaderboards.end());
  config.AchievementAndroid.assign(settings.achievements.begin(), settings.achievements.end());
  // 4.
  flow.sceneNo = 0;
  config.rankNameArray.clear();
  for (const rules::Level& l : rules::kLevels) config.rankNameArray.emplace_back(l.ja);
  user.lockLevel = storage::savedIntDefault(storage::save_pos::lockLevel);
  user.monBaseType = storage::savedIntDefault(storage::save_pos::monBaseType);
  user.soundFlag = storage::savedBoolDefault(storage::save_pos::soundFlag);
  if (config.DemoEventFlag == 1) user.lockLevel = 1;
  // 5. (The play's level, score and time start at 0 in the play and the result.)
  config.wallMCArray = {"wallMC0", "wallMC1", "wallMC2", "wallMC3"};
  config.spaceMCArray = {"spaceMC0", "spaceMC1", "spaceMC2", "spaceMC3"};
  config.playerMCArray = {"playerMC0", "playerMC1", "playerMC2", "playerMC3"};
  config.SQL_createString = storage::kSQL_createString;
  config.SQL_addString = storage::kSQL_addString;
  // 6. Saved fields take their defaults (UserState's initialisers).
  // 7.
  sound.createSounds();
  // 8.
  config.dbFile = pf.paths.privateDir() + "/playData.db";
  config.sharedObjName = "UserInfo";
  // 9.
  config.appName = descriptorName(pf.appInfo.descriptor(), pf.appInfo.languageCode());
  // 10.
  config.webX = 0;
  config.webY = 0;
  config.webWidth = config.stageW;
  config.webHeight = config.stageH - 100;
  config.deceleration = 0.2;
  // 11.
  service.sBaseURL =
      config.serverTypeFlag == 0 ? settings.productionBaseURL : settings.stagingBaseURL;
  // 12-13: text is UTF-8 throughout; keys and activation arrive through the public handlers.
  // 14.
  GPGFlag = 0;
  config.dataLinkFileName = storage::sharedIdFileName(config.serverTypeFlag);
  // Tables that break their invariant would write a file no other app reads: the built-in
  // ones serve instead (a settings file that breaks it was reported when it was read).
  config.idTables =
      storage::checkIdTables(settings.idTables).ok ? settings.idTables : storage::defaultIdTables();
  // 15.
  config.blockSizeArray.clear();
  for (const rules::Level& l : rules::kLevels) config.blockSizeArray.push_back(l.blockSize);
  config.blockStartX = 10;
  config.blockStartY = 100;

  // The logo scene; its entry is step 16 (cover and system error dialog hidden).
  flow.gotoScene(SceneId::Logo);
  // 17.
  history.openSQL();
  // 18.
  record.loadData();
  // 19.
  // The logo's scope drops the timer when the back key leaves the logo first.
  logoTimer = flow.scope().every(kLogoPeriodMs, kLogoTicks, {}, [this] { logoTimerEnd(); });
}

void AppController::logoTimerEnd() {
  logoTimer.reset();
  flow.nextScene();
}

void AppController::activateHandler() {}

void AppController::deactivateHandler() {
  if (flow.sceneNo == 2)
    dispGameStopMenu();
  else if (flow.sceneNo == 3)
    dispCountStopMenu();
}

void AppController::dispGameStopMenu() {
  play.dispGameStopMenu();
}
void AppController::dispCountStopMenu() {
  play.dispCountStopMenu();
}

}  // namespace app
