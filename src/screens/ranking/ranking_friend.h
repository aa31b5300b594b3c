/*
 * Declares the friend version of the shared ranking list screen, which adds the friend request and
 * the handlers for its buttons, while the base class keeps the layout, the tabs and the drawing.
 */
#pragma once

#include <string>

#include "screens/ranking/ranking_list.h"

namespace screens {

// The ranking among the player's friends of each level and period, and the share buttons.
class RankingFriend : public RankingListScreen {
 public:
  static constexpr app::SceneId kId = app::SceneId::RankingFriend;
  RankingFriend(const app::SceneContext& c, app::FlickList& f, app::Rankings& r, app::Sharing& s)
      : RankingListScreen(RankingKind::Friend, c, f, r, s) {}

  void enter() override { setRankingFriend(); }
  void setRankingFriend();
  void loadRankingFList(int level, int term);
  // The base's dispLevel and dispTerm load through this override, which is how a tab tap becomes a
  // friend request.
  void loadList(int level, int term) override { loadRankingFList(level, term); }
  void dispFriendRankingList() { dispList(); }
  void removeAllRankingFriendEvent(ui::Control& c) { removeAllEvent(c); }
  void rf_goBack();
  void rf_dispLevel(const std::string& tab);
  void rf_dispDay();
  void rf_dispWeek();
  void rf_dispAll();
  void rf_goTwitter();
  void rf_goLine();
  void rf_goFacebook();
};

}  // namespace screens
