#include "app/app_controller.h"

#include <cassert>
#include <type_traits>

#include "net/requests.h"
#include "rules/levels.h"
#include "storage/day_string.h"

namespace app {

namespace {

constexpr int kLogoPeriodMs = 1000;
constexpr int kLogoTicks = 3;

}  // namespace

AppController::AppController(platform::Platform& platform, DeploymentSettings s)
    : pf_(platform),
      settings_(std::move(s)),
      flow_(stage_, config_, service_, sharing_),
      sound_(pf_, user_),
      flick_(stage_, flow_, config_, pf_.scheduler, pf_.clock),
      record_(context(), accounts_),
      history_(context()),
      service_(context()),
      notifications_(context(), service_, record_),
      accounts_(context(), service_, record_, rankings_),
      friends_(context(), service_),
      rankings_(context(), service_, record_),
      sharing_(context(), settings_, rankings_),
      gameService_(context()) {
  stage_.setClock([this] { return scheduler().now(); });
}

AppController::~AppController() {
  shutdown();
}

void AppController::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  // Removal handlers reach into components: run them while everything still exists. Sounds still
  // playing must not call back into a destroyed controller.
  stage_.clearScene();
  if (flow_.installed(flow_.current)) flow_.scope().end();
  sound_.stopAll();
}

bool AppController::ja() const {
  return pf_.appInfo.languageCode() == "ja";
}

std::string AppController::levelName(int level) const {
  return config_.levelName(level, ja());
}

void AppController::start() {
  // 1. Display size.
  config_.stageW = static_cast<int>(ui::Stage::kWidth);
  config_.stageH = static_cast<int>(ui::Stage::kHeight);
  // 2. Switches.
  config_.DemoEventFlag = 0;
  config_.serverTypeFlag = 0;
  config_.debGPGFlag = 0;
  config_.SNSScoreType = 2;
  config_.pushNotifID = "";
  // 3. Pages, names and game-service identifiers.
  config_.webSite = settings_.webSite;
  config_.sendScoreAppName = "maze";
  config_.thisURL = settings_.productionBaseURL + net::reviewPath(config_.sendScoreAppName);
  config_.ftURL = config_.thisURL;
  config_.appURL = settings_.appURL;
  config_.kiyakuURL = settings_.kiyakuURL;
  config_.infoURL = ".xml";
  config_.LeaderboardAndroid.assign(settings_.leaderboards.begin(), settings_.leaderboards.end());
  config_.AchievementAndroid.assign(settings_.achievements.begin(), settings_.achievements.end());
  // 4.
  flow_.sceneNo = 0;
  config_.rankNameArray.clear();
  for (const rules::Level& l : rules::kLevels) config_.rankNameArray.emplace_back(l.ja);
  user_.lockLevel = storage::savedIntDefault(storage::save_pos::lockLevel);
  user_.monBaseType = storage::savedIntDefault(storage::save_pos::monBaseType);
  user_.soundFlag = storage::savedBoolDefault(storage::save_pos::soundFlag);
  if (config_.DemoEventFlag == 1) user_.lockLevel = 1;
  // 5. (The play's level, score and time start at 0 in the play and the result.)
  config_.wallMCArray = {"wallMC0", "wallMC1", "wallMC2", "wallMC3"};
  config_.spaceMCArray = {"spaceMC0", "spaceMC1", "spaceMC2", "spaceMC3"};
  config_.playerMCArray = {"playerMC0", "playerMC1", "playerMC2", "playerMC3"};
  config_.SQL_createString = storage::kSQL_createString;
  config_.SQL_addString = storage::kSQL_addString;
  // 6. Saved fields take their defaults (UserState's initialisers).
  // 7.
  sound_.createSounds();
  // 8.
  config_.dbFile = pf_.paths.privateDir() + "/playData.db";
  config_.sharedObjName = "UserInfo";
  // 9.
  config_.appName = descriptorName(pf_.appInfo.descriptor(), pf_.appInfo.languageCode());
  // 10.
  config_.webX = 0;
  config_.webY = 0;
  config_.webWidth = config_.stageW;
  config_.webHeight = config_.stageH - 100;
  config_.deceleration = 0.2;
  // 11.
  service_.sBaseURL =
      config_.serverTypeFlag == 0 ? settings_.productionBaseURL : settings_.stagingBaseURL;
  // 12-13: text is UTF-8 throughout; keys and activation arrive through the public handlers.
  // 14.
  gameService_.GPGFlag = 0;
  config_.dataLinkFileName = storage::sharedIdFileName(config_.serverTypeFlag);
  // Tables that break their invariant would write a file no other app reads: the built-in
  // ones serve instead (a settings file that breaks it was reported when it was read).
  config_.idTables = storage::checkIdTables(settings_.idTables).ok ? settings_.idTables
                                                                   : storage::defaultIdTables();
  // 15.
  config_.blockSizeArray.clear();
  for (const rules::Level& l : rules::kLevels) config_.blockSizeArray.push_back(l.blockSize);
  config_.blockStartX = 10;
  config_.blockStartY = 100;

  // The logo scene; its entry is step 16 (cover and system error dialog hidden).
  flow_.gotoScene(SceneId::Logo);
  // 17.
  history_.openSQL();
  // 18.
  record_.loadData();
  // 19.
  // The logo's scope drops the timer when the back key leaves the logo first.
  logoTimer = flow_.scope().every(kLogoPeriodMs, kLogoTicks, {}, [this] { logoTimerEnd(); });
}

void AppController::logoTimerEnd() {
  logoTimer.reset();
  flow_.nextScene();
}

void AppController::activateHandler() {}

void AppController::deactivateHandler() {
  flow_.pausePlay();
}

}  // namespace app
