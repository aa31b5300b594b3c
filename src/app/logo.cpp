/*
 * Builds the static logo screen from a layout table and, on entry, hides the cover and the system
 * error.
 */
#include "app/logo.h"

#include "app/layout.h"

namespace app {

namespace {

// clang-format off
const ControlSpec kLogoLayout[] = {
    {.name = "logoBg", .kind = ui::Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.logo"},
    {.name = "logoMC", .kind = ui::Kind::Sprite, .rect = {40, 250, 400, 190}, .art = "logo"},
    {.name = "makerMC", .kind = ui::Kind::Text, .rect = {0, 700, 480, 40}, .ja = "MAZE GAMES",
     .en = "MAZE GAMES", .fontSize = 18, .color = 0xFF8A94A6},
};
// clang-format on

}  // namespace

void Logo::build(ui::Control& root) {
  buildLayout(root, kLogoLayout, ctx.ja());
  // Added after the table's rows, so that the overlays draw above the logo.
  SceneFlow::addSharedOverlays(root);
}

void Logo::enter() {
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
}

}  // namespace app
