/*
 * Shows a static credits page in the player's language and leads back to the title. The controls
 * are laid out by build, which must come before enter, because enter looks the button up by name
 * in the stage's scene. Apart from the context no state is kept.
 */
#pragma once

#include <tuple>

#include "app/layout.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace screens {

// Who made the game, and the way back to the title.
class Credits : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Credits;
  using Parts = std::tuple<>;
  explicit Credits(const app::SceneContext& c) : Scene(c.pf.scheduler), ctx(c) {}

  app::SceneContext ctx;

  void build(ui::Control& root) override {
    using ui::Kind;
    // clang-format off
    static const app::ControlSpec kLayout[] = {
        {"creditsBg", Kind::Sprite, {0, 0, 480, 800}, "bg.plain"},
        {"headingMC", Kind::Text, {0, 40, 480, 60}, "heading", "クレジット", "Credits", "", true, 34},
        {"btnHome", Kind::Button, {140, 700, 200, 64}, "button.secondary", "タイトル", "Title"},
    };
    // clang-format on
    app::buildLayout(root, kLayout, ctx.ja());
    app::SceneFlow::addSharedOverlays(root);
  }
  void enter() override {
    ctx.flow.showCover(false);
    // The tap captures this scene; clearing it along with the control leaves no callback into a
    // scene that has gone.
    app::arm(
        ctx.stage.scene(), "btnHome",
        [this] {
          ctx.sound.playSE("Tap");
          ctx.flow.gotoScene(app::SceneId::Title);
        },
        [](ui::Control& c) { c.onTap = nullptr; });
  }
};

}  // namespace screens
