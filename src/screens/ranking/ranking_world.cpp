#include "screens/ranking/ranking_world.h"

namespace screens {

void RankingWorld::setRankingWorld() {
  setScreen({
      [this] { rw_goBack(); },
      [this](const std::string& tab) { rw_dispLevel(tab); },
      [this] { rw_dispDay(); },
      [this] { rw_dispWeek(); },
      [this] { rw_dispAll(); },
      [this] { rw_goTwitter(); },
      [this] { rw_goLine(); },
      [this] { rw_goFacebook(); },
      [this](ui::Control& c) { removeAllRankingWorldEvent(c); },
      [this] { dispWorldRankingList(); },
  });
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
