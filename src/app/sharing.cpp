#include "app/sharing.h"

#include "app/app_controller.h"

namespace app {

// Filled in by the sharing work; until then the buttons only click.
void Sharing::goTwitter(ShareFrom) {
  app.sound.playSE("Tap");
}

void Sharing::goLine(ShareFrom) {
  app.sound.playSE("Tap");
}

void Sharing::goFacebook(ShareFrom) {
  app.sound.playSE("Tap");
}

}  // namespace app
