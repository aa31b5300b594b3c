/*
 * Declares the world ranking screen as a thin layer over the shared list screen: entering it
 * starts the setup, and drawing, removal and loading pass between the base class and the prefixed
 * methods here.
 */
#pragma once

#include <string>

#include "screens/ranking/ranking_list.h"

namespace screens {

// The world ranking of each level and period, and the share buttons.
class RankingWorld : public RankingListScreen {
 public:
  static constexpr app::SceneId kId = app::SceneId::RankingWorld;
  RankingWorld(const app::SceneContext& c, app::FlickList& f, app::Rankings& r, app::Sharing& s)
      : RankingListScreen(RankingKind::World, c, f, r, s) {}

  void enter() override { setRankingWorld(); }
  void setRankingWorld();
  void loadRankingWList(int level, int term);
  // Lets the base class ask for a list without knowing which request serves it.
  void loadList(int level, int term) override { loadRankingWList(level, term); }
  void dispWorldRankingList() { dispList(); }
  void removeAllRankingWorldEvent(ui::Control& c) { removeAllEvent(c); }
  void rw_goBack();
  void rw_dispLevel(const std::string& tab);
  void rw_dispDay();
  void rw_dispWeek();
  void rw_dispAll();
  void rw_goTwitter();
  void rw_goLine();
  void rw_goFacebook();
};

}  // namespace screens
