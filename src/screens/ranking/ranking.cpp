/*
 * Builds the ranking hub, arms its buttons on entry and sends each tap to another scene, to the
 * game service or into account registration. The three list buttons meet in goList, which changes
 * scene only when the user has an ID and otherwise opens the name entry over the cover. A decided
 * name goes to the accounts object, whose answers open the complete, refused or error dialog, and
 * the dialogs call back into this scene as their host. Controls are looked up by name in the
 * current scene, so build must have run before setRanking or a handler does.
 */
#include "screens/ranking/ranking.h"

#include "app/layout.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr std::uint32_t kMuted = 0xFF8A94A6;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "rankingBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.ranking"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading",
     .ja = "ランキング", .en = "Ranking", .fontSize = 34},
    {.name = "hubCard", .kind = Kind::Sprite, .rect = {40, 128, 400, 322}, .art = "card"},
    {.name = "hubMSG", .kind = Kind::Text, .rect = {60, 142, 360, 36},
     .ja = "みんなとタイムをきそおう", .en = "Race the clock against everyone", .fontSize = 19,
     .color = kMuted},
    {.name = "btnWorld", .kind = Kind::Button, .rect = {70, 190, 340, 72}, .art = "button.primary",
     .ja = "世界ランキング", .en = "World ranking", .fontSize = 26},
    {.name = "btnFriend", .kind = Kind::Button, .rect = {70, 278, 340, 72}, .art = "button",
     .ja = "フレンドランキング", .en = "Friend ranking", .fontSize = 26},
    {.name = "btnSelf", .kind = Kind::Button, .rect = {70, 366, 340, 68}, .art = "button",
     .ja = "じぶんの記録", .en = "My records", .fontSize = 24},
    {.name = "gpgMSG", .kind = Kind::Text, .rect = {40, 478, 400, 32}, .ja = "ゲームサービス",
     .en = "Game service", .fontSize = 18, .color = kMuted},
    {.name = "btnGPG", .kind = Kind::Button, .rect = {40, 516, 190, 68}, .art = "button",
     .ja = "リーダーボード", .en = "Leaderboards", .fontSize = 20},
    {.name = "btnGPGA", .kind = Kind::Button, .rect = {250, 516, 190, 68}, .art = "button",
     .ja = "実績", .en = "Achievements", .fontSize = 20},
    {.name = "btnHome", .kind = Kind::Button, .rect = {140, 690, 200, 64},
     .art = "button.secondary", .ja = "タイトル", .en = "Title"},
};
// clang-format on

constexpr const char* kGameServiceControls[] = {"gpgMSG", "btnGPG", "btnGPGA"};

}  // namespace

void Ranking::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kLayout, ja);
  app::SceneFlow::addCover(root);
  app::RegistrationDialogs::build(root, ja);
  app::SceneFlow::addSystemErrorDialog(root);
}

// Entry starts by closing the cover and the dialogs, so that a registration left half done on an
// earlier visit does not lie over the hub. Only then are the buttons armed.
void Ranking::setRanking() {
  ui::Control& root = ctx.stage.scene();
  // 1.
  clearMenus();
  ctx.flow.hideSystemError();
  // 2.
  auto arm = [this, &root](const char* name, void (Ranking::*op)()) {
    // Both closures hold `this`, and the tap also holds the member pointer, so neither may be
    // called once the scene object is gone.
    app::arm(
        root, name, [this, op] { (this->*op)(); },
        [this](ui::Control& c) { removeAllRankingEvent(c); });
  };
  arm("btnHome", &Ranking::r_goTitle);
  arm("btnWorld", &Ranking::r_goWorld);
  arm("btnFriend", &Ranking::r_goFriend);
  arm("btnSelf", &Ranking::r_goSelf);
  arm("btnGPG", &Ranking::r_goGooglePlayRanking);
  arm("btnGPGA", &Ranking::r_goGooglePlayAchieve);
  // 3. The game service switched off takes its buttons (and their heading) with it.
  const bool gameService = ctx.config.debGPGFlag != 1;
  // Only the value 1 hides these three; with 0, for instance, they all show. Visibility is written
  // both ways on each entry, and the two buttons are armed even while hidden.
  for (const char* n : kGameServiceControls)
    if (ui::Control* c = root.get(n)) c->visible = gameService;
}

// This may be reached from the very closure held in onRemoved, and clearing that member destroys
// it. Nothing captured may therefore be used after the first assignment; the second needs only the
// argument.
void Ranking::removeAllRankingEvent(ui::Control& c) {
  c.onRemoved = nullptr;
  c.onTap = nullptr;
}

void Ranking::r_goTitle() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

// An empty userID means that there is no account yet. The wanted list is not handed on to
// rn_noName, so registration does not lead to it and the player has to tap the button again.
void Ranking::goList(app::SceneId list) {
  ctx.sound.playSE("Tap");
  if (ctx.user.userID.empty()) return rn_noName();
  ctx.flow.gotoScene(list);
}

void Ranking::r_goWorld() {
  goList(app::SceneId::RankingWorld);
}

void Ranking::r_goFriend() {
  goList(app::SceneId::RankingFriend);
}

void Ranking::r_goSelf() {
  goList(app::SceneId::RankingSelf);
}

void Ranking::r_goGooglePlayRanking() {
  ctx.sound.playSE("Tap");
  gameService.GPGshowAllLeaderboards();
  // The service's view may have taken the release: the button looks released again.
  if (ui::Control* b = ctx.stage.scene().find("btnGPG")) b->state = 1;
}

void Ranking::r_goGooglePlayAchieve() {
  ctx.sound.playSE("Tap");
  gameService.GPGshowAchievements();
  // Released by hand for the same reason as btnGPG above.
  if (ui::Control* b = ctx.stage.scene().find("btnGPGA")) b->state = 1;
}

// The way in from a list button: it raises the cover before the entry dialog opens. The dialogs'
// own way back to the entry is rn_nameEntry, which leaves the cover alone and so hides menuError
// itself.
void Ranking::rn_noName() {
  if (ui::Control* e = ctx.stage.scene().get("menuError")) e->visible = false;
  ctx.flow.showCover(true);
  rn_nameEntry();
}

void Ranking::rn_nameEntry() {
  if (ui::Control* e = ctx.stage.scene().get("menuError")) e->visible = false;
  registration.openEntry(ctx, kScNo, *this);
}

void Ranking::rn_decideName(const std::string& name) {
  ctx.sound.playSE("Tap");
  // Cover::Keep holds the cover up while the accounts object works and for the dialog that
  // follows; clearMenus is what lowers it.
  registration.menuEntry.hide(app::Cover::Keep);
  // The answers are, in order, accepted, refused and failed with a text. The refused one copies
  // `name`, because the reference passed in may no longer be valid when the answer comes.
  accounts.nameEntry(
      name, kScNo,
      {
          [this] { registration.openComplete(ctx, *this); },
          [this, name] { registration.openRefused(ctx, kScNo, name, *this); },
          [this](const std::string& text) { registration.openError(ctx, kScNo, text, *this); },
          {},  // no play is sent from here
      });
}

void Ranking::rn_closeMenu() {
  ctx.sound.playSE("Tap");
  clearMenus();
}

// Shared by entry and by the dialogs' close, so that the cover and the dialogs go together and
// neither is left without the other.
void Ranking::clearMenus() {
  ctx.flow.showCover(false);
  app::RegistrationDialogs::hideAll(ctx.stage.scene());
}

}  // namespace screens
