/*
 * Runs the own-records screen: shared entry steps first, then handlers on the controls, then the
 * first request, whose callback draws the rows; return and tab taps are passed on to the base
 * class.
 */
#include "screens/ranking/ranking_self.h"

namespace screens {

void RankingSelf::setRankingSelf() {
  setScreen();
  const Removal removal = [this](ui::Control& c) { removeAllRankingSelfEvent(c); };
  armControls(removal, {{"btnReturn", [this] { rs_goBack(); }}});
  armLevelTabs(removal, [this](const std::string& tab) { rs_dispLevel(tab); });
  loadRankingSList(rankings.openLevel);
}

void RankingSelf::loadRankingSList(int level) {
  rankings.getSelfRankingList(ctx.user.secretID, level, [this] { dispSelfRankingList(); });
}

void RankingSelf::rs_goBack() {
  goBack();
}

void RankingSelf::rs_dispLevel(const std::string& tab) {
  dispLevel(tab);
}

}  // namespace screens
