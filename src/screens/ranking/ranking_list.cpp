/*
 * Lays out, arms and draws the list screen that the world, friend and own-record rankings share,
 * with the kind choosing the heading and the lower controls. A derived screen calls setScreen on
 * entry, arms its controls and starts a load; when the reply comes, dispList marks the tabs and
 * fills the rows. The rankings object carries the state between these steps: the rows, and the
 * level and term they belong to. Tab taps do not touch the marks themselves. They only start a
 * load through the virtual loadList, so the tabs keep matching the rows on show.
 */
#include "screens/ranking/ranking_list.h"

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
// The step is the width plus a gap of 2: the tabs start at 16, 128, 240 and 352, and the last ends
// at 462, inside the bar that runs from 10 to 470.
constexpr double kLevelTabStep = 112;
// Period tabs: three across.
constexpr double kTermTabY = 190;
constexpr double kTermTabW = 144;
// Here the gap is 8: the tabs start at 16, 168 and 320, and the last ends at 464.
constexpr double kTermTabStep = 152;
constexpr double kTabX = 16;

// clang-format off
const ControlSpec kLayout[] = {
    {.name = "rankingBg", .kind = Kind::Sprite, .rect = {0, 0, 480, 800}, .art = "bg.ranking"},
    {.name = "headingMC", .kind = Kind::Text, .rect = {0, 40, 480, 60}, .art = "heading", .fontSize = 34},
    {.name = "levelTabBar", .kind = Kind::Sprite, .rect = {10, kLevelTabY - 6, 460, 70}, .art = "tabBar"},
    {.name = "markLv_3", .kind = Kind::Sprite,
     .rect = {kTabX + kLevelTabStep * 0, kLevelTabY, kLevelTabW, 56}, .art = "tabMark",
     .visible = false, .fontSize = 15, .color = kOnMark},
    {.name = "markLv_4", .kind = Kind::Sprite,
     .rect = {kTabX + kLevelTabStep * 1, kLevelTabY, kLevelTabW, 56}, .art = "tabMark",
     .visible = false, .fontSize = 15, .color = kOnMark},
    {.name = "markLv_5", .kind = Kind::Sprite,
     .rect = {kTabX + kLevelTabStep * 2, kLevelTabY, kLevelTabW, 56}, .art = "tabMark",
     .visible = false, .fontSize = 15, .color = kOnMark},
    {.name = "markLv_6", .kind = Kind::Sprite,
     .rect = {kTabX + kLevelTabStep * 3, kLevelTabY, kLevelTabW, 56}, .art = "tabMark",
     .visible = false, .fontSize = 15, .color = kOnMark},
    {.name = "btn_3", .kind = Kind::Button,
     .rect = {kTabX + kLevelTabStep * 0, kLevelTabY, kLevelTabW, 56}, .art = "button",
     .fontSize = 15},
    {.name = "btn_4", .kind = Kind::Button,
     .rect = {kTabX + kLevelTabStep * 1, kLevelTabY, kLevelTabW, 56}, .art = "button",
     .fontSize = 15},
    {.name = "btn_5", .kind = Kind::Button,
     .rect = {kTabX + kLevelTabStep * 2, kLevelTabY, kLevelTabW, 56}, .art = "button",
     .fontSize = 15},
    {.name = "btn_6", .kind = Kind::Button,
     .rect = {kTabX + kLevelTabStep * 3, kLevelTabY, kLevelTabW, 56}, .art = "button",
     .fontSize = 15},
    {.name = "btn_S", .kind = Kind::Button,
     .rect = {kTabX + kLevelTabStep * 3, kLevelTabY, kLevelTabW, 56}, .art = "button.tabLock"},
    {.name = "rankHeadMC", .kind = Kind::Text, .rect = {20, 254, 60, 28}, .ja = "順位", .en = "No.",
     .fontSize = 15, .color = kMuted},
    {.name = "timeHeadMC", .kind = Kind::Text, .rect = {330, 254, 124, 28}, .ja = "タイム",
     .en = "Time", .fontSize = 15, .align = ui::Align::Right, .color = kMuted},
    {.name = "listMaskMC", .kind = Kind::Mask, .rect = {0, kWindowTop, 480, kWindowH}},
    {.name = "listBaseMC", .kind = Kind::Scrolled, .rect = {0, 0, 480, kWindowH}, .parent = "listMaskMC"},
    {.name = "emptyMC", .kind = Kind::Text, .rect = {40, kWindowTop + 60, 400, 90},
     .ja = "まだ記録がありません", .en = "No records yet", .visible = false, .color = kMuted},
};
// clang-format on

// The world and friend screens: period tabs, the share buttons and the way back.
// clang-format off
const ControlSpec kPlacedLayout[] = {
    {.name = "termTabBar", .kind = Kind::Sprite, .rect = {10, kTermTabY - 6, 460, 66}, .art = "tabBar"},
    {.name = "markDay", .kind = Kind::Sprite,
     .rect = {kTabX + kTermTabStep * 0, kTermTabY, kTermTabW, 52}, .art = "tabMark", .ja = "今日",
     .en = "Today", .visible = false, .fontSize = 19, .color = kOnMark},
    {.name = "markWeek", .kind = Kind::Sprite,
     .rect = {kTabX + kTermTabStep * 1, kTermTabY, kTermTabW, 52}, .art = "tabMark", .ja = "今週",
     .en = "This week", .visible = false, .fontSize = 19, .color = kOnMark},
    {.name = "markAll", .kind = Kind::Sprite,
     .rect = {kTabX + kTermTabStep * 2, kTermTabY, kTermTabW, 52}, .art = "tabMark", .ja = "すべて",
     .en = "All time", .visible = false, .fontSize = 19, .color = kOnMark},
    {.name = "btnDay", .kind = Kind::Button,
     .rect = {kTabX + kTermTabStep * 0, kTermTabY, kTermTabW, 52}, .art = "button", .ja = "今日",
     .en = "Today", .fontSize = 19},
    {.name = "btnWeek", .kind = Kind::Button,
     .rect = {kTabX + kTermTabStep * 1, kTermTabY, kTermTabW, 52}, .art = "button", .ja = "今週",
     .en = "This week", .fontSize = 19},
    {.name = "btnAll", .kind = Kind::Button,
     .rect = {kTabX + kTermTabStep * 2, kTermTabY, kTermTabW, 52}, .art = "button", .ja = "すべて",
     .en = "All time", .fontSize = 19},
    {.name = "nameHeadMC", .kind = Kind::Text, .rect = {92, 254, 200, 28}, .ja = "名前",
     .en = "Name", .fontSize = 15, .align = ui::Align::Left, .color = kMuted},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {16, 702, 124, 62},
     .art = "button.secondary", .ja = "もどる", .en = "Back", .fontSize = 20},
    {.name = "shareMC", .kind = Kind::Text, .rect = {152, 682, 312, 20}, .ja = "順位をシェア",
     .en = "Share your place", .fontSize = 14, .color = kMuted},
    {.name = "btnTwitter", .kind = Kind::Button, .rect = {152, 706, 100, 58}, .art = "button",
     .ja = "Twitter", .en = "Twitter", .fontSize = 17},
    {.name = "btnLine", .kind = Kind::Button, .rect = {258, 706, 100, 58}, .art = "button",
     .ja = "LINE", .en = "LINE", .fontSize = 17},
    {.name = "btnFacebook", .kind = Kind::Button, .rect = {364, 706, 100, 58}, .art = "button",
     .ja = "Facebook", .en = "Facebook", .fontSize = 17},
};
// clang-format on

// The own records: a note in place of the period tabs, and the way back.
// clang-format off
const ControlSpec kSelfLayout[] = {
    {.name = "selfNoteMC", .kind = Kind::Text, .rect = {30, 196, 420, 40},
     .ja = "サーバーに記録されたあなたのタイム", .en = "Your times as the ranking keeps them",
     .fontSize = 18, .color = kMuted},
    {.name = "nameHeadMC", .kind = Kind::Text, .rect = {92, 254, 200, 28}, .ja = "日付",
     .en = "Date", .fontSize = 15, .align = ui::Align::Left, .color = kMuted},
    {.name = "btnReturn", .kind = Kind::Button, .rect = {140, 702, 200, 62},
     .art = "button.secondary", .ja = "もどる", .en = "Back"},
};
// clang-format on

// One row: its place, its label and its time.
// clang-format off
const ControlSpec kRow[] = {
    {.name = "medalMC", .kind = Kind::Sprite, .rect = {31, 7, 36, 36}, .art = "rankMedal", .visible = false},
    {.name = "rankMC", .kind = Kind::Text, .rect = {19, 0, 60, 50}, .fontSize = 21},
    {.name = "nameMC", .kind = Kind::Text, .rect = {92, 0, 236, 50}, .fontSize = 20, .align = ui::Align::Left},
    {.name = "timeMC", .kind = Kind::Text, .rect = {330, 0, 124, 50}, .fontSize = 21, .align = ui::Align::Right},
};
// clang-format on

constexpr const char* kTermTabs[] = {"btnDay", "btnWeek", "btnAll"};  // terms 1, 2, 3
// Runs parallel to kTermTabs, since showTabs reads both with term - 1; a change of order in one
// needs the same change in the other.
constexpr const char* kTermMarks[] = {"markDay", "markWeek", "markAll"};
// The row is picked by the numeric value of RankingKind and the column by language, Japanese
// first. The rows must therefore keep the order of that enum.
constexpr const char* kTitles[][2] = {
    {"世界ランキング", "World ranking"},
    {"フレンドランキング", "Friend ranking"},
    {"じぶんの記録", "My records"},
};

// Control names count from 3 while levels count from 0, so level 0 is "btn_3" and level 3 is
// "btn_6". tabLevel is the inverse and has to change together with this.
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
    // Only the first byte of each UTF-8 character gets here. "abc" comes to 1.8, and "順位", six
    // bytes long, to 2.0.
    w += ch < 0x80 ? 0.6 : 1.0;
  }
  return w;
}

}  // namespace

// kRowStem is given to list_ and is also what rowName builds on, so row names agree only while
// both use the same stem.
RankingListScreen::RankingListScreen(RankingKind kind, const app::SceneContext& c,
                                     app::FlickList& f, app::Rankings& r, app::Sharing& s)
    : Scene(c.pf.scheduler),
      ctx(c),
      flick(f),
      rankings(r),
      sharing(s),
      kind_(kind),
      list_(c, f,
            {.listHeight = kRowHeight,
             .defaultY = kDefaultY,
             .stem = kRowStem,
             .rowW = 480,
             .rowH = double(kRowHeight),
             .layout = kRow,
             .art = "rankRow",
             .toDefaultOnDraw = true}) {}

int RankingListScreen::tabLevel(const std::string& name) {
  // rfind with position 0 tries only the start of the string, which makes it a prefix test. The
  // length check leaves exactly one character after "btn_".
  if (name.size() != 5 || name.rfind("btn_", 0) != 0) return -1;
  const int level = name.back() - '3';
  // "btn_5" gives '5' - '3' = 2. The lock's "btn_S" passes the checks above but gives 32, so it
  // falls out of range and yields -1, as does "btn_2".
  return level >= 0 && level <= 3 ? level : -1;
}

std::string RankingListScreen::rowName(int i) {
  return kRowStem + std::to_string(i);
}

// The common layout comes first, because the heading and the level tabs filled in below are part
// of it. Those entries carry no text in the table: the heading depends on the kind and the level
// names come from the context.
void RankingListScreen::build(ui::Control& root) {
  const bool ja = ctx.ja();
  app::buildLayout(root, kLayout, ja);
  if (ui::Control* heading = root.get("headingMC"))
    heading->text = kTitles[static_cast<int>(kind_)][ja ? 0 : 1];
  // The own records get no period tabs, which is why showTabs stops early for this kind.
  if (kind_ == RankingKind::Self)
    app::buildLayout(root, kSelfLayout, ja);
  else
    app::buildLayout(root, kPlacedLayout, ja);
  for (int level = 0; level < 4; ++level) {
    const std::string name = ctx.levelName(level);
    // The longest Japanese name just fits a tab at the smaller size.
    const double size = ja ? 15 : 17;
    // A tab's button and its mark share one rectangle and take turns being visible, so both get
    // the same name and size; otherwise the label would change when the tab is chosen.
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
  list_.setEntryValues();
}

// The rankings object is handed in from outside, so its rows could otherwise still be there after
// this screen is left.
void RankingListScreen::leave() {
  list_.leave();
  rankings.clearLists();
}

void RankingListScreen::setScreen() {
  ui::Control& root = ctx.stage.scene();
  // Nothing is shown, no tab marked and no level named by a share until the first load has
  // answered: it asks for the level last played, all time.
  rankings.clearLists();
  // No level equals -1, so showTabs would mark none, and termLevel falls back on openLevel until a
  // load sets a real level.
  rankings.rankLevel = -1;
  // The own records have no period to choose, so they leave the term as they find it.
  if (kind_ != RankingKind::Self) rankings.rankTerm = 3;
  ctx.flow.showCover(false);
  ctx.flow.hideSystemError();
  // The lock mark lies over the fourth level's tab and keeps taps from it; it does nothing
  // itself.
  if (ui::Control* lock = root.get("btn_S")) {
    // The lock is set on each entry from the user's current values, so a level opened since the
    // last visit loses its lock here.
    lock->visible = !storage::isFourthLevelOpen(ctx.user.lockLevel, ctx.user.maxPlayCount);
    lock->onTap = [] {};
  }
  list_.setList();
}

// One removal serves all the controls in the list, so it must work from the control it is given
// and not assume a particular one.
void RankingListScreen::armControls(const Removal& removal, std::initializer_list<Tap> taps) {
  ui::Control& root = ctx.stage.scene();
  for (const Tap& t : taps) app::arm(root, t.control, t.handler, removal);
}

void RankingListScreen::armLevelTabs(const Removal& removal,
                                     std::function<void(const std::string& tab)> dispLevel) {
  ui::Control& root = ctx.stage.scene();
  for (int level = 0; level < 4; ++level) {
    const std::string tab = levelTab(level);
    // The tab name and the handler are copied into the closure, as both locals are gone by the
    // time of a tap. The fourth tab is armed too, even when locked; the lock over it is what holds
    // taps back.
    app::arm(
        root, tab.c_str(), [dispLevel, tab] { dispLevel(tab); }, removal);
  }
}

// The chosen tab's button is hidden so that its mark shows in the same place, which also means
// that the list on show cannot be asked for again by its own tab.
void RankingListScreen::showTab(const std::string& tab, bool chosen) {
  ui::Control& root = ctx.stage.scene();
  if (ui::Control* b = root.get(tab)) b->visible = !chosen;
}

// Works only from rankLevel and rankTerm, so it can be run again at no cost. Each pass sets both
// states, which clears the old mark as well as placing the new one.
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
    // With rankTerm 2, the second pass hides btnWeek and shows markWeek, while the other two
    // passes do the opposite. With rankTerm 0, shown becomes 3 and the all-time tab is marked.
    const bool chosen = shown == term;
    showTab(kTermTabs[term - 1], chosen);
    if (ui::Control* m = root.get(kTermMarks[term - 1])) m->visible = chosen;
  }
}

// This runs when a load answers, and the stage may hold another scene by then. Without listBaseMC
// on it, neither the tabs nor the cover are touched.
void RankingListScreen::dispList() {
  // The rows, the marked tabs and rankLevel/rankTerm stay those of the last good load until a
  // load answers; a tab whose load failed stays unmarked, so a tap on it asks again.
  if (!ctx.stage.scene().get("listBaseMC")) return;
  showTabs();
  list_.draw(rankings.rankingList,
             [](ui::Control& row, const net::RankingRow& entry, std::size_t i) {
               const int index = static_cast<int>(i);
               // Rows alternate between states 1 and 2: index 0 gives 1, index 1 gives 2 and index
               // 2 gives 1 again.
               row.state = index % 2 + 1;
               // The place is simply the position in the list, so the rows must already be in
               // ranking order, and two equal times still get successive numbers.
               if (ui::Control* rank = row.get("rankMC")) rank->text = std::to_string(i + 1);
               if (ui::Control* medal = row.get("medalMC")) {
                 // The first three rows show a medal in state 1, 2 or 3. From the fourth row on
                 // the state still counts up, but the medal is hidden.
                 medal->visible = index < 3;
                 medal->state = index + 1;
               }
               // On the own-records screen this column is headed as a date, so the label need not
               // be a player's name.
               if (ui::Control* name = row.get("nameMC")) {
                 name->text = entry.label;
                 name->fitsBox = true;
                 // Long names take a smaller face so that they stay within their row.
                 if (ems(name->text) > kMaxNameEms) name->fontSize = 15;
               }
               if (ui::Control* time = row.get("timeMC"))
                 time->text = rules::timeText(entry.response);
             });
  // The indicator went when the reply came.
  ctx.flow.showCover(false);
}

// Before the first answer rankLevel is -1, and a tap on a period tab then asks for openLevel, the
// level the entry asks for. After that it is the level on show.
int RankingListScreen::termLevel() const {
  return rankings.rankLevel >= 0 ? rankings.rankLevel : rankings.openLevel;
}

void RankingListScreen::goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

// An unknown tab name is dropped before the sound. The term on show is kept: with rankTerm 1, a
// tap on "btn_4" calls loadList(1, 1). rankLevel is not set here, so a load that fails leaves the
// old tab marked.
void RankingListScreen::dispLevel(const std::string& tab) {
  const int level = tabLevel(tab);
  if (level < 0) return;
  ctx.sound.playSE("Tap");
  loadList(level, rankings.rankTerm);
}

// The counterpart of dispLevel: the term changes and the level stays. `term` is 1 for today, 2 for
// this week and 3 for all time, in the order of kTermTabs.
void RankingListScreen::dispTerm(int term) {
  ctx.sound.playSE("Tap");
  loadList(termLevel(), term);
}

}  // namespace screens
