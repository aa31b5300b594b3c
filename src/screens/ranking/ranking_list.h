#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <tuple>

#include "app/flick_list.h"
#include "app/list_screen.h"
#include "app/rankings.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/sharing.h"

namespace screens {

// Which list a ranking screen shows: the world and friend rankings share their layout, tabs and
// rows, and each has its own request, share source and prefixed handlers; the own records have no
// period tabs and no share buttons.
enum class RankingKind { World, Friend, Self };

// The three ranking list screens: level tabs (and period tabs), the rows of `rankingList` in a
// flick-scrolled window, loaded behind the loading indicator.
class RankingListScreen : public app::Scene {
 public:
  static constexpr int kRowHeight = 50;
  static constexpr int kDefaultY = 285;
  static constexpr double kWindowH = 400;
  static constexpr double kMaxNameEms = 11;  // longest label shown at the full row font

  using Parts = std::tuple<app::FlickList, app::Rankings, app::Sharing>;
  RankingListScreen(RankingKind kind, const app::SceneContext& c, app::FlickList& f,
                    app::Rankings& r, app::Sharing& s);

  app::SceneContext ctx;
  app::FlickList& flick;
  app::Rankings& rankings;
  app::Sharing& sharing;

  void build(ui::Control& root) override;
  void setEntryValues() override;
  void leave() override;

  // Rows drawn by the latest display.
  int rowCount() const { return static_cast<int>(list_.rowCount()); }
  // The level a tab stands for (the digit its name ends with, minus 3); -1 for none.
  static int tabLevel(const std::string& name);
  // The name of row i inside the content.
  static std::string rowName(int i);

 protected:
  using Removal = std::function<void(ui::Control&)>;
  struct Tap {
    const char* control;
    std::function<void()> handler;
  };

  // Entry steps after the geometry: level and period, overlays, lock mark, content. The screen
  // then arms its controls with its handlers and asks for its first list.
  void setScreen();
  // Each control named gets its handler, and the screen's removal handler.
  void armControls(const Removal& removal, std::initializer_list<Tap> taps);
  // The four level tabs, each giving its name to the handler.
  void armLevelTabs(const Removal& removal, std::function<void(const std::string& tab)> dispLevel);
  // Draws `rankingList`, marks the tabs of the list shown and ends the loading indicator.
  void dispList();
  void removeAllEvent(ui::Control& c) { list_.removeAllEvent(c); }
  // The level a period tab asks for: the one shown, or before any list has loaded, the entry's.
  int termLevel() const;
  // The screen's own request for a level and a period (the own records have no period).
  virtual void loadList(int level, int term) = 0;
  // What the screens' handlers do, each after the tap sound: back to the hub; the tab's level in
  // the period shown (nothing for a name that is no level tab); the period at the level shown.
  void goBack();
  void dispLevel(const std::string& tab);
  void dispTerm(int term);

 private:
  // The chosen tabs hidden, the others shown; the mark beneath each follows its tab.
  void showTabs();
  void showTab(const std::string& tab, bool chosen);
  RankingKind kind_;
  app::ListScreen list_;
};

}  // namespace screens
