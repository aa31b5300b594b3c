/*
 * Runs two scenes: one where the player picks a level, and one that pages through the playing
 * instructions. Each scene creates its controls from spec tables in build(), then a set-up method
 * called from enter() finds the buttons by name in the current stage scene and arms them, so names
 * in the tables and in the handlers must stay in step. Taps end in starting a play, turning a
 * page, opening the lock dialog or changing scene through ctx.flow. The fourth level appears
 * either as a playable button or as a locked one whose dialog leads to the friend scenes.
 */
#include "game/select.h"

#include "storage/day_string.h"

#include "app/layout.h"
#include "app/play_meter.h"
#include "game/play.h"

namespace game {

using app::ControlSpec;
using ui::Kind;

namespace {

// clang-format off
const ControlSpec kSelect[] = {
    {.name = "selectBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.select"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 36, 480, 56}, .art = "heading",
     .ja = "レベルをえらぶ", .en = "Choose a level", .fontSize = 34},
    {.name = "btn0", .kind = Kind::Button, .rect = {60, 200, 360, 96}, .art = "button.level", .fontSize = 30},
    {.name = "btn1", .kind = Kind::Button, .rect = {60, 316, 360, 96}, .art = "button.level", .fontSize = 30},
    {.name = "btn2", .kind = Kind::Button, .rect = {60, 432, 360, 96}, .art = "button.level", .fontSize = 30},
    {.name = "btn3", .kind = Kind::Button, .rect = {60, 548, 360, 96}, .art = "button.level", .fontSize = 30},
    {.name = "btnLock", .kind = Kind::Button, .rect = {60, 548, 360, 96}, .art = "button.locked", .fontSize = 30},
    {.name = "btnHome", .kind = Kind::Button, .rect = {30, 700, 200, 64}, .art = "button.secondary",
     .ja = "タイトル", .en = "Title"},
    {.name = "btnRanking", .kind = Kind::Button, .rect = {250, 700, 200, 64}, .art = "button",
     .ja = "ランキング", .en = "Ranking"},
};
// clang-format on

// clang-format off
const ControlSpec kLockDialog[] = {
    {.name = "menuLock", .kind = Kind::Container, .rect = {40, 250, 400, 320}, .art = "dialog", .visible = false},
    {.name = "lockMSG", .kind = Kind::Text, .rect = {20, 26, 360, 180},
     .ja = "「激むずかしい」は\n毎日あそんでランプを10個にするか、\nフレンドを2人つくると\nあそべるようになります。",
     .en = "\"Expert\" opens when you light\nall 10 lamps by playing every day,\nor when you have\ntwo friends.",
     .parent = "menuLock", .fontSize = 21},
    {.name = "btnFriend", .kind = Kind::Button, .rect = {80, 226, 240, 64}, .art = "button.primary",
     .ja = "フレンドをさがす", .en = "Find friends", .parent = "menuLock"},
};
// clang-format on

}  // namespace

// btn3 and btnLock share one rectangle in kSelect, so the layout alone does not decide which of
// them the player sees; setSelect does that on entry. Any new control that setSelect looks up has
// to be created here first.
void Select::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kSelect, ja);
  app::addPlayMeter(root, 43, 126);
  app::SceneFlow::addCover(root);
  app::buildLayout(root, kLockDialog, ja);
  app::SceneFlow::addSystemErrorDialog(root);
  // The level buttons are labelled with the levels' names.
  for (int level = 0; level < 4; ++level) {
    // The control name comes from the level number, so level 2 labels "btn2"; selMonHandler
    // reverses this mapping.
    if (ui::Control* b = root.get("btn" + std::to_string(level))) b->text = ctx.levelName(level);
  }
  // The locked button takes the place of btn3, so it carries the name of level 3 as well.
  if (ui::Control* b = root.get("btnLock")) b->text = ctx.levelName(3);
}

// Brings the scene in line with the current user values. The meter, the lock state and the button
// handlers are all worked out again on each call, so a changed play count or lockLevel shows only
// after this has run.
void Select::setSelect() {
  ui::Control& root = ctx.stage.scene();
  if (ui::Control* meter = root.get("playCountMC")) {
    app::playMeterInit(*meter, ctx.user.maxPlayCount);
    // The meter state is one above the count: a playCount of 0 selects state 1, and 10 selects
    // state 11.
    app::playMeterSetState(*meter, ctx.user.playCount + 1);
  }
  // The cover and the lock dialog are both hidden here, so the scene starts with neither showing
  // even if it was left through the dialog.
  ctx.flow.showCover(false);
  if (ui::Control* m = root.get("menuLock")) m->visible = false;
  // Pairs every handler with the same clean-up callback, so a button armed here can be disarmed
  // without knowing which button it is.
  auto arm = [this, &root](const char* name, std::function<void()> fn) {
    app::arm(root, name, std::move(fn), [this](ui::Control& c) { removeAllSelectEvent(c); });
  };
  arm("btnHome", [this] { s_goTitle(); });
  arm("btnRanking", [this] { s_goRanking(); });
  for (const char* n : {"btn0", "btn1", "btn2"}) {
    // The handler runs after this loop has ended, so it captures its own copy of the name.
    const std::string name = n;
    arm(n, [this, name] { selMonHandler(name); });
  }
  ui::Control* b3 = root.get("btn3");
  ui::Control* lock = root.get("btnLock");
  // Just one of the two overlapping buttons is made visible, and only that one is armed. Both
  // branches set both visibilities, because the state may differ from the one left by an earlier
  // call.
  if (storage::isFourthLevelOpen(ctx.user.lockLevel, ctx.user.maxPlayCount)) {
    if (b3) b3->visible = true;
    arm("btn3", [this] { selMonHandler("btn3"); });
    if (lock) lock->visible = false;
  } else {
    if (lock) lock->visible = true;
    arm("btnLock", [this] { s_lockMsg(); });
    if (b3) b3->visible = false;
  }
}

// Drops both callbacks of the one control passed in, the tap handler and the removal hook; the
// other buttons keep theirs.
void Select::removeAllSelectEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

void Select::s_goTitle() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

void Select::s_goRanking() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

// Takes the level from the fourth character of the name: "btn2" gives '2' - '0' = 2. The length
// check only guards the index, so callers must pass a name with a digit there, as setSelect does
// with "btn0" to "btn3".
void Select::selMonHandler(const std::string& buttonName) {
  ctx.sound.playSE("Tap");
  if (buttonName.size() < 4) return;
  play.startPlay(buttonName[3] - '0');
}

void Select::s_lockMsg() {
  // The friend button is armed only when show() reports true; otherwise the dialog's handlers are
  // left as they are.
  if (menuLock.show(ctx.flow, ctx.stage, "menuLock")) menuLock.setMenu([this] { s_goFriend(); });
}

// A player without a userID goes to the Friend scene, one who has an ID goes straight to
// FriendSearch. The dialog is hidden before the scene changes.
void Select::s_goFriend() {
  menuLock.hide();
  ctx.flow.gotoScene(ctx.user.userID.empty() ? app::SceneId::Friend : app::SceneId::FriendSearch);
}

// ---- How-to ----

namespace {

// One page's text in both languages; dispPage hands the pair to ctx.tr to choose from.
struct HowtoPage {
  const char* ja;
  const char* en;
};

// Entry 0 is page 1. The length is repeated in the modulo in dispPage and in howToMaxPage, so
// adding a page means changing all three.
const HowtoPage kPages[7] = {
    {"スワイプでコマを動かそう。\n上下左右、行きたい方向に\n指をすばやく動かします。",
     "Swipe to move your piece.\nFlick your finger up, down,\nleft or right."},
    {"コマはカベにぶつかるか、\nわき道のある所まで\nすべって止まります。",
     "The piece slides until it hits\na wall or reaches a place\nwhere a side path opens."},
    {"左上の入口からスタート。\n右下の出口にたどり着けば\nゴールです。",
     "Start at the entrance on the\ntop left. Reach the exit on the\nbottom right to finish."},
    {"迷路が表示された瞬間から\nストップウォッチが動きます。\nポーズ中は止まります。",
     "The stopwatch starts the moment\nthe maze appears. It stops\nwhile the game is paused."},
    {"タイムが速いほど\n星が増えます。\n星3つをめざそう！",
     "The faster your time,\nthe more stars you get.\nAim for three stars!"},
    {"毎日続けてあそぶと\nランプが増えていきます。\n最大10個まで光ります。",
     "Play on consecutive days\nto light more lamps,\nup to ten."},
    {"ランプが10個になるか、\nフレンドが2人できると\n「激むずかしい」が遊べます。",
     "Light all ten lamps, or make\ntwo friends, to open the\n\"Expert\" level."},
};

}  // namespace

void Howto::build(ui::Control& root) {
  const bool ja = ctx.ja();
  // clang-format off
  static const ControlSpec kHowto[] = {
      {.name = "howtoBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.plain"},
      {.name = "headingMC", .kind = Kind::Text, .rect = {0, 36, 480, 56}, .art = "heading",
       .ja = "あそびかた", .en = "How to play", .fontSize = 34},
      {.name = "howtoMC", .kind = Kind::Sprite, .rect = {30, 110, 420, 505}, .art = "howtoPage", .fontSize = 24},
      {.name = "pageMC", .kind = Kind::Text, .rect = {180, 640, 120, 40}, .color = 0xFF5A6478},
      {.name = "btnPrev", .kind = Kind::Button, .rect = {30, 630, 130, 60}, .art = "button.prev",
       .ja = "まえへ", .en = "Back"},
      {.name = "btnNext", .kind = Kind::Button, .rect = {320, 630, 130, 60}, .art = "button.next",
       .ja = "つぎへ", .en = "Next"},
      {.name = "btnHome", .kind = Kind::Button, .rect = {140, 710, 200, 64},
       .art = "button.secondary", .ja = "タイトル", .en = "Title"},
  };
  // clang-format on
  app::buildLayout(root, kHowto, ja);
  // Added after the page's own controls, as the last step of the layout.
  app::SceneFlow::addSharedOverlays(root);
}

// Starts again at page 1 on every entry. The page number is set before dispPage, which draws from
// it.
void Howto::setHowto() {
  howToPage = 1;
  ui::Control& root = ctx.stage.scene();
  auto arm = [this, &root](const char* name, std::function<void()> fn) {
    app::arm(root, name, std::move(fn), [this](ui::Control& c) { removeAllHowtoEvent(c); });
  };
  arm("btnPrev", [this] { h_prev(); });
  arm("btnNext", [this] { h_next(); });
  arm("btnHome", [this] { h_goHome(); });
  dispPage();
}

// Redraws everything that depends on howToPage; call it after each change of the page.
void Howto::dispPage() {
  ui::Control& root = ctx.stage.scene();
  if (ui::Control* page = root.get("howtoMC")) {
    page->state = howToPage;
    // Pages count from 1 and the table from 0, so page 7 reads entry 6. The modulo keeps a page
    // number above 7 inside the table.
    const HowtoPage& p = kPages[(howToPage - 1) % 7];
    page->text = ctx.tr(p.ja, p.en);
  }
  if (ui::Control* n = root.get("pageMC")) {
    n->text = std::to_string(howToPage) + " / " + std::to_string(howToMaxPage);
  }
  // The first page has no way back and the last no way on, so the button for that direction is
  // hidden.
  if (ui::Control* b = root.get("btnPrev")) b->visible = howToPage != 1;
  if (ui::Control* b = root.get("btnNext")) b->visible = howToPage != howToMaxPage;
}

void Howto::h_prev() {
  ctx.sound.playSE("Tap");
  // The bound here and the one in h_next keep howToPage between 1 and howToMaxPage, whether or not
  // the button is hidden. At the bound the same page is simply redrawn.
  if (howToPage > 1) --howToPage;
  dispPage();
}

void Howto::h_next() {
  ctx.sound.playSE("Tap");
  if (howToPage < howToMaxPage) ++howToPage;
  dispPage();
}

void Howto::h_goHome() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Title);
}

void Howto::removeAllHowtoEvent(ui::Control& c) {
  c.onTap = nullptr;
  c.onRemoved = nullptr;
}

}  // namespace game
