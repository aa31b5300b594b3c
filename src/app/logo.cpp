#include "app/logo.h"

#include "app/layout.h"

namespace app {

namespace {

// clang-format off
const ControlSpec kLogoLayout[] = {
    {"logoBg", ui::Kind::Sprite, {0, 0, 480, 800}, "bg.logo"},
    {"logoMC", ui::Kind::Sprite, {40, 250, 400, 190}, "logo"},
    {"makerMC", ui::Kind::Text, {0, 700, 480, 40}, "", "MAZE GAMES", "MAZE GAMES", "", true, 18,
     ui::Align::Center, 0xFF8A94A6},
};
// clang-format on

}  // namespace

void Logo::build(ui::Control& root) {
  buildLayout(root, kLogoLayout, ctx.ja());
  SceneFlow::addSharedOverlays(root);
}

void Logo::enter() {
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
}

}  // namespace app
