#pragma once

#include <functional>
#include <string>
#include <tuple>

#include "app/flick_list.h"
#include "app/rankings.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "app/sharing.h"

namespace screens {

// Which list a ranking screen shows: the world and friend rankings share everything but their
// request and their share source; the own records have no period tabs and no share buttons.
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
                    app::Rankings& r, app::Sharing& s)
      : Scene(c.pf.scheduler), ctx(c), flick(f), rankings(r), sharing(s), kind_(kind) {}

  app::SceneContext ctx;
  app::FlickList& flick;
  app::Rankings& rankings;
  app::Sharing& sharing;

  void build(ui::Control& root) override;
  void setEntryValues() override;
  void leave() override;

  // Rows drawn by the latest display.
  int rowCount() const { return rowCount_; }
  // The level a tab stands for (the digit its name ends with, minus 3); -1 for none.
  static int tabLevel(const std::string& name);
  // The name of row i inside the content.
  static std::string rowName(int i);

 protected:
  // The screen's own named operations, which its controls are given.
  struct Handlers {
    std::function<void()> goBack;
    std::function<void(const std::string& tab)> dispLevel;
    std::function<void()> dispDay, dispWeek, dispAll;  // world and friend only
    std::function<void()> goTwitter, goLine, goFacebook;
    std::function<void(ui::Control&)> removeAll;
    std::function<void()> dispList;  // run by the list request's completion
  };

  // Entry steps after the geometry: level and period, overlays, lock mark, handlers, content,
  // the first load.
  void setScreen(Handlers h);
  void loadList(int level, int term);
  void dispList();
  void removeAllEvent(ui::Control& c);
  void goBack();
  void dispLevel(const std::string& tabName);
  void dispTerm(int term);

 private:
  // The chosen tabs hidden, the others shown; the mark beneath each follows its tab.
  void showTabs();
  void showTab(const std::string& tab, bool chosen);
  RankingKind kind_;
  Handlers handlers_;
  int rowCount_ = 0;
};

}  // namespace screens
