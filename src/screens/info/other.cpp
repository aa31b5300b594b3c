/*
 * Lays out a page of three buttons and gives each its handler: one changes scene, two hand a
 * configured address to the browser and stay here. The buttons are armed by setOther, which needs
 * the controls that build has made. The handlers capture the scene, and one shared removal
 * callback clears them again.
 */
#include "screens/info/other.h"

#include "app/layout.h"
#include "app/scene_flow.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr std::uint32_t kMuted = 0xFF8A94A6;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "otherBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "その他", .en = "Other", .fontSize = 34},
    {.name = "kiyakuMSG", .kind = Kind::Text, .rect = {40, 180, 400, 40}, .ja = "ご利用にあたって",
     .en = "Before you play", .fontSize = 18, .color = kMuted},
    {.name = "btnKiyaku", .kind = Kind::Button, .rect = {60, 224, 360, 76}, .art = "button",
     .ja = "利用規約・プライバシーポリシー", .en = "Terms of Use & Privacy Policy"},
    {.name = "otherMSG", .kind = Kind::Text, .rect = {40, 340, 400, 40}, .ja = "こちらもどうぞ",
     .en = "More from us", .fontSize = 18, .color = kMuted},
    {.name = "btnOther", .kind = Kind::Button, .rect = {60, 384, 360, 76}, .art = "button",
     .ja = "ほかのアプリ", .en = "More apps", .fontSize = 24},
    {.name = "browserMSG", .kind = Kind::Text, .rect = {40, 500, 400, 60},
     .ja = "ページはブラウザでひらきます", .en = "Pages open in your browser", .fontSize = 18,
     .color = kMuted},
    {.name = "btnHome", .kind = Kind::Button, .rect = {140, 700, 200, 64},
     .art = "button.secondary", .ja = "タイトル", .en = "Title"},
};
// clang-format on

}  // namespace

void Other::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  app::SceneFlow::addCover(root);
  app::SceneFlow::addSystemErrorDialog(root);
}

void Other::setOther() {
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
  ui::Control& root = ctx.stage.scene();
  // The removed control is passed in, so one callback serves all three buttons without knowing
  // their names.
  auto removal = [this](ui::Control& c) { removeAllOtherEvent(c); };
  app::arm(
      root, "btnHome", [this] { o_goTitle(); }, removal);
  app::arm(
      root, "btnKiyaku", [this] { o_goKiyaku(); }, removal);
  app::arm(
      root, "btnOther", [this] { o_goOtherApp(); }, removal);
}

void Other::removeAllOtherEvent(ui::Control& c) {
  c.onRemoved = nullptr;
  c.onTap = nullptr;
}

void Other::o_goTitle() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

// The address is read from the configuration at the tap, not when the button is armed. No scene
// change follows, so the buttons stay armed for the player's return from the browser.
void Other::o_goKiyaku() {
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(ctx.config.kiyakuURL);
}

void Other::o_goOtherApp() {
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(ctx.config.appURL);
}

}  // namespace screens
