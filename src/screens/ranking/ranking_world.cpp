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
  loadRankingWList(play.gameLevel, rankings.rankTerm);
}

void RankingWorld::loadRankingWList(int level, int term) {
  rankings.getWorldRankingList(ctx.user.secretID, level, term, [this] { dispWorldRankingList(); });
}

void RankingWorld::rw_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

void RankingWorld::rw_dispLevel(const std::string& tab) {
  const int level = tabLevel(tab);
  if (level < 0) return;
  ctx.sound.playSE("Tap");
  loadRankingWList(level, rankings.rankTerm);
}

void RankingWorld::rw_dispDay() {
  ctx.sound.playSE("Tap");
  loadRankingWList(termLevel(), 1);
}

void RankingWorld::rw_dispWeek() {
  ctx.sound.playSE("Tap");
  loadRankingWList(termLevel(), 2);
}

void RankingWorld::rw_dispAll() {
  ctx.sound.playSE("Tap");
  loadRankingWList(termLevel(), 3);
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
