/*
 * Runs one maze in the game scene: it builds the grid of blocks, turns swipes into slides of the
 * piece and notices when the piece reaches the exit. setLevel chooses sizes, art and centring, and
 * setMondai builds from them, so it must run second. A finished touch is measured against a
 * threshold, the slide rule gives the destination cell, and Player moves there frame by frame. The
 * goal check compares control positions, closes the controller and records the time. Block and
 * piece pointers refer into the scene tree, so they are dropped when it is cleared or left.
 */
#include "game/board.h"

#include <cmath>

#include "app/config.h"
#include "app/scene.h"
#include "app/scene_flow.h"
#include "game/play.h"
#include "rules/levels.h"

namespace game {

namespace {
constexpr int kGoalWaitTicks = 3;
constexpr int kGoalWaitPeriodMs = 1000;
}  // namespace

// ---- Player ----

Player::Player(Board& b, ui::Control& c) : board(&b), mc(&c) {
  mc->state = 1;
}

Player::~Player() {
  // The frame callback captures this, so it must be unregistered before the piece goes. Board
  // declares player after ctx, so the scheduler is still reachable when Board's own members are
  // destroyed.
  stopFrames();
}

void Player::stopFrames() {
  if (frameId_ != 0) board->ctx.pf.scheduler.removeFrame(frameId_);
  frameId_ = 0;
}

void Player::init(int column, int row) {
  posX = column;
  posY = row;
  const Board& b = *board;
  mc->rect.w = b.blockW;
  mc->rect.h = b.blockH;
  // Whole-number division: a 64-unit block gives 12 units a frame, so one cell takes six frames,
  // the last one cut short by the clamp in movePlayer. A block under 5 units would give 0 and the
  // piece would never arrive.
  moveRate = b.blockW / 5;
  // findBlock takes the row first, while init and moveToPos take the column first.
  if (ui::Control* block = b.findBlock(row, column)) mc->setPos(block->rect.x, block->rect.y);
  moveFlag = 0;
}

void Player::moveToPos(int column, int row) {
  // A slide under way can't be redirected. This also keeps frameId_ from being overwritten while
  // its callback is still registered.
  if (moveFlag != 0) return;
  targetX = column;
  targetY = row;
  const ui::Control* block = board->findBlock(row, column);
  tx_ = block ? block->rect.x : mc->rect.x;
  ty_ = block ? block->rect.y : mc->rect.y;
  moveX = mc->rect.x < tx_ ? moveRate : (mc->rect.x > tx_ ? -moveRate : 0);
  moveY = mc->rect.y < ty_ ? moveRate : (mc->rect.y > ty_ ? -moveRate : 0);
  frameId_ = board->ctx.flow.scope().onFrame([this] { movePlayer(); });
  moveFlag = 1;
}

void Player::movePlayer() {
  double x = std::trunc(mc->rect.x + moveX);
  double y = std::trunc(mc->rect.y + moveY);
  // Clamps an overshoot to the exact target: at 60 with a rate of 12 and a target of 64, 72
  // becomes 64. The arrival test below and the goal check both compare for equality and depend on
  // this.
  if ((moveX > 0 && x >= tx_) || (moveX < 0 && x <= tx_)) x = tx_;
  if ((moveY > 0 && y >= ty_) || (moveY < 0 && y <= ty_)) y = ty_;
  mc->setPos(x, y);
  if (x == tx_ && y == ty_) {
    // The cell changes on arrival, so during a slide posX and posY still name the cell it started
    // from.
    posX = targetX;
    posY = targetY;
    stopFrames();
    moveFlag = 0;
  }
}

// ---- Board ----

Board::~Board() {
  // The game scene's controls may already be gone; only drop what we registered.
  if (touchListener_ != 0) ctx.stage.removeTouchListener(touchListener_);
  if (goalFrame_ != 0) ctx.pf.scheduler.removeFrame(goalFrame_);
}

std::string Board::blockName(int row, int column) {
  std::string name = "b";
  name += std::to_string(row);
  name += '_';
  name += std::to_string(column);
  return name;
}

ui::Control* Board::findBlock(const std::string& name) const {
  auto it = blocks_.find(name);
  return it == blocks_.end() ? nullptr : it->second;
}

void Board::setLevel(int level) {
  const int L = level < 0 ? 0 : (level > 3 ? 3 : level);
  const app::Configuration& c = config;
  mapX = mapY = rules::level(L).mapSize;
  wallMC = c.wallMCArray[static_cast<std::size_t>(L)];
  spaceMC = c.spaceMCArray[static_cast<std::size_t>(L)];
  playerMC = c.playerMCArray[static_cast<std::size_t>(L)];
  blockW = blockH = c.blockSizeArray[static_cast<std::size_t>(L)];
  // Centres mapX + 1 columns: with a stage 640 wide, blocks of 32 and mapX 15, the start is (640 -
  // 512) / 2 = 64. setMondai reads it back from the shared config.
  config.blockStartX = (c.stageW - blockW * (mapX + 1)) / 2;
}

void Board::setMondai() {
  play.monCount = 1;
  play.showMazeNumber();
  mazeArray = addWall(makeNewMaze(mapX, mapY, ctx.pf.random, work));

  ui::Control& root = ctx.stage.scene();
  mazeBase = root.get("mazeBase");
  playerBase = root.get("playerBase");
  // Without both layers there is no piece, controller or running timer; the handlers below test
  // player for null.
  if (!mazeBase || !playerBase) return;
  blocks_.clear();
  const int startX = config.blockStartX;
  const int startY = config.blockStartY;
  for (std::size_t r = 0; r < mazeArray.size(); ++r) {
    // The exit is in the last column, one row above the bottom: b15_16 in a grid of 17 by 17.
    for (std::size_t col = 0; col < mazeArray[r].size(); ++col) {
      const bool wall = mazeArray[r][col] == 1;
      const std::string name = blockName(static_cast<int>(r), static_cast<int>(col));
      ui::Control& b = mazeBase->add(name, ui::Kind::Sprite,
                                     {static_cast<double>(startX + static_cast<int>(col) * blockW),
                                      static_cast<double>(startY + static_cast<int>(r) * blockH),
                                      static_cast<double>(blockW), static_cast<double>(blockH)});
      b.art = wall ? wallMC : spaceMC;
      b.state = wall ? ctx.user.monBaseType + 1 : 1;
      b.touchThrough = true;
      blocks_[name] = &b;
    }
  }
  // The exit block, found by its name once rather than on every frame.
  exitBlock_ = findBlock(static_cast<int>(mazeArray.size()) - 2,
                         static_cast<int>(mazeArray.empty() ? 0 : mazeArray[0].size()) - 1);
  // The exit's floor carries the goal marker.
  if (exitBlock_) exitBlock_->state = 2;
  // The blocks stay as they are for the whole game: the shell draws them once.
  mazeBase->still = true;
  ui::Control& pieceMC = playerBase->add("player", ui::Kind::Sprite);
  pieceMC.art = playerMC;
  pieceMC.touchThrough = true;
  // Needs the blocks in place, since init copies its position from the one at column 0, row 1.
  player = std::make_unique<Player>(*this, pieceMC);
  player->init(0, 1);
  addPlayerController();
  play.timerStart();
}

void Board::addPlayerController() {
  controllerPointArray.clear();
  controllerMaxPoint = 1;
  controllerThreshold = config.stageW / 3;
  // A non-zero id means already registered, so a repeated call adds no second listener.
  if (touchListener_ == 0) {
    touchListener_ =
        ctx.stage.addTouchListener([this](int id, ui::Point p) { controllerBeganHandler(id, p); },
                                   [this](int id, ui::Point p) { controllerEndHandler(id, p); },
                                   [this](int id) { controllerCancelHandler(id); });
  }
  // After the piece's movement, so the goal is seen in the frame the piece lands. Only a moving
  // piece can land on the exit, so the check needs no frames of its own.
  if (goalFrame_ == 0) {
    goalFrame_ = ctx.flow.scope().onFrame([this] { checkGoalHandler(); }, 1,
                                          platform::Scheduler::FrameNeed::Watches);
  }
}

void Board::removePlayerController() {
  if (touchListener_ != 0) ctx.stage.removeTouchListener(touchListener_);
  touchListener_ = 0;
  if (goalFrame_ != 0) ctx.pf.scheduler.removeFrame(goalFrame_);
  goalFrame_ = 0;
  controllerPointArray.clear();
}

void Board::controllerBeganHandler(int id, ui::Point p) {
  controllerPointArray.push_back({id, p.x, p.y, -1, -1});
  // A second finger cancels both touches.
  if (static_cast<int>(controllerPointArray.size()) > controllerMaxPoint)
    controllerPointArray.clear();
}

void Board::controllerCancelHandler(int id) {
  // A touch the system took away never ends: forget it, or it would count as a second finger.
  std::erase_if(controllerPointArray, [id](const TouchRecord& r) { return r.id == id; });
}

void Board::controllerEndHandler(int id, ui::Point p) {
  if (play.pauseMenuOpen()) {
    controllerPointArray.clear();
    return;
  }
  // Copy: a recognised swipe must not see the list change under it.
  std::vector<TouchRecord> records = controllerPointArray;
  for (TouchRecord& r : records) {
    // Just the touch that ended is measured, but the whole list is emptied afterwards.
    if (r.id != id) continue;
    r.endX = p.x;
    r.endY = p.y;
    checkControllerDirection(r);
  }
  controllerPointArray.clear();
}

void Board::checkControllerDirection(const TouchRecord& rec) {
  if (!player) return;
  const int sx = static_cast<int>(std::trunc(rec.startX));
  const int sy = static_cast<int>(std::trunc(rec.startY));
  const int ex = static_cast<int>(std::trunc(rec.endX));
  const int ey = static_cast<int>(std::trunc(rec.endY));
  if (ex == -1 || ey == -1) return;
  const int T = controllerThreshold;
  int dir = -1;
  // The distance must exceed the threshold: with T = 213 and a start at 100, an end at 313 is no
  // swipe and 314 is one to the right.
  if (sx - T > ex) dir = kLeft;
  if (sx + T < ex) dir = kRight;
  // A vertical result replaces a horizontal one.
  if (sy - T > ey) dir = kUp;
  // From (100, 100) to (400, 400) with T = 213, right is chosen first and then replaced by down.
  if (sy + T < ey) dir = kDown;
  if (dir < 0) return;
  const Cell dest = getPlayerNextPoint(dir);
  // The piece turns to face the swipe even if moveToPos then ignores it because a slide is under
  // way.
  player->mc->state = dir + 1;
  player->moveToPos(dest.x, dest.y);
}

Cell Board::getPlayerNextPoint(int direction) const {
  if (!player) return {0, 0};
  return game::getPlayerNextPoint(mazeArray, player->posX, player->posY, direction);
}

void Board::checkGoalHandler() {
  if (!player) return;
  const ui::Control* exitBlock = exitBlock_;
  if (!exitBlock) return;
  // Exact comparison of doubles works here because the piece's final position is copied from the
  // block's own rectangle.
  if (exitBlock->rect.x != player->mc->rect.x || exitBlock->rect.y != player->mc->rect.y) return;
  if (ui::Control* msg = ctx.stage.scene().get("goalMsgMC")) msg->visible = true;
  // Unregisters this very check as well as the touches, so one arrival is recorded once and no
  // swipe moves the piece during the wait.
  removePlayerController();
  play.timerStop();
  play.timeArray.push_back(play.reading());
  // The callback captures this; the handle is kept so that leave can drop the wait.
  goalTimer_ =
      ctx.flow.scope().every(kGoalWaitPeriodMs, kGoalWaitTicks, {}, [this] { play.waitMondai(); });
}

void Board::showBoard(bool on) {
  if (mazeBase) mazeBase->visible = on;
  if (playerBase) playerBase->visible = on;
}

void Board::dellAllBlocks() {
  // The block layer holds nothing but the blocks of mazeArray: clearing it removes each of them.
  if (mazeBase) mazeBase->removeAllChildren();
  blocks_.clear();
  exitBlock_ = nullptr;
  if (playerBase && player) {
    ui::Control* mc = player->mc;
    // The piece goes before its control, because its destructor stops the frames that move that
    // control. The pointer is saved first, as player is null afterwards.
    player.reset();
    playerBase->remove(*mc);
  }
  player.reset();
}

}  // namespace game

namespace game {

// Unlike dellAllBlocks, this touches no control, since the scene that held them is gone; it just
// unregisters callbacks and forgets pointers. The Board itself stays usable: the zeroed ids let
// addPlayerController register again.
void Board::leave() {
  removePlayerController();
  goalTimer_.reset();
  player.reset();
  blocks_.clear();
  exitBlock_ = nullptr;
  mazeBase = nullptr;
  playerBase = nullptr;
}

}  // namespace game
