#include "screens/friends/friend_list.h"

#include "app/app_controller.h"
#include "app/layout.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

// clang-format off
const ControlSpec kUnlockDialog[] = {
    {"menuLock", Kind::Container, {40, 250, 400, 320}, "dialog", "", "", "", false},
    {"lockMSG", Kind::Text, {20, 26, 360, 170}, "",
     "フレンドが2人になりました！\n「激むずかしい」が\nあそべるようになりました。",
     "You have two friends!\n\"Expert\" is now open.", "menuLock", true, 22},
    {"btnPlay", Kind::Button, {30, 226, 160, 64}, "button.primary", "あそぶ", "Play", "menuLock", true, 22},
    {"btnClose", Kind::Button, {210, 226, 160, 64}, "button", "とじる", "Close", "menuLock", true, 22},
};
// clang-format on

}  // namespace

FriendList::FriendList(app::AppController& a)
    : ComingSoon(a, {"フレンドリスト", "Friend list", app::SceneId::Friend, {}}) {}

void FriendList::addDialogs(ui::Control& root) {
  app::buildLayout(root, kUnlockDialog, app.ja());
}

void FriendList::setFriendList() {
  setPage();
  if (ui::Control* m = app.stageMC.scene().get("menuLock")) m->visible = false;
}

void FriendList::checkLockRelease() {
  if (app.user.lockLevel == 0 && app.confirmedFriends() >= 2) {
    // The notice is this screen's (the select scene has a dialog of the same name).
    if (app.flow.isShown(kId) && menuLock.show(app, "menuLock")) {
      menuLock.arm("btnClose", [this] { fl_closeMenu(); });
      menuLock.arm("btnPlay", [this] { fl_playVeryHard(); });
    }
    app.user.lockLevel = 1;
  }
}

void FriendList::fl_closeMenu() {
  app.sound.playSE("Tap");
  menuLock.hide();
}

void FriendList::fl_playVeryHard() {
  app.sound.playSE("Tap");
  menuLock.hide();
  app.flow.gotoScene(app::SceneId::Select);
}

}  // namespace screens
