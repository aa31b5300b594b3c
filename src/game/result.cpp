/*
 * Shows the outcome of a finished play and reports it. open stores the level and capped time
 * before changing scene, and setResult reads them on entry to fill the display, save the play,
 * work out the mark and arm the buttons. With an account the score goes to the rankings at once;
 * without one, a join button leads through name entry, which carries the same level, score and
 * time. Failures come back through callbacks that open the error dialog over the cover.
 */
#include "game/result.h"

#include <algorithm>
#include <array>

#include "app/layout.h"
#include "game/play.h"
#include "rules/levels.h"
#include "rules/time_text.h"

namespace game {

using app::ControlSpec;
using ui::Kind;

namespace {

// clang-format off
const ControlSpec kResult[] = {
    {.name = "resultBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.result"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 56}, .art = "heading",
     .ja = "けっか", .en = "Result", .fontSize = 36},
    {.name = "gameLevelMC", .kind = Kind::Sprite, .rect = {150, 120, 180, 52}, .art = "levelMC"},
    {.name = "resultCard", .kind = Kind::Sprite, .rect = {40, 196, 400, 270}, .art = "card"},
    {.name = "timeLabel", .kind = Kind::Text, .rect = {40, 210, 400, 36}, .ja = "タイム",
     .en = "Time", .color = 0xFF5A6478},
    {.name = "resultMCT", .kind = Kind::Text, .rect = {40, 246, 400, 90}, .ja = "00'00\"00",
     .en = "00'00\"00", .fontSize = 64, .color = 0xFF1F2A44},
    {.name = "totalMark", .kind = Kind::Sprite, .rect = {90, 346, 300, 100}, .art = "markMC"},
    {.name = "btnRetry", .kind = Kind::Button, .rect = {60, 490, 360, 76}, .art = "button.primary",
     .ja = "もう一度", .en = "Play again", .fontSize = 28},
    {.name = "btnJoinRank", .kind = Kind::Button, .rect = {60, 490, 360, 76},
     .art = "button.primary", .ja = "ランキングに参加", .en = "Join the ranking", .fontSize = 26},
    {.name = "btnSelect", .kind = Kind::Button, .rect = {60, 584, 170, 64}, .art = "button",
     .ja = "レベル選択", .en = "Levels"},
    {.name = "btnRanking", .kind = Kind::Button, .rect = {250, 584, 170, 64}, .art = "button",
     .ja = "ランキング", .en = "Ranking"},
    {.name = "btnHome", .kind = Kind::Button, .rect = {140, 672, 200, 64},
     .art = "button.secondary", .ja = "タイトル", .en = "Title"},
};
// clang-format on

}  // namespace

void Result::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kResult, ja);
  // Added before the dialogs so that it lies under them and over the result's own buttons.
  app::SceneFlow::addCover(root);
  app::RegistrationDialogs::build(root, ja);
  app::SceneFlow::addSystemErrorDialog(root);
}

// The way into this scene after a play: the values must be stored before gotoScene, as setResult
// takes them from the members.
void Result::open(int playLevel, std::int64_t playMs) {
  gameLevel = playLevel;
  // The cap is applied while the value is still 64-bit, so the cast to int cannot overflow.
  totalTime = static_cast<int>(std::min(playMs, kTimeCap));
  score = 100;
  ctx.flow.gotoScene(kId);
}

void Result::setResult() {
  ui::Control& root = ctx.stage.scene();
  if (ui::Control* l = root.get("gameLevelMC")) {
    l->state = gameLevel + 1;
    l->text = ctx.levelName(gameLevel);
  }
  // Starts from a clear screen: cover and dialogs are hidden before anything below, such as a
  // failed score, can open one.
  ctx.flow.showCover(false);
  app::RegistrationDialogs::hideAll(root);
  ctx.flow.hideSystemError();
  if (ui::Control* t = root.get("resultMCT")) t->text = rules::timeText(totalTime);
  history.savePlayData(totalTime);
  const std::array<int, 2> ranks = rules::level(gameLevel).timeRanks;
  mark = rules::markFor(totalTime, ranks[0], ranks[1]);
  if (ui::Control* m = root.get("totalMark")) m->state = mark;

  // Gives every button the same cleanup, so a removed button loses both its handlers.
  auto arm = [this, &root](const char* name, std::function<void()> fn) {
    app::arm(root, name, std::move(fn), [this](ui::Control& c) { removeAllResultEvent(c); });
  };
  arm("btnSelect", [this] { r_goSelect(); });
  arm("btnHome", [this] { r_goHome(); });
  arm("btnRanking", [this] { r_goRanking(); });
  arm("btnRetry", [this] { r_goGame(); });
  arm("btnJoinRank", [this] { r_joinRank(); });
  const bool account = !ctx.user.userID.empty();
  // Retry and join occupy the same rectangle, so exactly one of them may be visible.
  if (ui::Control* b = root.get("btnRetry")) b->visible = account;
  if (ui::Control* b = root.get("btnJoinRank")) b->visible = !account;
  if (account) sendScore(ctx.user.secretID);
  // The game service hears of every play, with or without an account.
  gameService.sendScoreGC(score, totalTime, gameLevel);
  gameService.sendAchieveGPG(gameLevel, mark);
}

void Result::sendScore(const std::string& secretID) {
  // The error callback opens a dialog in this scene, so it is wrapped in the scene scope's guard.
  rankings.sendScore(secretID, {gameLevel, score, totalTime}, ctx.pf.appInfo.osName(),
                     scope().guard([this](const std::string& text) { showScoreError(text); }));
}

void Result::showScoreError(const std::string& text) {
  // The cover is raised here because a score can fail with no dialog open, when the result's
  // buttons are still uncovered.
  ctx.flow.showCover(true);
  registration.openError(ctx, kScNo, text, *this);
}

void Result::removeAllResultEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

void Result::r_goSelect() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Select);
}

void Result::r_goHome() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

void Result::r_goRanking() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

void Result::r_goGame() {
  ctx.sound.playSE("Tap");
  // Goes back through the countdown at the same level.
  play.startPlay(gameLevel);
}

void Result::r_joinRank() {
  ctx.sound.playSE("Tap");
  if (ui::Control* e = ctx.stage.scene().get("menuError")) e->visible = false;
  // Stays up from here through name entry and its reply, until clearMenus takes it down.
  ctx.flow.showCover(true);
  r_joinRankContinue();
}

void Result::r_joinRankContinue() {
  r_nameEntry();
}

void Result::r_nameEntry() {
  registration.openEntry(ctx, kScNo, *this);
}

void Result::r_decideName(const std::string& name) {
  ctx.sound.playSE("Tap");
  // Only the entry dialog goes; the cover is kept so the buttons below stay blocked until one of
  // the callbacks opens the next dialog.
  registration.menuEntry.hide(app::Cover::Keep);
  // The callbacks are, in order: registered, name refused, request failed, and score not sent. The
  // refused case passes the name on to its dialog.
  accounts.nameEntry(
      name, kScNo, {gameLevel, score, totalTime},
      {
          [this] {
            registration.openComplete(ctx, *this);
            ui::Control& root = ctx.stage.scene();
            // The player now has an account, so the buttons are swapped just as setResult would
            // show them on a new entry.
            if (ui::Control* b = root.get("btnJoinRank")) b->visible = false;
            if (ui::Control* b = root.get("btnRetry")) b->visible = true;
          },
          [this, name] { registration.openRefused(ctx, kScNo, name, *this); },
          [this](const std::string& text) { registration.openError(ctx, kScNo, text, *this); },
          [this](const std::string& text) { showScoreError(text); },
      });
}

void Result::r_closeMenu() {
  ctx.sound.playSE("Tap");
  clearMenus();
}

// Closes the dialogs without a sound; r_closeMenu adds the tap sound for the player's own press.
void Result::clearMenus() {
  ctx.flow.showCover(false);
  app::RegistrationDialogs::hideAll(ctx.stage.scene());
}

}  // namespace game
