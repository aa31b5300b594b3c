/*
 * Ties the friend ranking's buttons to the shared list screen. Entry resets that screen, arms the
 * buttons and level tabs, and then asks for the first list. Tab taps go through the base class and
 * come back to loadRankingFList, whose reply draws the rows.
 */
#include "screens/ranking/ranking_friend.h"

namespace screens {

void RankingFriend::setRankingFriend() {
  setScreen();
  const Removal removal = [this](ui::Control& c) { removeAllRankingFriendEvent(c); };
  armControls(removal, {
                           {"btnReturn", [this] { rf_goBack(); }},
                           {"btnDay", [this] { rf_dispDay(); }},
                           {"btnWeek", [this] { rf_dispWeek(); }},
                           {"btnAll", [this] { rf_dispAll(); }},
                           {"btnTwitter", [this] { rf_goTwitter(); }},
                           {"btnLine", [this] { rf_goLine(); }},
                           {"btnFacebook", [this] { rf_goFacebook(); }},
                       });
  armLevelTabs(removal, [this](const std::string& tab) { rf_dispLevel(tab); });
  // setScreen has just put rankLevel at -1 and rankTerm at 3, so the level must come from
  // openLevel and the first list is the all-time one.
  loadRankingFList(rankings.openLevel, rankings.rankTerm);
}

void RankingFriend::loadRankingFList(int level, int term) {
  rankings.getFriendRankingList(ctx.user.secretID, level, term,
                                [this] { dispFriendRankingList(); });
}

void RankingFriend::rf_goBack() {
  goBack();
}

void RankingFriend::rf_dispLevel(const std::string& tab) {
  dispLevel(tab);
}

void RankingFriend::rf_dispDay() {
  dispTerm(1);
}

void RankingFriend::rf_dispWeek() {
  dispTerm(2);
}

void RankingFriend::rf_dispAll() {
  dispTerm(3);
}

void RankingFriend::rf_goTwitter() {
  sharing.goTwitter(app::ShareFrom::Friend);
}

void RankingFriend::rf_goLine() {
  sharing.goLine(app::ShareFrom::Friend);
}

void RankingFriend::rf_goFacebook() {
  sharing.goFacebook(app::ShareFrom::Friend);
}

}  // namespace screens
