/*
 * Finds another player by user ID and sends that player a friend request. setFriendSearch resets
 * the screen on entry; a search then stores the typed ID in addFriendID, and the answer opens
 * either the found dialog or a notice. Confirming sends the request with that stored ID, and its
 * result opens a notice again. The dialogs share one closing method, fs_closeMenu, which disarms
 * and hides all three and lowers the cover.
 */
#include "screens/friends/friend_search.h"

#include <optional>
#include <string>

#include "app/layout.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr std::uint32_t kMuted = 0xFF8A94A6;
// User IDs are nine digits; the field leaves room for what a player may type around them (the ID
// is sent as typed).
constexpr int kFriendIDMaxLength = 20;
constexpr std::uint32_t kInk = 0xFF2B3245;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "searchBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "フレンドをさがす", .en = "Find friends", .fontSize = 34},
    {.name = "idCard", .kind = Kind::Container, .rect = {40, 130, 400, 130}, .art = "card"},
    {.name = "myIdLabel", .kind = Kind::Text, .rect = {20, 16, 360, 30}, .ja = "あなたのID",
     .en = "Your ID", .parent = "idCard", .fontSize = 18, .color = kMuted},
    {.name = "playerIDMC", .kind = Kind::Text, .rect = {20, 50, 360, 56}, .parent = "idCard",
     .fontSize = 34, .color = kInk},
    {.name = "shareMC", .kind = Kind::Text, .rect = {40, 266, 400, 30},
     .ja = "このIDを友だちに伝えよう", .en = "Tell your friends this ID", .fontSize = 18,
     .color = kMuted},
    {.name = "friendLabel", .kind = Kind::Text, .rect = {40, 330, 400, 34},
     .ja = "フレンドのIDを入力", .en = "Your friend's ID", .fontSize = 20,
     .align = ui::Align::Left},
    {.name = "friendIDMC", .kind = Kind::TextInput, .rect = {40, 368, 400, 64}, .fontSize = 26},
    {.name = "btnSearch", .kind = Kind::Button, .rect = {120, 456, 240, 72},
     .art = "button.primary", .ja = "さがす", .en = "Search", .fontSize = 26},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {140, 700, 200, 64},
     .art = "button.secondary", .ja = "もどる", .en = "Back"},
};
// clang-format on

// clang-format off
const ControlSpec kDialogs[] = {
    {.name = "foundMC", .kind = Kind::Container, .rect = {40, 220, 400, 360}, .art = "dialog", .visible = false},
    {.name = "foundMSG", .kind = Kind::Text, .rect = {20, 24, 360, 76},
     .ja = "このプレイヤーに\nフレンド申請しますか？",
     .en = "Send a friend request\nto this player?", .parent = "foundMC"},
    {.name = "fNameMC", .kind = Kind::Text, .rect = {20, 110, 360, 56}, .parent = "foundMC",
     .fontSize = 30, .color = kInk},
    {.name = "fIDMC", .kind = Kind::Text, .rect = {20, 168, 360, 40}, .parent = "foundMC",
     .fontSize = 20, .color = kMuted},
    {.name = "btnAdd", .kind = Kind::Button, .rect = {30, 262, 160, 64}, .art = "button.primary",
     .ja = "申請する", .en = "Send", .parent = "foundMC"},
    {.name = "btnCancel", .kind = Kind::Button, .rect = {210, 262, 160, 64}, .art = "button",
     .ja = "やめる", .en = "Cancel", .parent = "foundMC"},
    {.name = "notFoundMC", .kind = Kind::Container, .rect = {40, 260, 400, 280}, .art = "dialog", .visible = false},
    {.name = "notFoundMSG", .kind = Kind::Text, .rect = {20, 28, 360, 150},
     .ja = "プレイヤーが見つからないか、\nフレンド申請できませんでした。\nIDを確かめてください。",
     .en = "No player with this ID,\nor the request could not be sent.\nPlease check the ID.",
     .parent = "notFoundMC"},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {120, 196, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "notFoundMC"},
    {.name = "menuRequest", .kind = Kind::Container, .rect = {40, 260, 400, 280}, .art = "dialog", .visible = false},
    {.name = "requestMSG", .kind = Kind::Text, .rect = {20, 28, 360, 150},
     .ja = "フレンド申請を送りました！\n相手が承認すると\nフレンドになります。",
     .en = "Friend request sent!\nYou become friends\nonce they accept.", .parent = "menuRequest"},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {120, 196, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuRequest"},
};
// clang-format on

// The scene's own back button; the notices have buttons of the same name.
ui::Control* sceneButton(ui::Control& root, const char* name) {
  // Looks at the direct children only. The scene's btnReturn has no parent in kLayout and so sits
  // right under the root, while those of notFoundMC and menuRequest are one level deeper and are
  // passed over.
  for (const auto& c : root.children()) {
    if (c->name == name) return c.get();
  }
  // The caller has to check for null; setFriendSearch then leaves the button unarmed.
  return nullptr;
}

}  // namespace

// Fills in the dialog and arms its two buttons. Call it after show has succeeded: without a
// control in mc it returns at once, and neither text nor handlers are set.
void FoundMenu::init(const std::string& name, const std::string& userID, std::function<void()> add,
                     std::function<void()> cancel) {
  if (!mc) return;
  if (ui::Control* n = mc->get("fNameMC")) n->text = name;
  // The ID gets a prefix for display only: 123456789 is shown as "ID: 123456789", while the
  // request uses the plain addFriendID.
  if (ui::Control* id = mc->get("fIDMC")) id->text = "ID: " + userID;
  arm("btnAdd", std::move(add));
  arm("btnCancel", std::move(cancel));
}

// The cover goes in between the scene's controls and the dialogs, so an open dialog lies above it
// and the search field below.
void FriendSearch::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kDialogs, ctx.ja());
  // Another player's name is of unknown width, so it is fitted to its box.
  if (ui::Control* n = root.get("fNameMC")) n->fitsBox = true;
  app::SceneFlow::addSystemErrorDialog(root);
}

// Brings the screen to its starting state on entry: own ID shown, no search remembered, field
// empty and focused, dialogs and cover gone, buttons armed.
void FriendSearch::setFriendSearch() {
  ui::Control& root = ctx.stage.scene();
  // 1.
  if (ui::Control* id = root.get("playerIDMC")) id->text = ctx.user.userID;
  // 2.
  addFriendID.clear();
  // The field is emptied together with addFriendID, so nothing from an earlier visit can be
  // searched or requested by mistake.
  if (ui::Control* in = root.get("friendIDMC")) {
    in->text.clear();
    in->maxLength = kFriendIDMaxLength;
    ctx.pf.textInput.focus(in->uid());
  }
  // 3.
  ctx.flow.showCover(false);
  // The dialogs are hidden by control name, which works even if none of them has been shown yet.
  for (const char* n : {"foundMC", "notFoundMC", "menuRequest"}) {
    if (ui::Control* d = root.get(n)) d->visible = false;
  }
  ctx.flow.hideSystemError();
  // 4.
  auto removed = [this](ui::Control& c) { removeAllFriendSearchEvent(c); };
  // Not armed by name from the root like btnSearch below: three controls are called btnReturn, and
  // only the scene's own may lead back to the friend menu.
  if (ui::Control* b = sceneButton(root, "btnReturn")) {
    b->onTap = [this] { fs_goBack(); };
    b->onRemoved = removed;
  }
  app::arm(
      root, "btnSearch", [this] { fs_searchFriend(); }, removed);
}

// Runs when an armed control is removed and clears its handlers, which point to this scene.
void FriendSearch::removeAllFriendSearchEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

void FriendSearch::fs_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Friend);
}

// Looks up the typed ID. An empty field ends the step after the tap sound, with nothing sent and
// the previous addFriendID unchanged. Otherwise an answer with a name leads to the found dialog,
// and one without to the notice.
void FriendSearch::fs_searchFriend() {
  // 1. The button is drawn released again by the shell once the press ends.
  ctx.sound.playSE("Tap");
  const ui::Control* in = ctx.stage.scene().get("friendIDMC");
  // 2.
  if (!in || in->text.empty()) return;
  // 3. Exactly as typed.
  addFriendID = in->text;
  // 4.
  friends.getUserNameFromID(ctx.user.secretID, addFriendID,
                            [this](const std::optional<std::string>& name) {
                              if (name)
                                fs_searchFound(*name);
                              else
                                fs_searchNotFound();
                            });
}

// Opens the dialog before filling it, since init needs the control that show provides. The ID
// displayed is the one typed for this search; the answer supplies only the name.
void FriendSearch::fs_searchFound(const std::string& name) {
  if (!foundMC.show(ctx.flow, ctx.stage, "foundMC")) return;
  foundMC.init(
      name, addFriendID, [this] { fs_addNewFriend(); }, [this] { fs_closeMenu(); });
}

// Serves two cases, a search without a result and a request that was not accepted for sending,
// which is why its message mentions both.
void FriendSearch::fs_searchNotFound() {
  if (notFoundMC.show(ctx.flow, ctx.stage, "notFoundMC"))
    notFoundMC.init([this] { fs_closeMenu(); });
}

void FriendSearch::fs_requestSent() {
  if (menuRequest.show(ctx.flow, ctx.stage, "menuRequest"))
    menuRequest.init([this] { fs_closeMenu(); });
}

// Sends the request for addFriendID, the ID that was looked up, and does not read the input field
// again.
void FriendSearch::fs_addNewFriend() {
  ctx.sound.playSE("Tap");
  foundMC.hide(app::Cover::Keep);
  // The cover is up since the found dialog closed: every ending opens a dialog.
  friends.demandFriend(ctx.user.secretID, addFriendID, [this](bool sent) {
    // True means that the request was sent, not that the two are friends already: the other player
    // still has to accept.
    if (sent)
      fs_requestSent();
    else
      fs_searchNotFound();
  });
}

// Closes whichever dialog is open, so the three can share it as their close handler.
void FriendSearch::fs_closeMenu() {
  ctx.sound.playSE("Tap");
  // Disarming drops the buttons' handlers before the dialogs disappear. The list type is spelled
  // out because FoundMenu and SearchNotice pointers differ, and a plain braced list would have no
  // common type to deduce.
  for (app::Dialog* d : std::initializer_list<app::Dialog*>{&foundMC, &notFoundMC, &menuRequest})
    d->disarm();
  ui::Control& root = ctx.stage.scene();
  ctx.flow.showCover(false);
  for (const char* n : {"notFoundMC", "foundMC", "menuRequest"}) {
    if (ui::Control* d = root.get(n)) d->visible = false;
  }
}

}  // namespace screens
