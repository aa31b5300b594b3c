#include "screens/ranking/ranking_self.h"

namespace screens {

void RankingSelf::setRankingSelf() {
  setScreen();
  const Removal removal = [this](ui::Control& c) { removeAllRankingSelfEvent(c); };
  armControls(removal, {{"btnReturn", [this] { rs_goBack(); }}});
  armLevelTabs(removal, [this](const std::string& tab) { rs_dispLevel(tab); });
  loadRankingSList(play.gameLevel);
}

void RankingSelf::loadRankingSList(int level) {
  rankings.getSelfRankingList(ctx.user.secretID, level, [this] { dispSelfRankingList(); });
}

void RankingSelf::rs_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

void RankingSelf::rs_dispLevel(const std::string& tab) {
  const int level = tabLevel(tab);
  if (level < 0) return;
  ctx.sound.playSE("Tap");
  loadRankingSList(level);
}

}  // namespace screens
