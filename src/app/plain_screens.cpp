/*
 * Serves a group of simple scenes from one table that gives each its heading, its back target and
 * its link buttons. build() lays out a scene's controls under a given root; enter() later looks
 * the same controls up by name in the stage's current scene and gives them their taps, so build()
 * has to come first for the buttons to respond. For a scene id outside the table both return
 * without touching anything.
 */
#include "app/plain_screens.h"

#include <string>
#include <vector>

#include "app/app_controller.h"
#include "app/layout.h"

namespace app {

namespace {

// `name` is used twice, by build() to create the button and by enter() to find it again, so it
// must differ from btnBack and from the scene's other links.
struct Link {
  const char* name;
  const char* ja;
  const char* en;
  SceneId to;
};

struct PlainDef {
  SceneId id;
  const char* ja;
  const char* en;
  SceneId back;
  std::vector<Link> links;
};

const std::vector<PlainDef>& defs() {
  // Built on the first call and kept until the program ends, so the pointers find() returns into
  // it stay valid.
  static const std::vector<PlainDef> d = {
      {SceneId::Setting, "設定", "Settings", SceneId::Title, {}},
      {SceneId::Friend,
       "フレンド",
       "Friends",
       SceneId::Title,
       {{"btnList", "フレンドリスト", "Friend list", SceneId::FriendList},
        {"btnSearch", "フレンドをさがす", "Find friends", SceneId::FriendSearch},
        {"btnName", "名前をかえる", "Change name", SceneId::NameChange}}},
      {SceneId::FriendList, "フレンドリスト", "Friend list", SceneId::Friend, {}},
      {SceneId::FriendSearch, "フレンドをさがす", "Find friends", SceneId::Friend, {}},
      {SceneId::NameChange, "名前をかえる", "Change name", SceneId::Friend, {}},
      {SceneId::Ranking,
       "ランキング",
       "Ranking",
       SceneId::Title,
       {{"btnWorld", "世界ランキング", "World ranking", SceneId::RankingWorld},
        {"btnFriendRank", "フレンドランキング", "Friend ranking", SceneId::RankingFriend},
        {"btnSelf", "じぶんの記録", "My records", SceneId::RankingSelf}}},
      {SceneId::RankingWorld, "世界ランキング", "World ranking", SceneId::Ranking, {}},
      {SceneId::RankingFriend, "フレンドランキング", "Friend ranking", SceneId::Ranking, {}},
      {SceneId::RankingSelf, "じぶんの記録", "My records", SceneId::Ranking, {}},
      {SceneId::News, "お知らせ", "News", SceneId::Title, {}},
      {SceneId::Other, "その他", "Other", SceneId::Title, {}},
  };
  return d;
}

const PlainDef* find(SceneId id) {
  for (const auto& d : defs()) {
    if (d.id == id) return &d;
  }
  return nullptr;
}

}  // namespace

bool PlainScreens::handles(SceneId id) {
  return find(id) != nullptr;
}

void PlainScreens::build(SceneId id, ui::Control& root) {
  const PlainDef* d = find(id);
  if (!d) return;
  const bool japanese = app.ja();
  // clang-format off
  const ControlSpec base[] = {
      {"plainBg", ui::Kind::Sprite, {0, 0, 480, 800}, "bg.plain"},
      {"headingMC", ui::Kind::Text, {0, 40, 480, 60}, "heading", d->ja, d->en, "", true, 34},
      {"noteMC", ui::Kind::Text, {40, 520, 400, 60}, "", "この画面はまもなく登場します",
       "This screen is coming soon", "", true, 20, ui::Align::Center, 0xFF8A94A6},
      {"btnBack", ui::Kind::Button, {140, 680, 200, 64}, "button", "もどる", "Back"},
  };
  // clang-format on
  buildLayout(root, base, japanese);
  // Each button is 72 high at a step of 96: three links start at 180, 276 and 372 and end at 444,
  // clear of the note at 520. A fourth would reach 540 and overlap it.
  double y = 180;
  for (const Link& l : d->links) {
    ui::Control& b = root.add(l.name, ui::Kind::Button, {90, y, 300, 72});
    b.art = "button";
    b.text = japanese ? l.ja : l.en;
    b.fontSize = 24;
    y += 96;
  }
}

void PlainScreens::enter(SceneId id) {
  const PlainDef* d = find(id);
  if (!d) return;
  app.flow.showCover(false);
  app.flow.hideSystemError();
  ui::Control& root = app.stageMC.scene();
  auto arm = [this, &root](const char* name, SceneId to) {
    ui::Control* b = root.find(name);
    if (!b) return;
    // The handler outlives enter(), so it holds the target by value; `root` and `name` are used
    // only while arm() runs.
    b->onTap = [this, to] {
      app.sound.playSE("Tap");
      app.flow.gotoScene(to);
    };
    b->onRemoved = [this](ui::Control& c) { removeAllPlainEvent(c); };
  };
  arm("btnBack", d->back);
  for (const Link& l : d->links) arm(l.name, l.to);
}

void PlainScreens::removeAllPlainEvent(ui::Control& c) {
  c.onRemoved = nullptr;
  c.onTap = nullptr;
}

}  // namespace app
