/*
 * Runs the world ranking screen. On entry the shared steps come first, then the buttons and tabs
 * get their handlers, and one request goes out for the open level and period; its callback draws
 * the list. Return, level and period taps go on to the base class, while share taps go to the
 * sharing service marked as coming from the world list.
 */
#include "screens/ranking/ranking_world.h"

namespace screens {

void RankingWorld::setRankingWorld() {
  setScreen();
  const Removal removal = [this](ui::Control& c) { removeAllRankingWorldEvent(c); };
  armControls(removal, {
                           {"btnReturn", [this] { rw_goBack(); }},
                           {"btnDay", [this] { rw_dispDay(); }},
                           {"btnWeek", [this] { rw_dispWeek(); }},
                           {"btnAll", [this] { rw_dispAll(); }},
                           {"btnTwitter", [this] { rw_goTwitter(); }},
                           {"btnLine", [this] { rw_goLine(); }},
                           {"btnFacebook", [this] { rw_goFacebook(); }},
                       });
  armLevelTabs(removal, [this](const std::string& tab) { rw_dispLevel(tab); });
  loadRankingWList(rankings.openLevel, rankings.rankTerm);
}

void RankingWorld::loadRankingWList(int level, int term) {
  rankings.getWorldRankingList(ctx.user.secretID, level, term, [this] { dispWorldRankingList(); });
}

void RankingWorld::rw_goBack() {
  goBack();
}

void RankingWorld::rw_dispLevel(const std::string& tab) {
  dispLevel(tab);
}

void RankingWorld::rw_dispDay() {
  // The period codes are 1 for day, 2 for week and 3 for all.
  dispTerm(1);
}

void RankingWorld::rw_dispWeek() {
  dispTerm(2);
}

void RankingWorld::rw_dispAll() {
  dispTerm(3);
}

void RankingWorld::rw_goTwitter() {
  sharing.goTwitter(app::ShareFrom::World);
}

void RankingWorld::rw_goLine() {
  sharing.goLine(app::ShareFrom::World);
}

void RankingWorld::rw_goFacebook() {
  sharing.goFacebook(app::ShareFrom::World);
}

}  // namespace screens
