/*
 * Lays out a placeholder page from a fixed set of controls plus one button per link, then arms
 * those buttons by name so that a tap plays a sound and changes scene. build must have put the
 * controls in the current scene before setPage runs, since both work from the same link names.
 */
#include "app/coming_soon.h"

#include "app/app_controller.h"
#include "app/layout.h"

namespace app {

void ComingSoon::build(ui::Control& root) {
  const bool japanese = app.ja();
  // clang-format off
  const ControlSpec base[] = {
      {"plainBg", ui::Kind::Sprite, {0, 0, 480, 800}, "bg.plain"},
      {"headingMC", ui::Kind::Text, {0, 40, 480, 60}, "heading", page_.ja, page_.en, "", true, 34},
      {"noteMC", ui::Kind::Text, {40, 520, 400, 60}, "", "この画面はまもなく登場します",
       "This screen is coming soon", "", true, 20, ui::Align::Center, 0xFF8A94A6},
      {"btnBack", ui::Kind::Button, {140, 680, 200, 64}, "button", "もどる", "Back"},
  };
  // clang-format on
  buildLayout(root, base, japanese);
  // Buttons are 72 tall and step by 96, so three links span 180 to 444 and stay above the note at
  // 520.
  double y = 180;
  for (const Link& l : page_.links) {
    ui::Control& b = root.add(l.name, ui::Kind::Button, {90, y, 300, 72});
    b.art = "button";
    b.text = japanese ? l.ja : l.en;
    b.fontSize = 24;
    y += 96;
  }
  SceneFlow::addCover(root);
  addDialogs(root);
  SceneFlow::addSystemErrorDialog(root);
}

void ComingSoon::setPage() {
  app.flow.showCover(false);
  app.flow.hideSystemError();
  ui::Control& root = app.stageMC.scene();
  auto link = [this, &root](const char* name, SceneId to) {
    arm(
        root, name,
        [this, to] {
          app.sound.playSE("Tap");
          app.flow.gotoScene(to);
        },
        [this](ui::Control& c) { removeAllPageEvent(c); });
  };
  link("btnBack", page_.back);
  for (const Link& l : page_.links) link(l.name, l.to);
}

void ComingSoon::removeAllPageEvent(ui::Control& c) {
  c.onRemoved = nullptr;
  c.onTap = nullptr;
}

}  // namespace app
