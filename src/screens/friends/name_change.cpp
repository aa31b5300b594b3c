/*
 * Lets the player replace the registered name. setChangeName resets the screen on entry, and
 * cn_change sends the typed name to accounts, whose callbacks lead to a success notice, a refusal
 * notice or the system error dialog. The notices have no buttons: cn_dispNotice raises the cover
 * and starts a timer, and delMenu closes them when it ends. The current name is read from
 * ctx.user.userName, on entry and again after a notice.
 */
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

// This pair is both the first text of menuNG in the layout and the general reason written back by
// cn_change.
constexpr const char* kRefusedJa = "名前を変更できませんでした。";
constexpr const char* kRefusedEn = "Your name could not be changed.";
// Used in place of the general text when the refused name contains characters that
// app::hasUnusableCharacters reports.
constexpr const char* kUnusableJa = "使えない文字があるため\n名前を変更できませんでした。";
constexpr const char* kUnusableEn =
    "Your name has characters\nthat cannot be used,\nso it was not changed.";

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "nameBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "名前をかえる", .en = "Change name", .fontSize = 34},
    {.name = "nameCard", .kind = Kind::Container, .rect = {40, 130, 400, 130}, .art = "card"},
    {.name = "oldLabel", .kind = Kind::Text, .rect = {20, 16, 360, 30}, .ja = "いまの名前",
     .en = "Current name", .parent = "nameCard", .fontSize = 18, .color = kMuted},
    {.name = "oldNameMC", .kind = Kind::Text, .rect = {20, 50, 360, 56}, .parent = "nameCard",
     .fontSize = 30, .color = kInk},
    {.name = "newLabel", .kind = Kind::Text, .rect = {40, 300, 400, 34}, .ja = "新しい名前",
     .en = "New name", .fontSize = 20, .align = ui::Align::Left},
    {.name = "nameCountMC", .kind = Kind::Text, .rect = {340, 300, 100, 34}, .fontSize = 18,
     .align = ui::Align::Right, .color = kMuted},
    {.name = "nameMC", .kind = Kind::TextInput, .rect = {40, 338, 400, 64}, .fontSize = 26},
    {.name = "attentionMC", .kind = Kind::Text, .rect = {40, 412, 400, 84}, .fontSize = 17,
     .align = ui::Align::Left, .color = kMuted},
    {.name = "btnDecide", .kind = Kind::Button, .rect = {120, 512, 240, 72},
     .art = "button.primary", .ja = "変更する", .en = "Change", .fontSize = 26},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {140, 700, 200, 64},
     .art = "button.secondary", .ja = "もどる", .en = "Back"},
};
// clang-format on

// Notices without buttons, over the cover.
// clang-format off
const ControlSpec kNotices[] = {
    {.name = "menuMC", .kind = Kind::Container, .rect = {40, 286, 400, 212}, .art = "dialog", .visible = false},
    {.name = "okMSG", .kind = Kind::Text, .rect = {20, 46, 360, 120}, .ja = "名前を変更しました！",
     .en = "Your name has been changed!", .parent = "menuMC", .fontSize = 24},
    {.name = "menuNG", .kind = Kind::Container, .rect = {40, 286, 400, 212}, .art = "dialog", .visible = false},
    {.name = "ngMSG", .kind = Kind::Text, .rect = {20, 46, 360, 120}, .ja = kRefusedJa,
     .en = kRefusedEn, .parent = "menuNG", .fontSize = 24},
};
// clang-format on

// The attention notice: one state per language code; a code without a state of its own gets
// the English one.
struct Attention {
  // Compared as a whole with the language code of the device, so only an exact "ja" or "en"
  // matches.
  const char* lang;
  const char* text;
};
// The order counts: the entry at index 0 is state 1 and the one at index 1 is state 2. English has
// to stay second, because setChangeName falls back to state 2.
constexpr Attention kAttention[] = {
    {"ja",
     "名前はランキングやフレンドに表示されます。\n人がいやな気持ちになる名前はつけないでね。"},
    {"en",
     "Your name is shown in the rankings and to your friends.\nPlease pick one that is kind to "
     "others."},
};

}  // namespace

// The cover is added before the notices so that they lie above it. The length limit of the name
// field is set here and not on entry, since it does not change between visits.
void NameChange::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  if (ui::Control* old = root.get("oldNameMC")) old->fitsBox = true;
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kNotices, ctx.ja());
  app::SceneFlow::addSystemErrorDialog(root);
  if (ui::Control* field = root.get("nameMC")) field->maxLength = app::kNameMaxLength;
}

// Prepares the screen on entry: the current name above, an empty focused field with its counter,
// no notice or cover, and the attention text in the player's language.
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
    // Starts from the English state and changes it only on a match. "ja" matches at i = 0 and
    // gives state 1, "en" gives 2, and "fr" matches nothing and keeps 2. States count from 1,
    // hence the - 1 when the text is read.
    int state = 2;
    for (int i = 0; i < 2; ++i) {
      if (lang == kAttention[i].lang) state = i + 1;
    }
    attention->state = state;
    attention->text = kAttention[state - 1].text;
  }
  // 4.
  auto removed = [this](ui::Control& c) { removeAllChangeNameEvent(c); };
  // btnReturn can be armed by name here, because the notices of this screen have no buttons that
  // share it.
  app::arm(
      root, "btnReturn", [this] { cn_goBack(); }, removed);
  app::arm(
      root, "btnDecide", [this] { cn_change(); }, removed);
}

// Clears the handlers of an armed button on removal, so that it no longer refers to this scene.
void NameChange::removeAllChangeNameEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

void NameChange::cn_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Friend);
}

// Sends the new name. With an empty field, or a name equal to the current one, it stops after the
// tap sound: there is nothing to change and no notice appears. The refusal callback holds its own
// copy of the name, because the field may hold something else by the time the answer comes.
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
                             // Shown after the message is set. The text is chosen anew at each
                             // refusal, since an earlier one may have left the other reason in
                             // place.
                             cn_dispNotice("menuNG");
                           },
                           [this](const std::string& text) { ctx.flow.showSystemError(text); }});
}

// Shows one of the two notices for a limited time. A missing notice returns before the cover goes
// up; otherwise the screen would stay covered with no timer to free it.
void NameChange::cn_dispNotice(const char* notice) {
  ui::Control* d = ctx.stage.scene().get(notice);
  if (!d) return;
  ctx.flow.showCover(true);
  d->visible = true;
  // Nothing is done on the single ticks, hence the empty callback; delMenu runs at the end. The
  // timer is kept in a member so that delMenu can release it.
  noticeTimer_ = scope().every(kNoticeTickMs, kNoticeTicks, {}, [this] { delMenu(); });
}

// Ends a notice, whichever it was: releases the timer, refreshes the name on the card, lowers the
// cover and hides both notices. The player stays on this screen and can try another name.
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
