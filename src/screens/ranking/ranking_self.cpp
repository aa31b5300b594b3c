#include "screens/ranking/ranking_self.h"

namespace screens {

RankingSelf::RankingSelf(app::AppController& a)
    : ComingSoon(a, {"じぶんの記録", "My records", app::SceneId::Ranking, {}}) {}

void RankingSelf::setRankingSelf() {
  setPage();
}

}  // namespace screens
