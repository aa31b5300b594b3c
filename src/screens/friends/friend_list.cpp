/*
 * Shows the player's friends and pending requests as scrolling rows, and sends removals, approvals
 * and refusals to the service. Entering the scene resets the dialogs and starts a fetch, and its
 * completion draws the rows and then tests the unlock of the fourth level. Drawing copies the
 * shared friend list into rows_, and the buttons carry an index into that copy. A tap opens a
 * confirmation, its answer sends the request, and success opens a notice and fetches the list
 * again to redraw it. Dialogs must be shown before they are initialised.
 */
#include "screens/friends/friend_list.h"

#include <string>

#include "app/layout.h"
#include "rules/friend_status.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr double kWindowTop = 145;  // the list's window starts where defaultY puts the content
// The window runs from 145 to 675, which leaves 25 units above the Back button at 700.
constexpr double kWindowH = 530;
constexpr std::uint32_t kMuted = 0xFF8A94A6;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "listBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "フレンドリスト", .en = "Friend list", .fontSize = 34},
    {.name = "hintMC", .kind = Kind::Text, .rect = {30, 104, 420, 32},
     .ja = "フレンドとフレンド申請", .en = "Friends and requests", .fontSize = 18, .color = kMuted},
    {.name = "listMaskMC", .kind = Kind::Mask, .rect = {0, kWindowTop, 480, kWindowH}},
    {.name = "listBaseMC", .kind = Kind::Scrolled, .rect = {0, 0, 480, kWindowH}, .parent = "listMaskMC"},
    {.name = "emptyMC", .kind = Kind::Text, .rect = {40, 300, 400, 120},
     .ja = "まだフレンドがいません。\nフレンドをさがして申請しよう！",
     .en = "No friends yet.\nFind a friend by ID and send a request!", .visible = false,
     .color = kMuted},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {140, 700, 200, 64},
     .art = "button.secondary", .ja = "もどる", .en = "Back"},
};
// clang-format on

// One row, built inside its own container.
// clang-format off
const ControlSpec kRow[] = {
    {.name = "fnameMC", .kind = Kind::Text, .rect = {24, 6, 262, 60}, .fontSize = 24, .align = ui::Align::Left},
    {.name = "requestMC", .kind = Kind::Sprite, .rect = {300, 16, 116, 40}, .art = "tag",
     .ja = "申請中", .en = "Pending", .visible = false, .fontSize = 18, .color = 0xFFA86A00},
    {.name = "btnDelete", .kind = Kind::Button, .rect = {296, 8, 124, 58},
     .art = "button.secondary", .ja = "削除", .en = "Remove", .visible = false, .fontSize = 20},
    {.name = "btnBecome", .kind = Kind::Button, .rect = {296, 8, 124, 58}, .art = "button.primary",
     .ja = "返事する", .en = "Respond", .visible = false, .fontSize = 20},
};
// clang-format on

// Dialogs, shown over the cover.
// clang-format off
const ControlSpec kDialogs[] = {
    {.name = "menuMC", .kind = Kind::Container, .rect = {40, 250, 400, 300}, .art = "dialog", .visible = false},
    {.name = "nameMC", .kind = Kind::Text, .rect = {20, 34, 360, 56}, .parent = "menuMC", .fontSize = 28},
    {.name = "delMSG", .kind = Kind::Text, .rect = {20, 96, 360, 80},
     .ja = "をフレンドから削除しますか？", .en = "Remove this friend?", .parent = "menuMC"},
    {.name = "btnY", .kind = Kind::Button, .rect = {30, 206, 160, 64}, .art = "button.primary",
     .ja = "削除する", .en = "Remove", .parent = "menuMC"},
    {.name = "btnN", .kind = Kind::Button, .rect = {210, 206, 160, 64}, .art = "button",
     .ja = "やめる", .en = "Cancel", .parent = "menuMC"},
    {.name = "menuBecomeF", .kind = Kind::Container, .rect = {40, 250, 400, 300}, .art = "dialog", .visible = false},
    {.name = "nameMC", .kind = Kind::Text, .rect = {20, 34, 360, 56}, .parent = "menuBecomeF", .fontSize = 28},
    {.name = "becomeMSG", .kind = Kind::Text, .rect = {20, 96, 360, 80},
     .ja = "からフレンド申請が届いています。", .en = "would like to be your friend.",
     .parent = "menuBecomeF"},
    {.name = "btnY", .kind = Kind::Button, .rect = {30, 206, 160, 64}, .art = "button.primary",
     .ja = "承認する", .en = "Accept", .parent = "menuBecomeF"},
    {.name = "btnN", .kind = Kind::Button, .rect = {210, 206, 160, 64}, .art = "button",
     .ja = "ことわる", .en = "Decline", .parent = "menuBecomeF"},
    {.name = "menuOK", .kind = Kind::Container, .rect = {40, 280, 400, 240}, .art = "dialog", .visible = false},
    {.name = "okMSG", .kind = Kind::Text, .rect = {20, 30, 360, 110},
     .ja = "フレンドになりました！", .en = "You are now friends!", .parent = "menuOK",
     .fontSize = 24},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 156, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuOK"},
    {.name = "menuNG", .kind = Kind::Container, .rect = {40, 280, 400, 240}, .art = "dialog", .visible = false},
    {.name = "ngMSG", .kind = Kind::Text, .rect = {20, 30, 360, 110},
     .ja = "フレンドリストから\n削除しました。", .en = "Removed from\nyour friend list.",
     .parent = "menuNG", .fontSize = 24},
    {.name = "btnClose", .kind = Kind::Button, .rect = {120, 156, 160, 60}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuNG"},
    {.name = "menuLock", .kind = Kind::Container, .rect = {40, 250, 400, 320}, .art = "dialog", .visible = false},
    {.name = "lockMSG", .kind = Kind::Text, .rect = {20, 26, 360, 170},
     .ja = "フレンドが2人になりました！\n「激むずかしい」が\nあそべるようになりました。",
     .en = "You have two friends!\n\"Expert\" is now open.", .parent = "menuLock"},
    {.name = "btnPlay", .kind = Kind::Button, .rect = {30, 226, 160, 64}, .art = "button.primary",
     .ja = "あそぶ", .en = "Play", .parent = "menuLock"},
    {.name = "btnClose", .kind = Kind::Button, .rect = {210, 226, 160, 64}, .art = "button",
     .ja = "とじる", .en = "Close", .parent = "menuLock"},
};
// clang-format on

constexpr const char* kDialogNames[] = {"menuMC", "menuBecomeF", "menuOK", "menuNG", "menuLock"};

}  // namespace

// Call this only after show has succeeded: without mc nothing is set or armed. The name and the
// buttons are looked up within the dialog itself, because both confirmations use the same child
// names.
void FriendRowDialog::init(const std::string& name, std::function<void()> yes,
                           std::function<void()> no) {
  if (!mc) return;
  if (ui::Control* n = mc->get("nameMC")) n->text = name;
  arm("btnY", std::move(yes));
  arm("btnN", std::move(no));
}

// The order of building is the stacking order: the list, the cover over it, then the dialogs over
// the cover. Adding the cover after the dialogs would put it on top of their buttons.
void FriendList::build(ui::Control& root) {
  app::buildLayout(root, kLayout, ctx.ja());
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kDialogs, ctx.ja());
  // nameMC exists once in each of these dialogs, so it is reached through its parent and not from
  // the root. Setting fitsBox once here is enough, since init changes only the text.
  for (const char* dialog : {"menuMC", "menuBecomeF"}) {
    if (ui::Control* d = root.get(dialog))
      if (ui::Control* n = d->get("nameMC")) n->fitsBox = true;
  }
  app::SceneFlow::addSystemErrorDialog(root);
}

// Rows are centred on the 480-wide stage: 22 on the left, 436 of row, 22 on the right. defaultY
// has to stay equal to kWindowTop, or the content would not start at the top of its mask.
FriendList::FriendList(const app::SceneContext& c, app::FlickList& fl, app::Friends& f)
    : Scene(c.pf.scheduler),
      ctx(c),
      flick(fl),
      friends(f),
      list_(c, fl,
            {.listBaseX = 22,
             .listBaseY = 10,
             .listHeight = 80,
             .defaultY = 145,
             .rowW = 436,
             .rowH = 72,
             .layout = kRow,
             .art = "friendRow"}) {}

void FriendList::setEntryValues() {
  list_.setEntryValues();
}

// Hides the dialogs and the cover but leaves their handlers armed; fl_closeMenu disarms them
// before it calls this.
void FriendList::hideAll() {
  ctx.flow.showCover(false);
  ui::Control& root = ctx.stage.scene();
  for (const char* n : kDialogNames) {
    if (ui::Control* d = root.get(n)) d->visible = false;
  }
}

void FriendList::setFriendList() {
  ui::Control& root = ctx.stage.scene();
  // 1 and 4: the content at defaultY; a press on it scrolls.
  list_.setList();
  // 2.
  hideAll();
  ctx.flow.hideSystemError();
  // 3.
  app::arm(
      root, "btnReturn", [this] { fl_goBack(); },
      [this](ui::Control& c) { removeAllFriendListEvent(c); });
  // 5.
  friends.loadFriendList(scope().guard([this] { setFriendListEnd(); }));
}

// The completion of the entry fetch alone. Redraws after an answer call dispFriendList directly,
// so they do not run the unlock test and its notice cannot open over the outcome notice.
void FriendList::setFriendListEnd() {
  dispFriendList();
  checkLockRelease();
}

void FriendList::dispFriendList() {
  // Without the list's base control there is nothing to draw into, and rows_ is left as it was.
  if (!ctx.stage.scene().get("listBaseMC")) return;
  rows_.clear();
  const auto& list = friends.friendList;
  rows_.reserve(list.size());
  list_.draw(list, [this](ui::Control& mc, const net::FriendEntry& e, std::size_t i) {
    const int index = static_cast<int>(i);
    // Pushed before the early return below, so that an entry whose controls are missing still
    // takes its place and the indexes of later rows keep matching rows_.
    rows_.push_back({e.name, e.user_id, e.status});
    // The row's look follows its status, counted from 0.
    mc.state = e.status >= rules::kAsked && e.status <= rules::kAskedBy ? e.status + 1 : 2;
    if (ui::Control* n = mc.get("fnameMC")) {
      n->text = e.name;
      n->fitsBox = true;
    }
    ui::Control* request = mc.get("requestMC");
    ui::Control* del = mc.get("btnDelete");
    ui::Control* become = mc.get("btnBecome");
    if (!request || !del || !become) return;
    // The three controls share one place at the right of the row, so exactly one is shown. Status
    // 0 shows the pending tag and 2 the respond button; 1 and unknown values show the remove
    // button. A status of 7, for instance, gets state 2 above and the remove button, just like a
    // confirmed friend.
    request->visible = e.status == rules::kAsked;
    become->visible = e.status == rules::kAskedBy;
    del->visible = e.status != rules::kAsked && e.status != rules::kAskedBy;
    // Clears the removal hook along with the tap, so the button keeps no closure holding this
    // scene and a row index.
    auto disarm = [](ui::Control& c) {
      c.onTap = nullptr;
      c.onRemoved = nullptr;
    };
    if (del->visible)
      app::arm(
          mc, "btnDelete", [this, index] { deleteFriend(index); }, disarm);
    if (become->visible)
      app::arm(
          mc, "btnBecome", [this, index] { fl_becomeFriend(index); }, disarm);
  });
}

void FriendList::removeAllFriendListEvent(ui::Control& c) {
  list_.removeAllEvent(c);
}

void FriendList::fl_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Friend);
}

// Null for an index outside the rows drawn: with three rows, -1 and 3 both give null. The pointer
// is good only until rows_ is next refilled or released, so closures keep the index and look the
// row up again.
const FriendRow* FriendList::row(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return nullptr;
  return &rows_[static_cast<std::size_t>(index)];
}

void FriendList::deleteFriend(int index) {
  ctx.sound.playSE("Tap");
  const FriendRow* r = row(index);
  // The row is checked first, so a bad index opens no dialog, and init runs only on a dialog that
  // was shown.
  if (!r || !menuMC.show(ctx.flow, ctx.stage, "menuMC")) return;
  menuMC.init(
      r->friendName, [this, index] { fl_delFriend(index); }, [this] { fl_closeMenu(); });
}

// Builds the success handler shared by removing a friend and declining a request; nothing runs
// until the service has accepted. The notice opens at once, and the rows change when the new list
// arrives.
std::function<void()> FriendList::refused() {
  return [this] {
    fl_dispNG();
    friends.loadFriendList(scope().guard([this] { dispFriendList(); }));
  };
}

void FriendList::fl_delFriend(int index) {
  ctx.sound.playSE("Tap");
  // The confirmation goes but the cover stays over the list while the request is out. Closing the
  // outcome notice lowers it through hideAll.
  menuMC.hide(app::Cover::Keep);
  // The row's own copy: the list may have been emptied by a fetch since it was drawn.
  if (const FriendRow* r = row(index))
    friends.refuseFriend(ctx.user.secretID, r->friendID, refused());
}

void FriendList::fl_becomeFriend(int index) {
  ctx.sound.playSE("Tap");
  const FriendRow* r = row(index);
  if (!r || !menuBecomeF.show(ctx.flow, ctx.stage, "menuBecomeF")) return;
  // Unlike the removal dialog, where No just closes, both buttons here are answers that send a
  // request.
  menuBecomeF.init(
      r->friendName, [this, index] { fl_becomeOK(index); }, [this, index] { fl_becomeNG(index); });
}

void FriendList::fl_becomeOK(int index) {
  ctx.sound.playSE("Tap");
  menuBecomeF.hide(app::Cover::Keep);
  if (const FriendRow* r = row(index)) {
    // The list is fetched again only to redraw this screen.
    friends.approvalFriend(ctx.user.secretID, r->friendID, [this] {
      fl_dispOK();
      friends.loadFriendList(scope().guard([this] { dispFriendList(); }));
    });
  }
}

// Declining goes through the same refuseFriend call as a removal, so it ends in the same notice.
void FriendList::fl_becomeNG(int index) {
  ctx.sound.playSE("Tap");
  menuBecomeF.hide(app::Cover::Keep);
  if (const FriendRow* r = row(index))
    friends.refuseFriend(ctx.user.secretID, r->friendID, refused());
}

void FriendList::fl_closeMenu() {
  ctx.sound.playSE("Tap");
  // One close handler serves several dialogs and does not know which is open, so it disarms all
  // five before hiding them.
  for (app::Dialog* d :
       std::initializer_list<app::Dialog*>{&menuMC, &menuBecomeF, &menuOK, &menuNG, &menuLock}) {
    d->disarm();
  }
  hideAll();
}

void FriendList::fl_dispOK() {
  if (menuOK.show(ctx.flow, ctx.stage, "menuOK")) menuOK.init([this] { fl_closeMenu(); });
}

void FriendList::fl_dispNG() {
  if (menuNG.show(ctx.flow, ctx.stage, "menuNG")) menuNG.init([this] { fl_closeMenu(); });
}

// Opens the fourth level once two friends are confirmed: with one, lockLevel stays 0 and the test
// runs again at the next entry.
void FriendList::checkLockRelease() {
  if (ctx.user.lockLevel == 0 && friends.confirmedFriends() >= 2) {
    if (ctx.flow.isShown(kId) && menuLock.show(ctx.flow, ctx.stage, "menuLock")) {
      menuLock.setMenu([this] { fl_closeMenu(); }, [this] { fl_playVeryHard(); });
    }
    // Set even when the notice could not be shown, because the unlock depends on the friends and
    // not on the message. A lockLevel of 1 then keeps the notice from appearing again.
    ctx.user.lockLevel = 1;
  }
}

// Leads to the level selection and does not start a game itself.
void FriendList::fl_playVeryHard() {
  ctx.sound.playSE("Tap");
  menuLock.hide();
  ctx.flow.gotoScene(app::SceneId::Select);
}

void FriendList::leave() {
  list_.leave();
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity. The
  // shared friend list is emptied too, so its next reader has to fetch it first.
  decltype(rows_)().swap(rows_);
  std::vector<net::FriendEntry>().swap(friends.friendList);
}

}  // namespace screens
