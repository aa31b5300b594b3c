#include "screens/ranking/ranking_friend.h"

namespace screens {

RankingFriend::RankingFriend(app::AppController& a)
    : ComingSoon(a, {"フレンドランキング", "Friend ranking", app::SceneId::Ranking, {}}) {}

void RankingFriend::setRankingFriend() {
  setPage();
}

}  // namespace screens
