#include "screens/ranking/ranking_world.h"

namespace screens {

RankingWorld::RankingWorld(app::AppController& a)
    : ComingSoon(a, {"世界ランキング", "World ranking", app::SceneId::Ranking, {}}) {}

void RankingWorld::setRankingWorld() {
  setPage();
}

}  // namespace screens
