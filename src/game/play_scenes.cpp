#include "game/play_scenes.h"

#include "app/app_controller.h"

namespace game {

void CountScene::build(ui::Control& root) {
  app.play.buildCount(root);
}
void CountScene::enter() {
  app.play.setCountDown();
}

void GameScene::build(ui::Control& root) {
  app.play.buildGame(root);
}
void GameScene::enter() {
  app.play.setGame();
}

}  // namespace game
