/*
 * Runs the friend menu scene: it shows the player's ID, leads to other screens, and drives
 * registration and the account move through chains of dialogs over a cover. build makes the
 * controls; setFriendMenu, run on entry, closes leftover dialogs, arms the buttons and fits them
 * to the account state. A step from one dialog to the next hides the first with the cover kept,
 * then opens the second directly or from a callback of accounts. The close buttons end in
 * clearFriendAllMenu, which returns the scene to its plain menu. showAccount has to run again
 * whenever this device gains an account.
 */
#include "screens/friends/friend_menu.h"

#include "app/layout.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

// The scene's own controls, under one container so that their names stay apart from the
// dialogs' buttons.
// clang-format off
const ControlSpec kLayout[] = {
    {.name = "friendBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.friend"},
    {.name = "friendMenuMC", .kind = Kind::Container, .rect = {0, 0, 480, 800}},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "フレンド", .en = "Friends", .parent = "friendMenuMC", .fontSize = 34},
    {.name = "idCard", .kind = Kind::Sprite, .rect = {40, 122, 400, 112}, .art = "card", .parent = "friendMenuMC"},
    {.name = "idLabel", .kind = Kind::Text, .rect = {40, 134, 400, 30}, .ja = "あなたのID",
     .en = "Your ID", .parent = "friendMenuMC", .fontSize = 20, .color = 0xFF5A6478},
    {.name = "playerIDMC", .kind = Kind::Text, .rect = {40, 166, 400, 56}, .parent = "friendMenuMC",
     .fontSize = 40, .color = 0xFF1F2A44},
    {.name = "noAccountMC", .kind = Kind::Text, .rect = {40, 172, 400, 44},
     .ja = "まだ登録していません", .en = "Not registered yet", .parent = "friendMenuMC",
     .color = 0xFF8A94A6},
    {.name = "btnList", .kind = Kind::Button, .rect = {90, 258, 300, 68}, .art = "button",
     .ja = "フレンドリスト", .en = "Friend list", .parent = "friendMenuMC", .fontSize = 24},
    {.name = "btnSearch", .kind = Kind::Button, .rect = {90, 342, 300, 68}, .art = "button",
     .ja = "フレンドをさがす", .en = "Find friends", .parent = "friendMenuMC", .fontSize = 24},
    {.name = "btnRanking", .kind = Kind::Button, .rect = {90, 426, 300, 68}, .art = "button",
     .ja = "ランキング", .en = "Ranking", .parent = "friendMenuMC", .fontSize = 24},
    {.name = "btnEntry", .kind = Kind::Button, .rect = {40, 520, 190, 64}, .art = "button.primary",
     .ja = "登録する", .en = "Register", .parent = "friendMenuMC"},
    {.name = "btnChange", .kind = Kind::Button, .rect = {40, 520, 190, 64}, .art = "button",
     .ja = "名前をかえる", .en = "Change name", .parent = "friendMenuMC"},
    {.name = "btnLink", .kind = Kind::Button, .rect = {250, 520, 190, 64}, .art = "button",
     .ja = "機種変更", .en = "Move account", .parent = "friendMenuMC"},
    {.name = "btnHome", .kind = Kind::Button, .rect = {140, 680, 200, 64},
     .art = "button.secondary", .ja = "タイトル", .en = "Title", .parent = "friendMenuMC"},
};
// clang-format on

// The notices and the transfer, over the cover.
// clang-format off
const ControlSpec kDialogs[] = {
    {.name = "menuEntryBefore", .kind = Kind::Container, .rect = {40, 230, 400, 320},
     .art = "dialog", .visible = false},
    {.name = "entryBeforeMSG", .kind = Kind::Text, .rect = {20, 26, 360, 170},
     .ja = "フレンドやランキングを使うには\n名前の登録が必要です。\n登録しますか？",
     .en = "To use friends and rankings,\nregister a name first.\nRegister now?",
     .parent = "menuEntryBefore"},
    {.name = "btnEntry", .kind = Kind::Button, .rect = {30, 226, 160, 64}, .art = "button.primary",
     .ja = "登録する", .en = "Register", .parent = "menuEntryBefore"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 226, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuEntryBefore"},

    {.name = "menuChangeBefore", .kind = Kind::Container, .rect = {40, 230, 400, 320},
     .art = "dialog", .visible = false},
    {.name = "changeBeforeMSG", .kind = Kind::Text, .rect = {20, 26, 360, 170},
     .ja = "ランキングやフレンドに表示される\n名前を変更します。",
     .en = "Change the name shown\nin rankings and to your friends.", .parent = "menuChangeBefore"},
    {.name = "btnChange", .kind = Kind::Button, .rect = {30, 226, 160, 64}, .art = "button.primary",
     .ja = "変更する", .en = "Change", .parent = "menuChangeBefore"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 226, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuChangeBefore"},

    {.name = "menuLinkOther", .kind = Kind::Container, .rect = {40, 190, 400, 420}, .art = "dialog", .visible = false},
    {.name = "linkMSG", .kind = Kind::Text, .rect = {20, 24, 360, 120},
     .ja = "機種変更のときは、アカウントを\n別の端末と引き継げます。",
     .en = "Changing phones? Move your\naccount between devices.", .parent = "menuLinkOther"},
    {.name = "btnEXPORT", .kind = Kind::Button, .rect = {40, 150, 320, 68}, .art = "button.primary",
     .ja = "別の端末へ引き継ぐ", .en = "To another device", .parent = "menuLinkOther"},
    {.name = "btnINPORT", .kind = Kind::Button, .rect = {40, 236, 320, 68}, .art = "button.primary",
     .ja = "別の端末から引き継ぐ", .en = "From another device", .parent = "menuLinkOther"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 330, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuLinkOther"},

    {.name = "menuLinkSameError", .kind = Kind::Container, .rect = {40, 230, 400, 320},
     .art = "dialog", .visible = false},
    {.name = "sameErrorMSG", .kind = Kind::Text, .rect = {20, 26, 360, 170},
     .ja = "この端末にはまだ\n引き継ぐアカウントがありません。\n先に名前を登録してください。",
     .en = "This device has\nno account to move yet.\nRegister a name first.",
     .parent = "menuLinkSameError"},
    {.name = "btnName", .kind = Kind::Button, .rect = {30, 226, 160, 64}, .art = "button.primary",
     .ja = "登録する", .en = "Register", .parent = "menuLinkSameError"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 226, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuLinkSameError"},

    {.name = "menuDispID2", .kind = Kind::Container, .rect = {40, 200, 400, 400}, .art = "dialog", .visible = false},
    {.name = "dispIDMSG", .kind = Kind::Text, .rect = {20, 24, 360, 120},
     .ja = "引き継ぐ端末で、\n10分以内にこのパスワードを\n入力してください。",
     .en = "On the other device,\nenter this password\nwithin ten minutes.",
     .parent = "menuDispID2"},
    {.name = "passMC", .kind = Kind::Text, .rect = {40, 156, 320, 80}, .parent = "menuDispID2",
     .fontSize = 48, .color = 0xFF1F2A44},
    {.name = "btnOK", .kind = Kind::Button, .rect = {30, 300, 160, 64}, .art = "button.primary",
     .ja = "OK", .en = "OK", .parent = "menuDispID2"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 300, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuDispID2"},

    {.name = "menuEntryIDE", .kind = Kind::Container, .rect = {40, 220, 400, 330}, .art = "dialog", .visible = false},
    {.name = "entryIDEMSG", .kind = Kind::Text, .rect = {20, 24, 360, 96},
     .ja = "引き継ぐ前の端末に表示された\nパスワードを入力してください。",
     .en = "Enter the password shown\non your other device.", .parent = "menuEntryIDE"},
    {.name = "passMC", .kind = Kind::TextInput, .rect = {30, 132, 340, 60}, .art = "field",
     .parent = "menuEntryIDE", .fontSize = 28, .align = ui::Align::Left},
    {.name = "btnDecide", .kind = Kind::Button, .rect = {30, 236, 160, 60}, .art = "button.primary",
     .ja = "決定", .en = "OK", .parent = "menuEntryIDE"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 236, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuEntryIDE"},

    {.name = "menuEntryIDE_OK", .kind = Kind::Container, .rect = {40, 230, 400, 320},
     .art = "dialog", .visible = false},
    {.name = "entryOKMSG", .kind = Kind::Text, .rect = {20, 26, 360, 80},
     .ja = "引き継ぎが完了しました。", .en = "Your account is on\nthis device now.",
     .parent = "menuEntryIDE_OK"},
    {.name = "nameMC", .kind = Kind::Text, .rect = {20, 110, 360, 70}, .parent = "menuEntryIDE_OK",
     .fontSize = 32, .color = 0xFF1F2A44},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 226, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuEntryIDE_OK"},

    {.name = "menuEntryIDE_ER", .kind = Kind::Container, .rect = {40, 230, 400, 320},
     .art = "dialog", .visible = false},
    {.name = "entryERMSG", .kind = Kind::Text, .rect = {20, 26, 360, 170},
     .ja = "パスワードがちがうか、\n有効期限が切れています。",
     .en = "The password is wrong\nor has expired.", .parent = "menuEntryIDE_ER"},
    {.name = "btnY", .kind = Kind::Button, .rect = {30, 226, 160, 64}, .art = "button.primary",
     .ja = "もう一度", .en = "Try again", .parent = "menuEntryIDE_ER"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 226, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuEntryIDE_ER"},
};
// clang-format on

constexpr const char* kDialogNames[] = {
    "menuEntryBefore", "menuChangeBefore", "menuLinkOther",   "menuLinkSameError",
    "menuDispID2",     "menuEntryIDE",     "menuEntryIDE_OK", "menuEntryIDE_ER",
};

}  // namespace

// The order of the calls matters: the cover is added after the menu's own controls and before the
// dialogs, so that it lies between them. A dialog built ahead of the cover would end up beneath
// it.
void FriendMenu::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kLayout, ja);
  app::SceneFlow::addCover(root);
  app::RegistrationDialogs::build(root, ja);
  app::buildLayout(root, kDialogs, ja);
  // The name shown here belongs to an account made on another device, so its width is not known in
  // advance and the text is set to fit its box. It is looked up inside its own dialog, because a
  // name such as nameMC is not sure to be unique in the whole scene.
  if (ui::Control* d = root.get("menuEntryIDE_OK"))
    if (ui::Control* n = d->get("nameMC")) n->fitsBox = true;
  app::SceneFlow::addSystemErrorDialog(root);
}

// Runs on entry to the scene. It first closes whatever dialog an earlier visit left open, then
// arms the seven menu buttons, and last sets the parts that depend on the account. Without the
// menu container there is nothing to arm, and it stops after the clearing.
void FriendMenu::setFriendMenu() {
  clearFriendAllMenu();
  // The buttons are looked up under this container and not from the scene root: btnEntry and
  // btnChange also exist in the dialogs, and a lookup from the root could arm the wrong one.
  ui::Control* base = ctx.stage.scene().get("friendMenuMC");
  if (!base) return;
  // Ties a button name to a member function. The tap handler copies this and op, so it stays valid
  // after this local helper is gone; capturing op by reference would leave it dangling once
  // setFriendMenu returns.
  auto arm = [this, base](const char* name, void (FriendMenu::*op)()) {
    app::arm(
        *base, name, [this, op] { (this->*op)(); },
        [this](ui::Control& c) { removeAllFriendMenuEvent(c); });
  };
  arm("btnHome", &FriendMenu::fm_goHome);
  arm("btnRanking", &FriendMenu::fm_goRanking);
  arm("btnList", &FriendMenu::fm_goList);
  arm("btnSearch", &FriendMenu::fm_goSearch);
  arm("btnEntry", &FriendMenu::fm_goEntry);
  arm("btnChange", &FriendMenu::fm_goChange);
  arm("btnLink", &FriendMenu::fm_goLink);
  // An account can be present while its name is still empty on this device; only then is the name
  // asked for again, using the secret ID. This screen shows the ID and not the name, so nothing
  // below waits for the result.
  if (accounts.hasAccount()) {
    if (ctx.user.userName.empty()) accounts.syncUserName(ctx.user.secretID);
  }
  // Comes last, and also runs without an account: the layout leaves both btnEntry and btnChange
  // visible, and this call picks one of them.
  showAccount();
}

// Fits the menu to the account state. It runs on entry, after a registration and after a move to
// this device, the three moments at which the state shown may have changed.
void FriendMenu::showAccount() {
  ui::Control* base = ctx.stage.scene().get("friendMenuMC");
  if (!base) return;
  const bool account = accounts.hasAccount();
  // btnChange and btnEntry have the same rectangle (40, 520, 190 by 64), so exactly one may be
  // visible. With an account that is btnChange, without one btnEntry; both tests use the same
  // account value, which keeps them opposite.
  if (ui::Control* b = base->get("btnChange")) b->visible = account;
  if (ui::Control* b = base->get("btnEntry")) b->visible = !account;
  if (ui::Control* id = base->get("playerIDMC")) id->text = ctx.user.userID;
  // This text occupies the same area of the card as the ID, so it has to disappear as soon as
  // there is an account.
  if (ui::Control* none = base->get("noAccountMC")) none->visible = !account;
}

// Given to app::arm together with the tap handler of each menu button. It drops both callbacks, so
// the control no longer holds a handler that points to this scene.
void FriendMenu::removeAllFriendMenuEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

void FriendMenu::fm_goHome() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

void FriendMenu::fm_goRanking() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

// The friend list needs an account. Without one the tap leads to the registration dialog instead,
// and the check comes before the sound because fm_goEntry plays it itself; the other order would
// play it twice.
void FriendMenu::fm_goList() {
  if (!accounts.hasAccount()) return fm_goEntry();
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::FriendList);
}

// Same guard as for the list: without an account the player is asked to register, and the scene
// does not change.
void FriendMenu::fm_goSearch() {
  if (!accounts.hasAccount()) return fm_goEntry();
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::FriendSearch);
}

// Asks before registering. It is reached from the register button and also from the list and
// search buttons when there is no account, so the message speaks of friends and rankings and not
// only of the name.
void FriendMenu::fm_goEntry() {
  ctx.sound.playSE("Tap");
  // show comes before arm, and a dialog that could not be shown ends the step with nothing armed.
  // The other dialogs of this scene follow the same pattern.
  if (!menuEntryBefore.show(ctx.flow, ctx.stage, "menuEntryBefore")) return;
  menuEntryBefore.arm("btnEntry", [this] { fm_goEntryContinue(); });
  menuEntryBefore.arm("btnClose", [this] { fm_closeMenu(); });
}

// Hides the question but keeps the cover, since the name dialog follows at once. The tap sound is
// left to fm_nameEntry.
void FriendMenu::fm_goEntryContinue() {
  menuEntryBefore.hide(app::Cover::Keep);
  fm_nameEntry();
}

// Only explains what the change affects; the scene changes in fm_goChangeContinue, after the
// player confirms. Closing the dialog leaves the player on this menu.
void FriendMenu::fm_goChange() {
  ctx.sound.playSE("Tap");
  if (!menuChangeBefore.show(ctx.flow, ctx.stage, "menuChangeBefore")) return;
  menuChangeBefore.arm("btnChange", [this] { fm_goChangeContinue(); });
  menuChangeBefore.arm("btnClose", [this] { fm_closeMenu(); });
}

void FriendMenu::fm_goChangeContinue() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::NameChange);
}

// Has no account check, unlike the list and the search: a new device without an account must still
// reach the choice to bring one in. The check is made in fm_TransfarID2, for the outgoing
// direction only.
void FriendMenu::fm_goLink() {
  ctx.sound.playSE("Tap");
  ctx.flow.showCover(true);
  fm_newLinkMenu();
}

// Offers the two directions of the move. btnEXPORT leads to a password shown on this device,
// btnINPORT to a field for the password shown on the other one.
void FriendMenu::fm_newLinkMenu() {
  ctx.sound.playSE("Tap");
  if (!menuLinkOther.show(ctx.flow, ctx.stage, "menuLinkOther")) return;
  menuLinkOther.arm("btnEXPORT", [this] { fm_TransfarID2(); });
  menuLinkOther.arm("btnINPORT", [this] { fm_alreadyNameEntry2(); });
  menuLinkOther.arm("btnClose", [this] { fm_closeMenu(); });
}

// Outgoing direction: gets a one-time password and shows it for the player to type on the other
// device.
void FriendMenu::fm_TransfarID2() {
  ctx.sound.playSE("Tap");
  // The cover is kept because another dialog follows on the paths below: the missing-account
  // notice, the password or an error. Lowering it would let the player tap the menu while the
  // password is still awaited.
  menuLinkOther.hide(app::Cover::Keep);
  // With no account there is nothing to move, so no password is requested and the player is
  // offered registration instead.
  if (!accounts.hasAccount()) {
    if (!menuLinkSameError.show(ctx.flow, ctx.stage, "menuLinkSameError")) return;
    menuLinkSameError.arm("btnName", [this] { fm_noIDgoEntry(); });
    menuLinkSameError.arm("btnClose", [this] { fm_closeMenu(); });
    return;
  }
  // The password dialog opens from the first callback, when there is a password to show; a failure
  // takes the second and opens the error dialog with the text it was given.
  accounts.getOneTimePass2({
      [this](const std::string& pass) {
        if (!menuDispID2.show(ctx.flow, ctx.stage, "menuDispID2")) return;
        // Looked up through the dialog's own control, because menuEntryIDE has a passMC too, the
        // input field. mc is used only after show has succeeded.
        if (ui::Control* p = menuDispID2.mc->get("passMC")) p->text = pass;
        menuDispID2.arm("btnOK", [this] { fm_closeMenu(); });
        menuDispID2.arm("btnClose", [this] { fm_closeMenu(); });
      },
      [this](const std::string& text) { openErrorID(text); },
  });
}

// The way from the missing-account notice into registration; the cover stays up for the name
// dialog, as in fm_goEntryContinue.
void FriendMenu::fm_noIDgoEntry() {
  menuLinkSameError.hide(app::Cover::Keep);
  fm_nameEntry();
}

// Incoming direction: asks for the password shown on the other device. It also serves as the retry
// after a wrong password, so it has to set up the field afresh on each call.
void FriendMenu::fm_alreadyNameEntry2() {
  ctx.sound.playSE("Tap");
  menuLinkOther.hide(app::Cover::Keep);
  if (!menuEntryIDE.show(ctx.flow, ctx.stage, "menuEntryIDE")) return;
  menuEntryIDE.scNo = kScNo;
  ui::Control* field = menuEntryIDE.mc->get("passMC");
  if (!field) return;
  // Empties what an earlier attempt left, so that a retry does not start with the refused
  // password. The length limit and the digit filter match the twelve-digit passwords described in
  // the header.
  field->text.clear();
  field->maxLength = kPassMaxLength;
  field->digitsOnly = true;
  ctx.pf.textInput.focus(field->uid());
  // The condition reads the field through the captured pointer and asks only for some text, not
  // for twelve digits: "123" passes it and is sent. The pointer is usable for as long as the
  // field's control exists.
  menuEntryIDE.armIf(
      "btnDecide", [field] { return !field->text.empty(); },
      [this, field] {
        // Copies the text before the dialog is hidden. fm_sendIDPASS2 takes a reference, and the
        // local copy keeps it valid whatever hiding does to the field or to this handler.
        const std::string pass = field->text;
        fm_sendIDPASS2(pass);
      });
  menuEntryIDE.arm("btnClose", [this] { fm_closeMenu(); });
}

// Sends the password and branches on the answer: a name means the account is now on this device,
// the second callback stands for a wrong or expired password and offers a retry, and the third
// carries the text of another error. The cover stays up until one of them opens a dialog.
void FriendMenu::fm_sendIDPASS2(const std::string& pass) {
  ctx.sound.playSE("Tap");
  menuEntryIDE.hide(app::Cover::Keep);
  accounts.getSecretID2(pass,
                        {
                            [this](const std::string& name) {
                              if (menuEntryIDE_OK.show(ctx.flow, ctx.stage, "menuEntryIDE_OK")) {
                                if (ui::Control* n = menuEntryIDE_OK.mc->get("nameMC"))
                                  n->text = name;
                                menuEntryIDE_OK.arm("btnClose", [this] { fm_closeMenu(); });
                              }
                              // Stands outside the check on the dialog: the account has changed
                              // even if the dialog could not be shown, and the menu behind has to
                              // show the new ID and btnChange.
                              showAccount();
                            },
                            [this] {
                              if (!menuEntryIDE_ER.show(ctx.flow, ctx.stage, "menuEntryIDE_ER"))
                                return;
                              menuEntryIDE_ER.arm("btnY", [this] { fm_easyIDRetry(); });
                              menuEntryIDE_ER.arm("btnClose", [this] { fm_closeMenu(); });
                            },
                            [this](const std::string& text) { openErrorID(text); },
                        });
}

// Closes the refusal and reopens the password field with the cover still up; fm_alreadyNameEntry2
// empties the field.
void FriendMenu::fm_easyIDRetry() {
  menuEntryIDE_ER.hide(app::Cover::Keep);
  fm_alreadyNameEntry2();
}

// Shared by the close buttons and, through closeMenu, by the registration dialogs. It closes
// everything at once, so a caller need not say which dialog is open.
void FriendMenu::fm_closeMenu() {
  ctx.sound.playSE("Tap");
  clearFriendAllMenu();
}

// Lowers the cover and hides the dialogs by name, so it also works on entry, before a dialog has
// been shown. A dialog added to this scene needs its name in kDialogNames, or it would stay on
// screen with the cover gone.
void FriendMenu::clearFriendAllMenu() {
  ui::Control& root = ctx.stage.scene();
  ctx.flow.showCover(false);
  app::RegistrationDialogs::hideAll(root);
  for (const char* n : kDialogNames)
    if (ui::Control* c = root.get(n)) c->visible = false;
}

// Opens the name dialog, from this scene's own buttons or through nameEntry from the registration
// dialogs. menuError is hidden first so that it does not stay up beside the entry. Passing *this
// as host brings the decided name back to fm_decideName.
void FriendMenu::fm_nameEntry() {
  ctx.sound.playSE("Tap");
  if (ui::Control* e = ctx.stage.scene().get("menuError")) e->visible = false;
  registration.openEntry(ctx, kScNo, *this);
}

// Receives the name the player decided on and registers it. The entry dialog goes and the cover
// stays until a callback opens the completed, refused or error dialog.
void FriendMenu::fm_decideName(const std::string& name) {
  ctx.sound.playSE("Tap");
  registration.menuEntry.hide(app::Cover::Keep);
  accounts.nameEntry(name, kScNo,
                     {
                         [this] {
                           registration.openComplete(ctx, *this);
                           // The device has an account from here on, so the menu behind the dialog
                           // swaps btnEntry for btnChange and shows the new ID.
                           showAccount();
                         },
                         [this, name] { registration.openRefused(ctx, kScNo, name, *this); },
                         [this](const std::string& text) { openErrorID(text); },
                         {},  // no play is sent from here
                     });
}

// The common end for errors of the password request, the password check and the registration. The
// scene passes itself as host, so the dialog's buttons can call back into it.
void FriendMenu::openErrorID(const std::string& text) {
  registration.openError(ctx, kScNo, text, *this);
}

}  // namespace screens
