#pragma once

#include <string>

#include "screens/ranking/ranking_list.h"

namespace screens {

// The player's own records of each level as the ranking service keeps them.
class RankingSelf : public RankingListScreen {
 public:
  static constexpr app::SceneId kId = app::SceneId::RankingSelf;
  RankingSelf(const app::SceneContext& c, app::FlickList& f, app::Rankings& r, app::Sharing& s)
      : RankingListScreen(RankingKind::Self, c, f, r, s) {}

  void enter() override { setRankingSelf(); }
  void setRankingSelf();
  void loadRankingSList(int level);
  void loadList(int level, int) override { loadRankingSList(level); }
  void dispSelfRankingList() { dispList(); }
  void removeAllRankingSelfEvent(ui::Control& c) { removeAllEvent(c); }
  void rs_goBack();
  void rs_dispLevel(const std::string& tab);
};

}  // namespace screens
