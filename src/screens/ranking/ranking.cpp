#include "screens/ranking/ranking.h"

namespace screens {

Ranking::Ranking(app::AppController& a)
    : ComingSoon(a,
                 {"ランキング",
                  "Ranking",
                  app::SceneId::Title,
                  {
                      {"btnWorld", "世界ランキング", "World ranking", app::SceneId::RankingWorld},
                      {"btnFriendRank", "フレンドランキング", "Friend ranking",
                       app::SceneId::RankingFriend},
                      {"btnSelf", "じぶんの記録", "My records", app::SceneId::RankingSelf},
                  }}) {}

void Ranking::setRanking() {
  setPage();
}

}  // namespace screens
