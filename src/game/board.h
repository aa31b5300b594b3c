#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/scene_context.h"
#include "game/maze_generator.h"
#include "game/slide_rule.h"
#include "platform/scheduler.h"
#include "ui/control.h"

namespace app {
struct Configuration;
}

namespace game {

class Board;
class Play;

// The player's piece: one per game, on the board's player layer.
class Player {
 public:
  Player(Board& board, ui::Control& mc);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  Board* board;
  ui::Control* mc;  // its display control; state 1 up, 2 right, 3 down, 4 left
  int posX = 0, posY = 0;
  int targetX = 0, targetY = 0;
  int moveX = 0, moveY = 0;
  int moveFlag = 0;
  int moveRate = 0;

  void init(int column, int row);
  void moveToPos(int column, int row);
  void movePlayer();

 private:
  double tx_ = 0, ty_ = 0;
  platform::Scheduler::Id frameId_ = 0;
  void stopFrames();
};

// One open touch: [touch ID, start x, start y, end x, end y]; -1 in the end fields until it ends.
struct TouchRecord {
  int id = 0;
  double startX = 0, startY = 0;
  double endX = -1, endY = -1;
};

// The board part of the game scene: the blocks, the piece, the swipe controller and the goal.
class Board {
 public:
  // `config` is the app's: the entry centres the board in its blockStartX.
  Board(const app::SceneContext& c, app::Configuration& config, Play& p)
      : ctx(c), config(config), play(p) {}
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  app::SceneContext ctx;
  app::Configuration& config;
  Play& play;

  int mapX = 0, mapY = 0;
  int blockW = 0, blockH = 0;
  std::string wallMC, spaceMC, playerMC;
  Grid mazeArray;
  MazeWork work;  // roomArray, wallVArray, wallHArray of the last generation
  ui::Control* mazeBase = nullptr;
  ui::Control* playerBase = nullptr;
  std::unique_ptr<Player> player;
  std::vector<TouchRecord> controllerPointArray;
  int controllerMaxPoint = 1;
  int controllerThreshold = 160;

  // Level set-up of the game scene entry (sizes, kinds, centring).
  void setLevel(int gameLevel);
  void setMondai();
  void addPlayerController();
  void removePlayerController();
  void resetControllerPointArray() { controllerPointArray.clear(); }
  void controllerBeganHandler(int id, ui::Point p);
  void controllerEndHandler(int id, ui::Point p);
  void controllerCancelHandler(int id);
  void checkControllerDirection(const TouchRecord& record);
  Cell getPlayerNextPoint(int direction) const;
  void checkGoalHandler();
  void dellAllBlocks();
  // Hidden under the pause menu, so a pause gives no time to study the maze.
  void showBoard(bool on);
  // The game scene is gone: drop every reference into it and every handler.
  void leave();

  // Blocks are found by name, "b<row>_<column>".
  static std::string blockName(int row, int column);
  ui::Control* findBlock(const std::string& name) const;
  ui::Control* findBlock(int row, int column) const { return findBlock(blockName(row, column)); }
  bool controllerActive() const { return touchListener_ != 0; }

 private:
  std::unordered_map<std::string, ui::Control*> blocks_;
  ui::Control* exitBlock_ = nullptr;
  int touchListener_ = 0;
  platform::Scheduler::Id goalFrame_ = 0;
  platform::TimerHandle goalTimer_;
};

}  // namespace game
