#include "screens/ranking/ranking_list.h"

#include <algorithm>
#include <string>

#include "app/layout.h"
#include "rules/time_text.h"
#include "storage/day_string.h"

namespace screens {

using app::ControlSpec;
using ui::Kind;

namespace {

constexpr std::uint32_t kMuted = 0xFF8A94A6;
constexpr std::uint32_t kOnMark = 0xFFFFFFFF;
constexpr double kWindowTop = RankingListScreen::kDefaultY;
constexpr double kWindowH = RankingListScreen::kWindowH;
constexpr const char* kRowStem = "rankingNameMC";

// Level tabs: four across, the chosen one's mark beneath it.
constexpr double kLevelTabY = 114;
constexpr double kLevelTabW = 110;
constexpr double kLevelTabStep = 112;
// Period tabs: three across.
constexpr double kTermTabY = 190;
constexpr double kTermTabW = 144;
constexpr double kTermTabStep = 152;
constexpr double kTabX = 16;

// clang-format off
const ControlSpec kLayout[] = {
    {"rankingBg", Kind::Sprite, {0, 0, 480, 800}, "bg.ranking"},
    {"headingMC", Kind::Text, {0, 40, 480, 60}, "heading", "", "", "", true, 34},
    {"levelTabBar", Kind::Sprite, {10, kLevelTabY - 6, 460, 70}, "tabBar"},
    {"markLv_3", Kind::Sprite, {kTabX + kLevelTabStep * 0, kLevelTabY, kLevelTabW, 56}, "tabMark", "", "", "", false, 15, ui::Align::Center, kOnMark},
    {"markLv_4", Kind::Sprite, {kTabX + kLevelTabStep * 1, kLevelTabY, kLevelTabW, 56}, "tabMark", "", "", "", false, 15, ui::Align::Center, kOnMark},
    {"markLv_5", Kind::Sprite, {kTabX + kLevelTabStep * 2, kLevelTabY, kLevelTabW, 56}, "tabMark", "", "", "", false, 15, ui::Align::Center, kOnMark},
    {"markLv_6", Kind::Sprite, {kTabX + kLevelTabStep * 3, kLevelTabY, kLevelTabW, 56}, "tabMark", "", "", "", false, 15, ui::Align::Center, kOnMark},
    {"btn_3", Kind::Button, {kTabX + kLevelTabStep * 0, kLevelTabY, kLevelTabW, 56}, "button", "", "", "", true, 15},
    {"btn_4", Kind::Button, {kTabX + kLevelTabStep * 1, kLevelTabY, kLevelTabW, 56}, "button", "", "", "", true, 15},
    {"btn_5", Kind::Button, {kTabX + kLevelTabStep * 2, kLevelTabY, kLevelTabW, 56}, "button", "", "", "", true, 15},
    {"btn_6", Kind::Button, {kTabX + kLevelTabStep * 3, kLevelTabY, kLevelTabW, 56}, "button", "", "", "", true, 15},
    {"btn_S", Kind::Button, {kTabX + kLevelTabStep * 3, kLevelTabY, kLevelTabW, 56}, "button.tabLock"},
    {"rankHeadMC", Kind::Text, {20, 254, 60, 28}, "", "順位", "No.", "", true, 15, ui::Align::Center, kMuted},
    {"timeHeadMC", Kind::Text, {330, 254, 124, 28}, "", "タイム", "Time", "", true, 15, ui::Align::Right, kMuted},
    {"listMaskMC", Kind::Mask, {0, kWindowTop, 480, kWindowH}},
    {"listBaseMC", Kind::Scrolled, {0, 0, 480, kWindowH}, "", "", "", "listMaskMC"},
    {"emptyMC", Kind::Text, {40, kWindowTop + 60, 400, 90}, "", "まだ記録がありません", "No records yet", "", false, 22, ui::Align::Center, kMuted},
};
// clang-format on

// The world and friend screens: period tabs, the share buttons and the way back.
// clang-format off
const ControlSpec kPlacedLayout[] = {
    {"termTabBar", Kind::Sprite, {10, kTermTabY - 6, 460, 66}, "tabBar"},
    {"markDay", Kind::Sprite, {kTabX + kTermTabStep * 0, kTermTabY, kTermTabW, 52}, "tabMark", "今日", "Today", "", false, 19, ui::Align::Center, kOnMark},
    {"markWeek", Kind::Sprite, {kTabX + kTermTabStep * 1, kTermTabY, kTermTabW, 52}, "tabMark", "今週", "This week", "", false, 19, ui::Align::Center, kOnMark},
    {"markAll", Kind::Sprite, {kTabX + kTermTabStep * 2, kTermTabY, kTermTabW, 52}, "tabMark", "すべて", "All time", "", false, 19, ui::Align::Center, kOnMark},
    {"btnDay", Kind::Button, {kTabX + kTermTabStep * 0, kTermTabY, kTermTabW, 52}, "button", "今日", "Today", "", true, 19},
    {"btnWeek", Kind::Button, {kTabX + kTermTabStep * 1, kTermTabY, kTermTabW, 52}, "button", "今週", "This week", "", true, 19},
    {"btnAll", Kind::Button, {kTabX + kTermTabStep * 2, kTermTabY, kTermTabW, 52}, "button", "すべて", "All time", "", true, 19},
    {"nameHeadMC", Kind::Text, {92, 254, 200, 28}, "", "名前", "Name", "", true, 15, ui::Align::Left, kMuted},
    {"btnReturn", Kind::Button, {16, 702, 124, 62}, "button.secondary", "もどる", "Back", "", true, 20},
    {"shareMC", Kind::Text, {152, 682, 312, 20}, "", "順位をシェア", "Share your place", "", true, 14, ui::Align::Center, kMuted},
    {"btnTwitter", Kind::Button, {152, 706, 100, 58}, "button", "Twitter", "Twitter", "", true, 17},
    {"btnLine", Kind::Button, {258, 706, 100, 58}, "button", "LINE", "LINE", "", true, 17},
    {"btnFacebook", Kind::Button, {364, 706, 100, 58}, "button", "Facebook", "Facebook", "", true, 17},
};
// clang-format on

// The own records: a note in place of the period tabs, and the way back.
// clang-format off
const ControlSpec kSelfLayout[] = {
    {"selfNoteMC", Kind::Text, {30, 196, 420, 40}, "", "サーバーに記録されたあなたのタイム", "Your times as the ranking keeps them", "", true, 18, ui::Align::Center, kMuted},
    {"nameHeadMC", Kind::Text, {92, 254, 200, 28}, "", "日付", "Date", "", true, 15, ui::Align::Left, kMuted},
    {"btnReturn", Kind::Button, {140, 702, 200, 62}, "button.secondary", "もどる", "Back", "", true, 22},
};
// clang-format on

// One row: its place, its label and its time.
// clang-format off
const ControlSpec kRow[] = {
    {"medalMC", Kind::Sprite, {31, 7, 36, 36}, "rankMedal", "", "", "", false},
    {"rankMC", Kind::Text, {19, 0, 60, 50}, "", "", "", "", true, 21},
    {"nameMC", Kind::Text, {92, 0, 236, 50}, "", "", "", "", true, 20, ui::Align::Left},
    {"timeMC", Kind::Text, {330, 0, 124, 50}, "", "", "", "", true, 21, ui::Align::Right},
};
// clang-format on

constexpr const char* kTermTabs[] = {"btnDay", "btnWeek", "btnAll"};  // terms 1, 2, 3
constexpr const char* kTermMarks[] = {"markDay", "markWeek", "markAll"};
constexpr const char* kTitles[][2] = {
    {"世界ランキング", "World ranking"},
    {"フレンドランキング", "Friend ranking"},
    {"じぶんの記録", "My records"},
};

std::string levelTab(int level) {
  return "btn_" + std::to_string(level + 3);
}

std::string levelMark(int level) {
  return "markLv_" + std::to_string(level + 3);
}

// A label's width in ems, roughly: a Latin character about half of a Japanese one.
double ems(const std::string& s) {
  double w = 0;
  for (unsigned char ch : s) {
    if ((ch & 0xC0) == 0x80) continue;  // continuation byte
    w += ch < 0x80 ? 0.6 : 1.0;
  }
  return w;
}

}  // namespace

int RankingListScreen::tabLevel(const std::string& name) {
  if (name.size() != 5 || name.rfind("btn_", 0) != 0) return -1;
  const int level = name.back() - '3';
  return level >= 0 && level <= 3 ? level : -1;
}

std::string RankingListScreen::rowName(int i) {
  return kRowStem + std::to_string(i);
}

void RankingListScreen::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kLayout, ja);
  if (ui::Control* heading = root.get("headingMC"))
    heading->text = kTitles[static_cast<int>(kind_)][ja ? 0 : 1];
  if (kind_ == RankingKind::Self)
    app::buildLayout(root, kSelfLayout, ja);
  else
    app::buildLayout(root, kPlacedLayout, ja);
  for (int level = 0; level < 4; ++level) {
    const std::string name = ctx.levelName(level);
    // The longest Japanese name just fits a tab at the smaller size.
    const double size = ja ? 15 : 17;
    for (ui::Control* c : {root.get(levelTab(level)), root.get(levelMark(level))}) {
      if (!c) continue;
      c->text = name;
      c->fontSize = size;
    }
  }
  app::SceneFlow::addCover(root);
  app::SceneFlow::addSystemErrorDialog(root);
}

void RankingListScreen::setEntryValues() {
  flick.listBaseX = 0;
  flick.listBaseY = 0;
  flick.listHeight = kRowHeight;
  flick.defaultY = kDefaultY;
}

void RankingListScreen::leave() {
  rowCount_ = 0;
  rankings.clearLists();
}

void RankingListScreen::setScreen(Handlers h) {
  handlers_ = std::move(h);
  ui::Control& root = ctx.stage.scene();
  // Nothing is shown, no tab marked and no level named by a share until the first load has
  // answered: it asks for the level last played, all time.
  rankings.clearLists();
  rankings.rankLevel = -1;
  if (kind_ != RankingKind::Self) rankings.rankTerm = 3;
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
  // The lock mark lies over the fourth level's tab and keeps taps from it; it does nothing
  // itself.
  if (ui::Control* lock = root.get("btn_S")) {
    lock->visible = !storage::isFourthLevelOpen(ctx.user.lockLevel, ctx.user.maxPlayCount);
    lock->onTap = [] {};
  }
  const auto removal = [this](ui::Control& c) {
    if (handlers_.removeAll) handlers_.removeAll(c);
  };
  const auto arm = [&root, &removal](const std::string& name, std::function<void()> fn) {
    app::arm(root, name.c_str(), std::move(fn), removal);
  };
  arm("btnReturn", [this] { handlers_.goBack(); });
  for (int level = 0; level < 4; ++level) {
    const std::string tab = levelTab(level);
    arm(tab, [this, tab] { handlers_.dispLevel(tab); });
  }
  if (kind_ != RankingKind::Self) {
    arm("btnDay", [this] { handlers_.dispDay(); });
    arm("btnWeek", [this] { handlers_.dispWeek(); });
    arm("btnAll", [this] { handlers_.dispAll(); });
    arm("btnTwitter", [this] { handlers_.goTwitter(); });
    arm("btnLine", [this] { handlers_.goLine(); });
    arm("btnFacebook", [this] { handlers_.goFacebook(); });
  }
  ui::Control* base = root.get("listBaseMC");
  ui::Control* mask = root.get("listMaskMC");
  if (base && mask) flick.setList(*base, *mask);
  loadList(rankings.openLevel, rankings.rankTerm);
}

void RankingListScreen::loadList(int level, int term) {
  // The rows, the marked tabs and rankLevel/rankTerm stay those of the last good load until this
  // one answers; a tab whose load failed stays unmarked, so a tap on it asks again.
  const std::string& secretID = ctx.user.secretID;
  switch (kind_) {
    case RankingKind::World:
      rankings.getWorldRankingList(secretID, level, term, handlers_.dispList);
      break;
    case RankingKind::Friend:
      rankings.getFriendRankingList(secretID, level, term, handlers_.dispList);
      break;
    case RankingKind::Self:
      rankings.getSelfRankingList(secretID, level, handlers_.dispList);
      break;
  }
}

void RankingListScreen::showTab(const std::string& tab, bool chosen) {
  ui::Control& root = ctx.stage.scene();
  if (ui::Control* b = root.get(tab)) b->visible = !chosen;
}

void RankingListScreen::showTabs() {
  ui::Control& root = ctx.stage.scene();
  for (int level = 0; level < 4; ++level) {
    const bool chosen = rankings.rankLevel == level;
    showTab(levelTab(level), chosen);
    if (ui::Control* m = root.get(levelMark(level))) m->visible = chosen;
  }
  if (kind_ == RankingKind::Self) return;
  for (int term = 1; term <= 3; ++term) {
    // Any term but today and this week is the all-time list.
    const int shown = rankings.rankTerm == 1 || rankings.rankTerm == 2 ? rankings.rankTerm : 3;
    const bool chosen = shown == term;
    showTab(kTermTabs[term - 1], chosen);
    if (ui::Control* m = root.get(kTermMarks[term - 1])) m->visible = chosen;
  }
}

void RankingListScreen::dispList() {
  ui::Control& root = ctx.stage.scene();
  ui::Control* base = root.get("listBaseMC");
  if (!base) return;
  // 1.
  showTabs();
  // 2.
  flick.toDefault();
  // 3. Rows only, from the last to the first; anything else in the content stays.
  const auto& kids = base->children();
  for (std::size_t i = kids.size(); i-- > 0;) {
    ui::Control& c = *kids[i];
    if (c.name.rfind(kRowStem, 0) == 0) base->remove(c);
  }
  // 4.
  const bool ja = ctx.ja();
  const auto& list = rankings.rankingList;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int index = static_cast<int>(i);
    const ui::Point at = flick.rowPos(index);
    ui::Control& row =
        base->add(rowName(index), Kind::Container, {at.x, at.y, 480, double(kRowHeight)});
    row.art = "rankRow";
    row.state = index % 2 + 1;
    app::buildLayout(row, kRow, ja);
    if (ui::Control* rank = row.get("rankMC")) rank->text = std::to_string(i + 1);
    if (ui::Control* medal = row.get("medalMC")) {
      medal->visible = index < 3;
      medal->state = index + 1;
    }
    if (ui::Control* name = row.get("nameMC")) {
      name->text = list[i].label;
      name->fitsBox = true;
      // Long names take a smaller face so that they stay within their row.
      if (ems(name->text) > kMaxNameEms) name->fontSize = 15;
    }
    if (ui::Control* time = row.get("timeMC")) time->text = rules::timeText(list[i].response);
  }
  rowCount_ = static_cast<int>(list.size());
  // 5. The content's own height lets a press anywhere in the window reach it.
  const double rowsHeight = double(kRowHeight) * double(list.size());
  base->rect.h = std::max(kWindowH, rowsHeight);
  flick.setContentHeight(rowsHeight);
  if (ui::Control* empty = root.get("emptyMC")) empty->visible = list.empty();
  // 6. The indicator went when the reply came.
  ctx.flow.showCover(false);
}

void RankingListScreen::removeAllEvent(ui::Control& c) {
  flick.endScrollingAndDetach(c);
}

void RankingListScreen::goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

void RankingListScreen::dispLevel(const std::string& tabName) {
  const int level = tabLevel(tabName);
  if (level < 0) return;
  ctx.sound.playSE("Tap");
  loadList(level, rankings.rankTerm);
}

void RankingListScreen::dispTerm(int term) {
  ctx.sound.playSE("Tap");
  // Before any list has loaded, the period is asked for the entry's level.
  const int level = rankings.rankLevel >= 0 ? rankings.rankLevel : rankings.openLevel;
  loadList(level, term);
}

}  // namespace screens
