/*
 * Builds the credits page from a fixed table of controls, then arms its one button, which returns
 * to the title.
 */
#include "screens/info/credits.h"

#include "app/layout.h"

namespace screens {

namespace {

// clang-format off
const app::ControlSpec kLayout[] = {
    {"creditsBg", ui::Kind::Sprite, {0, 0, 480, 800}, "bg.plain"},
    {"headingMC", ui::Kind::Text, {0, 40, 480, 60}, "heading", "クレジット", "Credits", "", true, 34},
    {"btnHome", ui::Kind::Button, {140, 700, 200, 64}, "button.secondary", "タイトル", "Title"},
};
// clang-format on

}  // namespace

void Credits::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  app::SceneFlow::addSharedOverlays(root);
}

void Credits::enter() {
  // The handler captures this scene, so it is cleared when the control is removed.
  app::arm(
      ctx.stage.scene(), "btnHome", [this] { ctx.flow.gotoScene(app::SceneId::Title); },
      [](ui::Control& c) { c.onTap = nullptr; });
}

}  // namespace screens
