#include "screens/friends/name_change.h"

#include "app/accounts.h"
#include "app/layout.h"
#include "app/registration_dialog.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr std::uint32_t kMuted = 0xFF8A94A6;
constexpr std::uint32_t kInk = 0xFF2B3245;

constexpr const char* kRefusedJa = "名前を変更できませんでした。";
constexpr const char* kRefusedEn = "Your name could not be changed.";
constexpr const char* kUnusableJa = "使えない文字があるため\n名前を変更できませんでした。";
constexpr const char* kUnusableEn =
    "Your name has characters\nthat cannot be used,\nso it was not changed.";

// clang-format off
const ControlSpec kLayout[] = {
    {"nameBg", Kind::Sprite, {0, 0, 480, 800}, "bg.plain"},
    {"headingMC", Kind::Text, {0, 40, 480, 60}, "heading", "名前をかえる", "Change name", "", true, 34},
    {"nameCard", Kind::Container, {40, 130, 400, 130}, "card"},
    {"oldLabel", Kind::Text, {20, 16, 360, 30}, "", "いまの名前", "Current name", "nameCard", true, 18, ui::Align::Center, kMuted},
    {"oldNameMC", Kind::Text, {20, 50, 360, 56}, "", "", "", "nameCard", true, 30, ui::Align::Center, kInk},
    {"newLabel", Kind::Text, {40, 300, 400, 34}, "", "新しい名前", "New name", "", true, 20, ui::Align::Left},
    {"nameCountMC", Kind::Text, {340, 300, 100, 34}, "", "", "", "", true, 18, ui::Align::Right, kMuted},
    {"nameMC", Kind::TextInput, {40, 338, 400, 64}, "", "", "", "", true, 26},
    {"attentionMC", Kind::Text, {40, 412, 400, 84}, "", "", "", "", true, 17, ui::Align::Left, kMuted},
    {"btnDecide", Kind::Button, {120, 512, 240, 72}, "button.primary", "変更する", "Change", "", true, 26},
    {"btnReturn", Kind::Button, {140, 700, 200, 64}, "button.secondary", "もどる", "Back"},
};
// clang-format on

// Notices without buttons, over the cover.
// clang-format off
const ControlSpec kNotices[] = {
    {"menuMC", Kind::Container, {40, 286, 400, 212}, "dialog", "", "", "", false},
    {"okMSG", Kind::Text, {20, 46, 360, 120}, "", "名前を変更しました！", "Your name has been changed!", "menuMC", true, 24},
    {"menuNG", Kind::Container, {40, 286, 400, 212}, "dialog", "", "", "", false},
    {"ngMSG", Kind::Text, {20, 46, 360, 120}, "", kRefusedJa, kRefusedEn, "menuNG", true, 24},
};
// clang-format on

// The attention notice: one state per language code; a code without a state of its own gets
// the English one.
struct Attention {
  const char* lang;
  const char* text;
};
constexpr Attention kAttention[] = {
    {"ja",
     "名前はランキングやフレンドに表示されます。\n人がいやな気持ちになる名前はつけないでね。"},
    {"en",
     "Your name is shown in the rankings and to your friends.\nPlease pick one that is kind to "
     "others."},
};

}  // namespace

void NameChange::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  if (ui::Control* old = root.get("oldNameMC")) old->fitsBox = true;
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kNotices, ctx.ja());
  app::SceneFlow::addSystemErrorDialog(root);
  if (ui::Control* field = root.get("nameMC")) field->maxLength = app::kNameMaxLength;
}

void NameChange::setChangeName() {
  ui::Control& root = ctx.stage.scene();
  // 1.
  if (ui::Control* old = root.get("oldNameMC")) old->text = ctx.user.userName;
  // 2.
  if (ui::Control* field = root.get("nameMC")) {
    field->text.clear();
    if (ui::Control* counter = root.get("nameCountMC")) app::bindNameCounter(*field, *counter);
    ctx.pf.textInput.focus(field->uid());
  }
  // 3.
  ctx.flow.showCover(false);
  for (const char* n : {"menuMC", "menuNG"}) {
    if (ui::Control* d = root.get(n)) d->visible = false;
  }
  ctx.flow.hideSystemError();
  if (ui::Control* attention = root.get("attentionMC")) {
    const std::string lang = ctx.pf.appInfo.languageCode();
    int state = 2;
    for (int i = 0; i < 2; ++i) {
      if (lang == kAttention[i].lang) state = i + 1;
    }
    attention->state = state;
    attention->text = kAttention[state - 1].text;
  }
  // 4.
  auto removed = [this](ui::Control& c) { removeAllChangeNameEvent(c); };
  app::arm(
      root, "btnReturn", [this] { cn_goBack(); }, removed);
  app::arm(
      root, "btnDecide", [this] { cn_change(); }, removed);
}

void NameChange::removeAllChangeNameEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

void NameChange::cn_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Friend);
}

void NameChange::cn_change() {
  // 1.
  ctx.sound.playSE("Tap");
  const ui::Control* field = ctx.stage.scene().get("nameMC");
  // 2.
  if (!field || field->text.empty() || field->text == ctx.user.userName) return;
  // 3-4. The account stores the new name; the notices are this screen's.
  accounts.changeUserName(field->text,
                          {[this] { cn_dispNotice("menuMC"); },
                           [this, name = field->text] {
                             // Says why when the name has characters that cannot be used in a name.
                             if (ui::Control* msg = ctx.stage.scene().find("ngMSG"))
                               msg->text = app::hasUnusableCharacters(name)
                                               ? ctx.tr(kUnusableJa, kUnusableEn)
                                               : ctx.tr(kRefusedJa, kRefusedEn);
                             cn_dispNotice("menuNG");
                           },
                           [this](const std::string& text) { ctx.flow.showSystemError(text); }});
}

void NameChange::cn_dispNotice(const char* notice) {
  ui::Control* d = ctx.stage.scene().get(notice);
  if (!d) return;
  ctx.flow.showCover(true);
  d->visible = true;
  noticeTimer_ = scope().every(kNoticeTickMs, kNoticeTicks, {}, [this] { delMenu(); });
}

void NameChange::delMenu() {
  // 1.
  ctx.sound.playSE("Tap");
  // 2.
  noticeTimer_.reset();
  ui::Control& root = ctx.stage.scene();
  // 3. The new name after a success, the old one after a refusal.
  if (ui::Control* old = root.get("oldNameMC")) old->text = ctx.user.userName;
  // 4.
  ctx.flow.showCover(false);
  for (const char* n : {"menuMC", "menuNG"}) {
    if (ui::Control* d = root.get(n)) d->visible = false;
  }
}

}  // namespace screens
