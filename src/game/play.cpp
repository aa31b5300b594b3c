/*
 * Takes a play from the level choice through the countdown and the maze to the result scene.
 * startPlay stores the level and opens the Count scene, where closing the help window starts a
 * chain of one-second timers that ends in the Game scene. There setGame clears the last play's
 * values and hands over to the board, while a stopwatch reads the clock and refreshes its display
 * by timer. Both scenes share the status bar, the pause menu and the timer handles; pausing resets
 * the running handle and continuing arms a new one. waitMondai passes the finished time to the
 * result.
 */
#include "game/play.h"

#include <algorithm>

#include "app/app_controller.h"
#include "app/layout.h"
#include "app/scene.h"
#include "game/result.h"
#include "rules/levels.h"
#include "rules/time_text.h"

namespace game {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr int kCountStepMs = 1000;
// Affects only how often the digits are redrawn; the time itself comes from the clock in
// reading().
constexpr int kDisplayPeriodMs = 100;
constexpr int kGoalRecheckMs = 1000;
// States 1, 2 and 3 last one step each, so the Game scene opens 3 × 1000 = 3000 ms after the
// countdown starts, if it is not paused.
constexpr int kCountStates = 3;

// clang-format off
const ControlSpec kStatusBar[] = {
    {.name = "gameBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.game"},
    {.name = "statusBarMC", .kind = Kind::Sprite, .rect = {0, 0, 480, 92}, .art = "statusBar"},
    {.name = "levelMC", .kind = Kind::Sprite, .rect = {10, 20, 136, 52}, .art = "levelMC", .fontSize = 20},
    {.name = "timeMMC", .kind = Kind::Text, .rect = {158, 14, 54, 64}, .ja = "00", .en = "00",
     .fontSize = 40, .color = 0xFFFFFFFF},
    {.name = "timeSep1", .kind = Kind::Text, .rect = {212, 14, 14, 64}, .ja = "'", .en = "'",
     .fontSize = 40, .color = 0xFFFFFFFF},
    {.name = "timeSMC", .kind = Kind::Text, .rect = {226, 14, 54, 64}, .ja = "00", .en = "00",
     .fontSize = 40, .color = 0xFFFFFFFF},
    {.name = "timeSep2", .kind = Kind::Text, .rect = {280, 14, 16, 64}, .ja = "\"", .en = "\"",
     .fontSize = 40, .color = 0xFFFFFFFF},
    {.name = "timeMSMC", .kind = Kind::Text, .rect = {296, 14, 54, 64}, .ja = "00", .en = "00",
     .fontSize = 40, .color = 0xFFFFFFFF},
    {.name = "monNumLabel", .kind = Kind::Text, .rect = {350, 16, 40, 24}, .ja = "No.", .en = "No.",
     .fontSize = 14, .color = 0xFFB8C4E0},
    {.name = "monNumMC", .kind = Kind::Text, .rect = {350, 38, 40, 36}, .ja = "1", .en = "1",
     .fontSize = 26, .color = 0xFFFFFFFF},
    {.name = "btnStopGame", .kind = Kind::Button, .rect = {396, 16, 72, 60}, .art = "button.pause",
     .ja = "II", .en = "II", .fontSize = 26},
};
// clang-format on

// clang-format off
const ControlSpec kPauseMenu[] = {
    {.name = "menuMC", .kind = Kind::Container, .rect = {60, 250, 360, 300}, .art = "menuMC", .visible = false},
    {.name = "pauseTitle", .kind = Kind::Text, .rect = {0, 28, 360, 50}, .ja = "ポーズ",
     .en = "Paused", .parent = "menuMC", .fontSize = 32},
    {.name = "btnContinue", .kind = Kind::Button, .rect = {50, 110, 260, 68},
     .art = "button.primary", .ja = "つづける", .en = "Continue", .parent = "menuMC",
     .fontSize = 26},
    {.name = "btnGameEnd", .kind = Kind::Button, .rect = {50, 200, 260, 68}, .art = "button",
     .ja = "やめる", .en = "Quit", .parent = "menuMC", .fontSize = 26},
};
// clang-format on

// clang-format off
const ControlSpec kCount[] = {
    {.name = "countMC", .kind = Kind::Sprite, .rect = {140, 290, 200, 200}, .art = "countMC", .visible = false},
};
// clang-format on

// clang-format off
const ControlSpec kHelp[] = {
    {.name = "helpWindow", .kind = Kind::Cover, .rect = {0, 0, 480, 800}, .art = "helpWindow", .visible = false},
    {.name = "helpTitle", .kind = Kind::Text, .rect = {40, 150, 400, 50}, .ja = "あそびかた",
     .en = "How to play", .parent = "helpWindow", .fontSize = 32},
    {.name = "helpText", .kind = Kind::Text, .rect = {50, 220, 380, 260},
     .ja = "画面をスワイプすると、コマが\nその方向にすべります。\n\nカベにぶつかるか、わき道の\nある所で止まります。\n\n" "右下の出口をめざそう！",
     .en = "Swipe the screen and your piece\nslides that way.\n\nIt stops at a wall or where\na side path " "opens.\n\nHead for the exit at the\nbottom right!",
     .parent = "helpWindow"},
    {.name = "btn0", .kind = Kind::Button, .rect = {90, 520, 300, 68}, .art = "button.primary",
     .ja = "スタート", .en = "Start", .parent = "helpWindow", .fontSize = 26},
    {.name = "btn1", .kind = Kind::Button, .rect = {90, 610, 300, 60}, .art = "button.secondary",
     .ja = "次から表示しない", .en = "Don't show this again", .parent = "helpWindow",
     .fontSize = 20},
};
// clang-format on

// clang-format off
const ControlSpec kGame[] = {
    {.name = "mazeBase", .kind = Kind::Container, .rect = {0, 0, 480, 800}},
    {.name = "playerBase", .kind = Kind::Container, .rect = {0, 0, 480, 800}},
    {.name = "goalMsgMC", .kind = Kind::Sprite, .rect = {40, 330, 400, 140}, .art = "goalMsg",
     .ja = "ゴール！", .en = "GOAL!", .visible = false, .fontSize = 56},
};
// clang-format on

}  // namespace

// ---- Layouts ----

void Play::buildCount(ui::Control& root) {
  const bool ja = app.ja();
  app::buildLayout(root, kStatusBar, ja);
  app::buildLayout(root, kCount, ja);
  // Later controls lie above earlier ones, so the cover goes over the status bar and the countdown
  // picture but under the pause menu.
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kPauseMenu, ja);
  // Above the stop button, so it cannot be pressed before the countdown begins.
  app::buildLayout(root, kHelp, ja);
  app::SceneFlow::addSystemErrorDialog(root);
}

void Play::buildGame(ui::Control& root) {
  const bool ja = app.ja();
  app::buildLayout(root, kStatusBar, ja);
  app::buildLayout(root, kGame, ja);
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kPauseMenu, ja);
  app::SceneFlow::addSystemErrorDialog(root);
}

// Common entry step of both scenes. It needs the scene's controls to be built already, since it
// looks them up by name.
void Play::initGameStatusDisp() {
  ui::Control& root = app.stageMC.scene();
  timeMMC_ = root.get("timeMMC");
  timeSMC_ = root.get("timeSMC");
  timeMSMC_ = root.get("timeMSMC");
  // The controls go with the scene, so the pointers are cleared at its end; showTime skips null
  // fields.
  app.flow.scope().onEnd([this] { timeMMC_ = timeSMC_ = timeMSMC_ = nullptr; });
  app.flow.showCover(false);
  if (ui::Control* m = root.get("menuMC")) m->visible = false;
  if (ui::Control* l = root.get("levelMC")) {
    // Levels count from 0 and picture states from 1: level 0 shows state 1.
    l->state = gameLevel + 1;
    l->text = app.levelName(gameLevel);
  }
  resetTimerDisp(0);
  showMazeNumber();
}

void Play::resetTimerDisp(int seconds) {
  // Widened before multiplying, so a large number of seconds cannot overflow int.
  showTime(static_cast<std::int64_t>(seconds) * 1000);
}

void Play::showMazeNumber() {
  // A game is one maze: the number shown is always 1.
  static const std::string kMazeNumber("1");
  if (ui::Control* n = app.stageMC.scene().get("monNumMC")) n->text = kMazeNumber;
}

void Play::showTime(std::int64_t t) {
  const rules::TimeDigits d = rules::timeDigits(t);
  if (timeMMC_) timeMMC_->text = d.m;
  if (timeSMC_) timeSMC_->text = d.s;
  if (timeMSMC_) timeMSMC_->text = d.ms;
}

bool Play::pauseMenuOpen() const {
  return menuMC.shown();
}

// ---- Count scene ----

void Play::startPlay(int playLevel) {
  // Set before the scene change, because the scenes read the level when they are entered.
  gameLevel = playLevel;
  app.flow.gotoScene(app::SceneId::Count);
}

void Play::setCountDown() {
  initGameStatusDisp();
  ui::Control& root = app.stageMC.scene();
  app::arm(
      root, "btnStopGame",
      [this] {
        app.sound.playSE("Tap");
        dispCountStopMenu();
      },
      [this](ui::Control& c) { removeAllCountEvent(c); });
  if (app.user.dispHelpFlag == 1) {
    // initWindow is not run on this path, so rootMC is set here; closeWindow needs it to reach
    // startToCountDown.
    helpWindow.rootMC = &app;
    helpWindow.closeWindow();
  } else {
    helpWindow.initWindow(app);
  }
}

void HelpWindow::initWindow(app::AppController& root) {
  if (!show(root, "helpWindow", false)) return;
  for (const char* name : {"btn0", "btn1"}) {
    // The digit in the name is the flag value: "btn1" gives '1' - '0' = 1, which makes
    // setCountDown pass over the window next time. It is stored before closeWindow, which leads on
    // to saveData.
    const int value = name[3] - '0';
    arm(name, [this, value] {
      rootMC->user.dispHelpFlag = value;
      closeWindow();
    });
  }
}

void HelpWindow::closeWindow() {
  disarm();
  hide(app::Cover::Keep);
  rootMC->play.startToCountDown();
}

void Play::startToCountDown() {
  app.flow.sceneNo = 3;
  app.user.playCount = app.user.maxPlayCount;
  app.saveData();
  ui::Control& root = app.stageMC.scene();
  if (ui::Control* c = root.get("countMC")) {
    c->state = 1;
    c->visible = true;
    // Leaving the scene stops the countdown.
    c->onRemoved = [this](ui::Control& ctl) { removeAllCountEvent(ctl); };
  }
  app.sound.playSE("Decide");
  armCountDown();
}

void Play::armCountDown() {
  countDownTimer = app.flow.scope().after(kCountStepMs, [this] { countDown(); });
}

// With state 1 shown at the start, the first two calls move to 2 and 3 and arm another step; the
// third finds 3 and opens the Game scene. A missing countMC also goes straight there.
void Play::countDown() {
  countDownTimer.reset();
  app.sound.playSE("Decide");
  ui::Control* c = app.stageMC.scene().get("countMC");
  if (c && c->state < kCountStates) {
    ++c->state;
    armCountDown();
  } else {
    app.flow.gotoScene(app::SceneId::Game);
  }
}

// Serves both the stop button and the countdown picture, so removing either one stops the
// countdown. Only the button was given an onTap here, hence the name test.
void Play::removeAllCountEvent(ui::Control& c) {
  countDownTimer.reset();
  c.onRemoved = nullptr;
  if (c.name == "btnStopGame") c.onTap = nullptr;
}

void Play::openPauseMenu(int scene) {
  // The buttons are armed only if the menu really opened.
  if (menuMC.show(app, "menuMC")) menuMC.init(scene);
}

void Play::dispCountStopMenu() {
  if (!app.flow.isShown(app::SceneId::Count)) return;
  // Stopped before the menu opens, or the countdown could change the scene behind it.
  countDownTimer.reset();
  openPauseMenu(1);
}

void PauseMenu::init(int sceneValue) {
  scene = sceneValue;
  arm("btnContinue", [this] {
    if (scene == 0)
      rootMC->play.g_continueGame();
    else
      rootMC->play.countD_continueGame();
  });
  arm("btnGameEnd", [this] {
    if (scene == 0)
      rootMC->play.g_exitGame();
    else
      rootMC->play.countD_exitGame();
  });
}

// Starts the interrupted step over: after a pause 700 ms into a step, the next picture still takes
// a full 1000 ms. The scene check keeps the timer from being armed elsewhere.
void Play::countD_continueGame() {
  if (!app.flow.isShown(app::SceneId::Count)) return;
  armCountDown();
  app.sound.playSE("Tap");
  menuMC.hide();
}

void Play::countD_exitGame() {
  app.sound.playSE("Tap");
  // An abandoned play passes 0 where the result scene passes the finished time.
  app.savePlayData(0);
  app.flow.sceneNo = 0;
  app.flow.gotoScene(app::SceneId::Select);
}

// ---- Game scene ----

void Play::setGame() {
  initGameStatusDisp();
  // waitMondai reports the first entry, so one left from the previous play would be taken for this
  // play's time.
  timeArray.clear();
  gameTimerFlag = 0;
  paused_ = false;
  monCount = 0;
  ui::Control& root = app.stageMC.scene();
  app::arm(
      root, "btnStopGame", [this] { dispStopMenu(); },
      [this](ui::Control& c) { removeAllGameEvent(c); });
  timeRankArray = rules::level(gameLevel).timeRanks;
  app.board.setLevel(gameLevel);
  if (ui::Control* g = root.get("goalMsgMC")) g->visible = false;
  app.sound.playBGM(1);
  app.flow.sceneNo = 2;
  // Comes last, so the board starts with the level, flags and display already set.
  app.board.setMondai();
}

void Play::dispStopMenu() {
  app.sound.playSE("Tap");
  dispGameStopMenu();
}

void Play::dispGameStopMenu() {
  if (!app.flow.isShown(app::SceneId::Game)) return;
  // The clock halts first, so time spent in the menu is not counted.
  timerPause();
  openPauseMenu(0);
  app.board.showBoard(false);
  app.sound.playBGM(0);
}

void Play::g_continueGame() {
  // Does nothing once the stopwatch has been stopped, so continuing from the menu cannot restart a
  // finished time.
  timerReStart();
  app.sound.playSE("Tap");
  menuMC.hide();
  app.board.showBoard(true);
  app.sound.playBGM(1);
}

void Play::g_exitGame() {
  app.sound.playSE("Tap");
  timerStop();
  dellAllParts();
  app.savePlayData(0);
  app.flow.gotoScene(app::SceneId::Select);
}

void Play::dellAllParts() {
  app.board.removePlayerController();
  app.board.dellAllBlocks();
}

// Runs for the stop button as the scene's cleanup. Both timers are reset so that neither the
// display refresh nor the goal wait fires afterwards.
void Play::removeAllGameEvent(ui::Control& c) {
  app.sound.playBGM(0);
  c.onTap = nullptr;
  c.onRemoved = nullptr;
  gameTimer.reset();
  waitTimer_.reset();
  app.board.leave();
  app.flow.sceneNo = 0;
}

// Holds the result back while the pause menu is open, looking again every second. Quitting from
// the menu leaves the scene, whose cleanup cancels the wait.
void Play::waitMondai() {
  if (pauseMenuOpen()) {
    waitTimer_ = app.flow.scope().after(kGoalRecheckMs, [this] { waitMondai(); });
    return;
  }
  app.board.dellAllBlocks();
  app.scene<Result>().open(gameLevel, timeArray.empty() ? 0 : timeArray.front());
}

// ---- Stopwatch ----

void Play::armDisplay() {
  gameTimer = app.flow.scope().after(kDisplayPeriodMs, [this] { dispTime(); });
}

// pastTime collects the finished stretches between pauses, and startTime marks the beginning of
// the current one.
void Play::timerStart() {
  pastTime = 0;
  startTime = app.now();
  paused_ = false;
  armDisplay();
  gameTimerFlag = 1;
}

// Example: started at 10000 and paused at 14000, it reads 4000 throughout the pause; restarted at
// 20000, it reads 4000 + 1500 = 5500 at 21500. Once stopped, endTime takes the place of the
// current clock. The value is not capped here.
std::int64_t Play::reading() const {
  std::int64_t t;
  if (gameTimerFlag == 1)
    t = paused_ ? pastTime : pastTime + (app.now() - startTime);
  else
    t = paused_ ? pastTime : pastTime + (endTime - startTime);
  return t;
}

void Play::dispTime() {
  // The cap of 3599999 ms is 59 min 59.999 s, which keeps the minutes within two digits.
  showTime(std::min(reading(), kTimeCap));
  armDisplay();
}

void Play::timerPause() {
  // A second pause would add the same stretch to pastTime again.
  if (gameTimerFlag == 0 || paused_) return;
  gameTimer.reset();
  pastTime += app.now() - startTime;
  paused_ = true;
}

void Play::timerReStart() {
  if (gameTimerFlag == 0) return;
  // Expects timerPause to have added the elapsed stretch to pastTime; moving startTime without
  // that would lose it.
  startTime = app.now();
  paused_ = false;
  armDisplay();
}

void Play::timerStop() {
  if (gameTimerFlag == 0) return;
  gameTimerFlag = 0;
  gameTimer.reset();
  // Must be set before reading(), which uses it now that the flag is 0. If the stopwatch was
  // paused, reading() returns pastTime and the pause stays uncounted.
  endTime = app.now();
  showTime(std::min(reading(), kTimeCap));
}

}  // namespace game
