#include "screens/ranking/ranking_world.h"

#include "app/app_controller.h"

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
  app.sharing.goTwitter(app::ShareFrom::World);
}

void RankingWorld::rw_goLine() {
  app.sharing.goLine(app::ShareFrom::World);
}

void RankingWorld::rw_goFacebook() {
  app.sharing.goFacebook(app::ShareFrom::World);
}

}  // namespace screens
