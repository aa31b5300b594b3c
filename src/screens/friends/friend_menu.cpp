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
    {"friendBg", Kind::Sprite, {0, 0, 480, 800}, "bg.friend"},
    {"friendMenuMC", Kind::Container, {0, 0, 480, 800}},
    {"headingMC", Kind::Text, {0, 40, 480, 60}, "heading", "フレンド", "Friends", "friendMenuMC", true, 34},
    {"idCard", Kind::Sprite, {40, 122, 400, 112}, "card", "", "", "friendMenuMC"},
    {"idLabel", Kind::Text, {40, 134, 400, 30}, "", "あなたのID", "Your ID", "friendMenuMC", true, 20,
     ui::Align::Center, 0xFF5A6478},
    {"playerIDMC", Kind::Text, {40, 166, 400, 56}, "", "", "", "friendMenuMC", true, 40,
     ui::Align::Center, 0xFF1F2A44},
    {"noAccountMC", Kind::Text, {40, 172, 400, 44}, "", "まだ登録していません", "Not registered yet",
     "friendMenuMC", true, 22, ui::Align::Center, 0xFF8A94A6},
    {"btnList", Kind::Button, {90, 258, 300, 68}, "button", "フレンドリスト", "Friend list", "friendMenuMC",
     true, 24},
    {"btnSearch", Kind::Button, {90, 342, 300, 68}, "button", "フレンドをさがす", "Find friends",
     "friendMenuMC", true, 24},
    {"btnRanking", Kind::Button, {90, 426, 300, 68}, "button", "ランキング", "Ranking", "friendMenuMC",
     true, 24},
    {"btnEntry", Kind::Button, {40, 520, 190, 64}, "button.primary", "登録する", "Register",
     "friendMenuMC", true, 22},
    {"btnChange", Kind::Button, {40, 520, 190, 64}, "button", "名前をかえる", "Change name",
     "friendMenuMC", true, 22},
    {"btnLink", Kind::Button, {250, 520, 190, 64}, "button", "機種変更", "Move account",
     "friendMenuMC", true, 22},
    {"btnHome", Kind::Button, {140, 680, 200, 64}, "button.secondary", "タイトル", "Title",
     "friendMenuMC", true, 22},
};
// clang-format on

// The notices and the transfer, over the cover.
// clang-format off
const ControlSpec kDialogs[] = {
    {"menuEntryBefore", Kind::Container, {40, 230, 400, 320}, "dialog", "", "", "", false},
    {"entryBeforeMSG", Kind::Text, {20, 26, 360, 170}, "",
     "フレンドやランキングを使うには\n名前の登録が必要です。\n登録しますか？",
     "To use friends and rankings,\nregister a name first.\nRegister now?", "menuEntryBefore", true, 22},
    {"btnEntry", Kind::Button, {30, 226, 160, 64}, "button.primary", "登録する", "Register",
     "menuEntryBefore"},
    {"btnClose", Kind::Button, {210, 226, 160, 64}, "button", "とじる", "Close", "menuEntryBefore"},

    {"menuChangeBefore", Kind::Container, {40, 230, 400, 320}, "dialog", "", "", "", false},
    {"changeBeforeMSG", Kind::Text, {20, 26, 360, 170}, "",
     "ランキングやフレンドに表示される\n名前を変更します。",
     "Change the name shown\nin rankings and to your friends.", "menuChangeBefore", true, 22},
    {"btnChange", Kind::Button, {30, 226, 160, 64}, "button.primary", "変更する", "Change",
     "menuChangeBefore"},
    {"btnClose", Kind::Button, {210, 226, 160, 64}, "button", "とじる", "Close", "menuChangeBefore"},

    {"menuLinkOther", Kind::Container, {40, 190, 400, 420}, "dialog", "", "", "", false},
    {"linkMSG", Kind::Text, {20, 24, 360, 120}, "",
     "機種変更のときは、アカウントを\n別の端末と引き継げます。",
     "Changing phones? Move your\naccount between devices.", "menuLinkOther", true, 22},
    {"btnEXPORT", Kind::Button, {40, 150, 320, 68}, "button.primary", "別の端末へ引き継ぐ",
     "To another device", "menuLinkOther", true, 22},
    {"btnINPORT", Kind::Button, {40, 236, 320, 68}, "button.primary", "別の端末から引き継ぐ",
     "From another device", "menuLinkOther", true, 22},
    {"btnClose", Kind::Button, {120, 330, 160, 60}, "button", "とじる", "Close", "menuLinkOther"},

    {"menuLinkSameError", Kind::Container, {40, 230, 400, 320}, "dialog", "", "", "", false},
    {"sameErrorMSG", Kind::Text, {20, 26, 360, 170}, "",
     "この端末にはまだ\n引き継ぐアカウントがありません。\n先に名前を登録してください。",
     "This device has\nno account to move yet.\nRegister a name first.", "menuLinkSameError", true, 22},
    {"btnName", Kind::Button, {30, 226, 160, 64}, "button.primary", "登録する", "Register",
     "menuLinkSameError"},
    {"btnClose", Kind::Button, {210, 226, 160, 64}, "button", "とじる", "Close", "menuLinkSameError"},

    {"menuDispID2", Kind::Container, {40, 200, 400, 400}, "dialog", "", "", "", false},
    {"dispIDMSG", Kind::Text, {20, 24, 360, 120}, "",
     "引き継ぐ端末で、\n10分以内にこのパスワードを\n入力してください。",
     "On the other device,\nenter this password\nwithin ten minutes.", "menuDispID2", true, 22},
    {"passMC", Kind::Text, {40, 156, 320, 80}, "", "", "", "menuDispID2", true, 48,
     ui::Align::Center, 0xFF1F2A44},
    {"btnOK", Kind::Button, {30, 300, 160, 64}, "button.primary", "OK", "OK", "menuDispID2"},
    {"btnClose", Kind::Button, {210, 300, 160, 64}, "button", "とじる", "Close", "menuDispID2"},

    {"menuEntryIDE", Kind::Container, {40, 220, 400, 330}, "dialog", "", "", "", false},
    {"entryIDEMSG", Kind::Text, {20, 24, 360, 96}, "",
     "引き継ぐ前の端末に表示された\nパスワードを入力してください。",
     "Enter the password shown\non your other device.", "menuEntryIDE", true, 22},
    {"passMC", Kind::TextInput, {30, 132, 340, 60}, "field", "", "", "menuEntryIDE", true, 28,
     ui::Align::Left},
    {"btnDecide", Kind::Button, {30, 236, 160, 60}, "button.primary", "決定", "OK", "menuEntryIDE"},
    {"btnClose", Kind::Button, {210, 236, 160, 60}, "button", "とじる", "Close", "menuEntryIDE"},

    {"menuEntryIDE_OK", Kind::Container, {40, 230, 400, 320}, "dialog", "", "", "", false},
    {"entryOKMSG", Kind::Text, {20, 26, 360, 80}, "", "引き継ぎが完了しました。",
     "Your account is on\nthis device now.", "menuEntryIDE_OK", true, 22},
    {"nameMC", Kind::Text, {20, 110, 360, 70}, "", "", "", "menuEntryIDE_OK", true, 32,
     ui::Align::Center, 0xFF1F2A44},
    {"btnClose", Kind::Button, {120, 226, 160, 64}, "button", "とじる", "Close", "menuEntryIDE_OK"},

    {"menuEntryIDE_ER", Kind::Container, {40, 230, 400, 320}, "dialog", "", "", "", false},
    {"entryERMSG", Kind::Text, {20, 26, 360, 170}, "",
     "パスワードがちがうか、\n有効期限が切れています。",
     "The password is wrong\nor has expired.", "menuEntryIDE_ER", true, 22},
    {"btnY", Kind::Button, {30, 226, 160, 64}, "button.primary", "もう一度", "Try again",
     "menuEntryIDE_ER"},
    {"btnClose", Kind::Button, {210, 226, 160, 64}, "button", "とじる", "Close", "menuEntryIDE_ER"},
};
// clang-format on

constexpr const char* kDialogNames[] = {
    "menuEntryBefore", "menuChangeBefore", "menuLinkOther",   "menuLinkSameError",
    "menuDispID2",     "menuEntryIDE",     "menuEntryIDE_OK", "menuEntryIDE_ER",
};

}  // namespace

void FriendMenu::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kLayout, ja);
  app::SceneFlow::addCover(root);
  app::RegistrationDialogs::build(root, ja);
  app::buildLayout(root, kDialogs, ja);
  if (ui::Control* d = root.get("menuEntryIDE_OK"))
    if (ui::Control* n = d->get("nameMC")) n->fitsBox = true;
  app::SceneFlow::addSystemErrorDialog(root);
}

void FriendMenu::setFriendMenu() {
  clearFriendAllMenu();
  ui::Control* base = ctx.stage.scene().get("friendMenuMC");
  if (!base) return;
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
  if (accounts.hasAccount()) {
    if (ctx.user.userName.empty()) accounts.syncUserName(ctx.user.secretID);
  }
  showAccount();
}

void FriendMenu::showAccount() {
  ui::Control* base = ctx.stage.scene().get("friendMenuMC");
  if (!base) return;
  const bool account = accounts.hasAccount();
  if (ui::Control* b = base->get("btnChange")) b->visible = account;
  if (ui::Control* b = base->get("btnEntry")) b->visible = !account;
  if (ui::Control* id = base->get("playerIDMC")) id->text = ctx.user.userID;
  if (ui::Control* none = base->get("noAccountMC")) none->visible = !account;
}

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

void FriendMenu::fm_goList() {
  if (!accounts.hasAccount()) return fm_goEntry();
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::FriendList);
}

void FriendMenu::fm_goSearch() {
  if (!accounts.hasAccount()) return fm_goEntry();
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::FriendSearch);
}

void FriendMenu::fm_goEntry() {
  ctx.sound.playSE("Tap");
  if (!menuEntryBefore.show(ctx.flow, ctx.stage, "menuEntryBefore")) return;
  menuEntryBefore.arm("btnEntry", [this] { fm_goEntryContinue(); });
  menuEntryBefore.arm("btnClose", [this] { fm_closeMenu(); });
}

void FriendMenu::fm_goEntryContinue() {
  menuEntryBefore.hide(app::Cover::Keep);
  fm_nameEntry();
}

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

void FriendMenu::fm_goLink() {
  ctx.sound.playSE("Tap");
  ctx.flow.showCover(true);
  fm_newLinkMenu();
}

void FriendMenu::fm_newLinkMenu() {
  ctx.sound.playSE("Tap");
  if (!menuLinkOther.show(ctx.flow, ctx.stage, "menuLinkOther")) return;
  menuLinkOther.arm("btnEXPORT", [this] { fm_TransfarID2(); });
  menuLinkOther.arm("btnINPORT", [this] { fm_alreadyNameEntry2(); });
  menuLinkOther.arm("btnClose", [this] { fm_closeMenu(); });
}

void FriendMenu::fm_TransfarID2() {
  ctx.sound.playSE("Tap");
  menuLinkOther.hide(app::Cover::Keep);
  if (!accounts.hasAccount()) {
    if (!menuLinkSameError.show(ctx.flow, ctx.stage, "menuLinkSameError")) return;
    menuLinkSameError.arm("btnName", [this] { fm_noIDgoEntry(); });
    menuLinkSameError.arm("btnClose", [this] { fm_closeMenu(); });
    return;
  }
  accounts.getOneTimePass2({
      [this](const std::string& pass) {
        if (!menuDispID2.show(ctx.flow, ctx.stage, "menuDispID2")) return;
        if (ui::Control* p = menuDispID2.mc->get("passMC")) p->text = pass;
        menuDispID2.arm("btnOK", [this] { fm_closeMenu(); });
        menuDispID2.arm("btnClose", [this] { fm_closeMenu(); });
      },
      [this](const std::string& text) { openErrorID(text); },
  });
}

void FriendMenu::fm_noIDgoEntry() {
  menuLinkSameError.hide(app::Cover::Keep);
  fm_nameEntry();
}

void FriendMenu::fm_alreadyNameEntry2() {
  ctx.sound.playSE("Tap");
  menuLinkOther.hide(app::Cover::Keep);
  if (!menuEntryIDE.show(ctx.flow, ctx.stage, "menuEntryIDE")) return;
  menuEntryIDE.scNo = kScNo;
  ui::Control* field = menuEntryIDE.mc->get("passMC");
  if (!field) return;
  field->text.clear();
  field->maxLength = kPassMaxLength;
  field->digitsOnly = true;
  ctx.pf.textInput.focus(field->uid());
  menuEntryIDE.armIf(
      "btnDecide", [field] { return !field->text.empty(); },
      [this, field] {
        const std::string pass = field->text;
        fm_sendIDPASS2(pass);
      });
  menuEntryIDE.arm("btnClose", [this] { fm_closeMenu(); });
}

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

void FriendMenu::fm_easyIDRetry() {
  menuEntryIDE_ER.hide(app::Cover::Keep);
  fm_alreadyNameEntry2();
}

void FriendMenu::fm_closeMenu() {
  ctx.sound.playSE("Tap");
  clearFriendAllMenu();
}

void FriendMenu::clearFriendAllMenu() {
  ui::Control& root = ctx.stage.scene();
  ctx.flow.showCover(false);
  app::RegistrationDialogs::hideAll(root);
  for (const char* n : kDialogNames)
    if (ui::Control* c = root.get(n)) c->visible = false;
}

void FriendMenu::fm_nameEntry() {
  ctx.sound.playSE("Tap");
  if (ui::Control* e = ctx.stage.scene().get("menuError")) e->visible = false;
  registration.openEntry(ctx, kScNo, *this);
}

void FriendMenu::fm_decideName(const std::string& name) {
  ctx.sound.playSE("Tap");
  registration.menuEntry.hide(app::Cover::Keep);
  accounts.nameEntry(name, kScNo,
                     {
                         [this] {
                           registration.openComplete(ctx, *this);
                           showAccount();
                         },
                         [this, name] { registration.openRefused(ctx, kScNo, name, *this); },
                         [this](const std::string& text) { openErrorID(text); },
                         {},  // no play is sent from here
                     });
}

void FriendMenu::openErrorID(const std::string& text) {
  registration.openError(ctx, kScNo, text, *this);
}

}  // namespace screens
