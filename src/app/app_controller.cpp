#include "app/app_controller.h"

#include <cstdio>

#include "app/layout.h"
#include "storage/day_string.h"

namespace app {

namespace {

constexpr int kLogoPeriodMs = 1000;
constexpr int kLogoTicks = 3;

// clang-format off
const ControlSpec kLogoLayout[] = {
    {"logoBg", ui::Kind::Sprite, {0, 0, 480, 800}, "bg.logo"},
    {"logoMC", ui::Kind::Sprite, {40, 250, 400, 190}, "logo"},
    {"makerMC", ui::Kind::Text, {0, 700, 480, 40}, "", "MAZE GAMES", "MAZE GAMES", "", true, 18,
     ui::Align::Center, 0xFF8A94A6},
};
// clang-format on

}  // namespace

AppController::AppController(platform::Platform& platform, DeploymentSettings s)
    : pf(platform),
      settings(std::move(s)),
      flow(*this),
      sound(*this),
      record(*this),
      history(*this),
      title(*this),
      play(*this),
      board(*this),
      result(*this),
      select(*this),
      howto(*this),
      plain(*this) {}

AppController::~AppController() {
  // Removal handlers reach into components: run them while everything still exists. Sounds still
  // playing must not call back into a destroyed controller.
  stageMC.clearScene();
  sound.stopAll();
}

bool AppController::ja() const {
  return pf.appInfo.languageCode() == "ja";
}

std::string AppController::levelName(int level) const {
  static const char* const kEnglish[4] = {"Easy", "Normal", "Hard", "Expert"};
  if (level < 0 || level > 3) return "";
  if (ja() && config.rankNameArray.size() == 4)
    return config.rankNameArray[static_cast<std::size_t>(level)];
  return kEnglish[level];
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
  config.rankNameArray = {"やさしい", "ふつう", "むずかしい", "激むずかしい"};
  user.lockLevel = storage::savedIntDefault(storage::save_pos::lockLevel);
  user.monBaseType = storage::savedIntDefault(storage::save_pos::monBaseType);
  user.soundFlag = storage::savedBoolDefault(storage::save_pos::soundFlag);
  if (config.DemoEventFlag == 1) user.lockLevel = 1;
  // 5.
  score = 0;
  totalTime = 0;
  gameLevel = 0;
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
  config.sBaseURL =
      config.serverTypeFlag == 0 ? settings.productionBaseURL : settings.stagingBaseURL;
  // 12-13: text is UTF-8 throughout; keys and activation arrive through the public handlers.
  // 14.
  GPGFlag = 0;
  config.dataLinkFileName = config.serverTypeFlag == 0 ? ".corvelEduID" : ".corvelEduIDTest";
  // 15.
  config.blockSizeArray = {24, 18, 15, 12};
  config.blockStartX = 10;
  config.blockStartY = 100;

  // The logo scene.
  flow.current = SceneId::Logo;
  stageMC.clearScene();
  buildLayout(stageMC.scene(), kLogoLayout, ja());
  SceneFlow::addSharedOverlays(stageMC.scene());
  // 16.
  flow.showCover(false);
  flow.hideSystemError();
  // 17.
  history.openSQL();
  // 18.
  record.loadData();
  // 19.
  logoTimer = platform::TimerHandle(
      scheduler(), scheduler().every(kLogoPeriodMs, kLogoTicks, {}, [this] { logoTimerEnd(); }));
}

void AppController::logoTimerEnd() {
  logoTimer.reset();
  // The back key may already have left the logo; advancing then would skip a screen.
  if (flow.current == SceneId::Logo) flow.nextScene();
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

std::string AppController::todayString() const {
  return storage::dayString(pf.clock.localTime());
}

std::string AppController::getNewDate(const std::string& date, int months) const {
  return storage::getNewDate(date, months);
}

bool AppController::checkDate(const std::string& a, const std::string& b) const {
  return storage::checkDate(a, b);
}

void AppController::t_checkPlayCount() {
  const std::string today = todayString();
  if (user.lastStartedDate == today) return;
  checkMaxPlayCount(user.lastStartedDate, today);
  user.playCount = user.maxPlayCount;
  saveData();
}

void AppController::checkMaxPlayCount(const std::string& last, const std::string& today) {
  if (user.lastStartedDate == today) return;
  user.maxPlayCount =
      storage::checkMaxPlayCount(last, today, user.maxPlayCount, confirmedFriends());
  user.lastStartedDate = today;
  saveData();
}

int AppController::confirmedFriends() const {
  int n = 0;
  for (const auto& f : friendList) n += f.status == 1;
  return n;
}

void AppController::checkLockRelease() {
  if (user.lockLevel == 0 && confirmedFriends() >= 2) {
    // The unlock notice belongs to the friend list screen (the select scene has a dialog of the
    // same name: never show that one here).
    ui::Control* menu =
        flow.isShown(SceneId::FriendList) ? stageMC.scene().find("menuLock") : nullptr;
    if (menu) {
      flow.showCover(true);
      menu->visible = true;
    }
    user.lockLevel = 1;
  }
}

bool AppController::fourthLevelOpen() const {
  return storage::isFourthLevelOpen(user.lockLevel, user.maxPlayCount);
}

void AppController::getNewsCount() {}

void AppController::loadDayStartFriendList(std::function<void()> continuation) {
  friendList.clear();
  if (continuation) continuation();
}

}  // namespace app
