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
    {"otherBg", Kind::Sprite, {0, 0, 480, 800}, "bg.plain"},
    {"headingMC", Kind::Text, {0, 40, 480, 60}, "heading", "その他", "Other", "", true, 34},
    {"kiyakuMSG", Kind::Text, {40, 180, 400, 40}, "", "ご利用にあたって", "Before you play", "", true, 18, ui::Align::Center, kMuted},
    {"btnKiyaku", Kind::Button, {60, 224, 360, 76}, "button", "利用規約・プライバシーポリシー", "Terms of Use & Privacy Policy", "", true, 22},
    {"otherMSG", Kind::Text, {40, 340, 400, 40}, "", "こちらもどうぞ", "More from us", "", true, 18, ui::Align::Center, kMuted},
    {"btnOther", Kind::Button, {60, 384, 360, 76}, "button", "ほかのアプリ", "More apps", "", true, 24},
    {"browserMSG", Kind::Text, {40, 500, 400, 60}, "", "ページはブラウザでひらきます", "Pages open in your browser", "", true, 18, ui::Align::Center, kMuted},
    {"btnHome", Kind::Button, {140, 700, 200, 64}, "button.secondary", "タイトル", "Title"},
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

void Other::o_goKiyaku() {
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(ctx.config.kiyakuURL);
}

void Other::o_goOtherApp() {
  ctx.sound.playSE("Tap");
  ctx.pf.browser.open(ctx.config.appURL);
}

}  // namespace screens
