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
  loadRankingFList(play.gameLevel, rankings.rankTerm);
}

void RankingFriend::loadRankingFList(int level, int term) {
  rankings.getFriendRankingList(ctx.user.secretID, level, term,
                                [this] { dispFriendRankingList(); });
}

void RankingFriend::rf_goBack() {
  ctx.sound.playSE("Tap");
  ctx.flow.gotoScene(app::SceneId::Ranking);
}

void RankingFriend::rf_dispLevel(const std::string& tab) {
  const int level = tabLevel(tab);
  if (level < 0) return;
  ctx.sound.playSE("Tap");
  loadRankingFList(level, rankings.rankTerm);
}

void RankingFriend::rf_dispDay() {
  ctx.sound.playSE("Tap");
  loadRankingFList(termLevel(), 1);
}

void RankingFriend::rf_dispWeek() {
  ctx.sound.playSE("Tap");
  loadRankingFList(termLevel(), 2);
}

void RankingFriend::rf_dispAll() {
  ctx.sound.playSE("Tap");
  loadRankingFList(termLevel(), 3);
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
