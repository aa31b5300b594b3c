#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/dialog.h"
#include "app/scene_context.h"
#include "platform/scheduler.h"
#include "ui/control.h"

namespace app {
class History;
class Rankings;
class SavedRecord;
}  // namespace app

namespace game {

class Board;
class Play;

// The pause menu `menuMC`: continue or end, for the game (scene 0) or the countdown (scene 1).
struct PauseMenu : app::Dialog {
  int scene = 0;
  void init(Play& play, int sceneValue = 0);
};

// The help window shown before the countdown; a cover itself.
struct HelpWindow : app::Dialog {
  void initWindow(Play& play);
  // Passed over (the player chose not to see it again): the countdown starts at once.
  void skip(Play& play);
  void closeWindow();

 private:
  Play* play_ = nullptr;
};

inline constexpr std::int64_t kTimeCap = 3599999;

// The count and game scenes but for the board: status bar, help window, countdown, stopwatch,
// pause menu and the wait between the goal and the result.
class Play {
 public:
  Play(const app::SceneContext& c, Board& b, app::SavedRecord& r, app::History& h,
       app::Rankings& rk)
      : ctx(c), board(b), record(r), history(h), rankings(rk) {}

  app::SceneContext ctx;
  Board& board;
  app::SavedRecord& record;
  app::History& history;
  app::Rankings& rankings;

  std::array<int, 2> timeRankArray{60000, 30000};
  std::vector<std::int64_t> timeArray;
  int monCount = 0;
  // Stopwatch.
  std::int64_t startTime = 0;
  std::int64_t endTime = 0;
  std::int64_t pastTime = 0;
  int gameTimerFlag = 0;

  PauseMenu menuMC;
  HelpWindow helpWindow;

  // Starts a play of `playLevel` (the select screen's choice, a retry from the result): the
  // countdown scene. The ranking lists open at the level of the last play started.
  void startPlay(int playLevel);
  // The level of the play under way, or of the last one.
  int gameLevel() const { return gameLevel_; }

  void buildCount(ui::Control& root);
  void buildGame(ui::Control& root);

  void initGameStatusDisp();
  void resetTimerDisp(int seconds = 0);
  void showMazeNumber();

  // Count scene.
  void setCountDown();
  void startToCountDown();
  void countDown();
  void removeAllCountEvent(ui::Control& c);
  void dispCountStopMenu();
  void countD_continueGame();
  void countD_exitGame();

  // Game scene.
  void setGame();
  void dispStopMenu();
  void dispGameStopMenu();
  void g_continueGame();
  void g_exitGame();
  void dellAllParts();
  void removeAllGameEvent(ui::Control& c);
  void waitMondai();

  // Stopwatch.
  void timerStart();
  void dispTime();
  void timerPause();
  void timerReStart();
  void timerStop();
  std::int64_t reading() const;
  bool paused() const { return paused_; }

  bool pauseMenuOpen() const;
  bool countDownRunning() const { return countDownTimer.active(); }

  platform::TimerHandle countDownTimer;
  platform::TimerHandle gameTimer;

 private:
  void showTime(std::int64_t t);
  void openPauseMenu(int scene);
  void armCountDown();  // the next one-second step of the countdown
  void armDisplay();    // the next 100 ms refresh of the stopwatch
  // The stopwatch's fields of the scene shown, found once per entry (they change ten times a
  // second) and dropped with the scene.
  ui::Control* timeMMC_ = nullptr;
  ui::Control* timeSMC_ = nullptr;
  ui::Control* timeMSMC_ = nullptr;
  bool paused_ = false;
  int gameLevel_ = 0;
  platform::TimerHandle waitTimer_;
};

}  // namespace game
