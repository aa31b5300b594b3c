/*
 * Forwards the building and entry of both scenes to the shared Play object, which does the work.
 */
#include "game/play_scenes.h"

#include "game/play.h"

namespace game {

void CountScene::build(ui::Control& root) {
  play.buildCount(root);
}
void CountScene::enter() {
  play.setCountDown();
}

void GameScene::build(ui::Control& root) {
  play.buildGame(root);
}
void GameScene::enter() {
  play.setGame();
}

}  // namespace game
