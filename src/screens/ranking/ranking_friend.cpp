#include "screens/ranking/ranking_friend.h"

namespace screens {

void RankingFriend::setRankingFriend() {
  setScreen({
      [this] { rf_goBack(); },
      [this](const std::string& tab) { rf_dispLevel(tab); },
      [this] { rf_dispDay(); },
      [this] { rf_dispWeek(); },
      [this] { rf_dispAll(); },
      [this] { rf_goTwitter(); },
      [this] { rf_goLine(); },
      [this] { rf_goFacebook(); },
      [this](ui::Control& c) { removeAllRankingFriendEvent(c); },
      [this] { dispFriendRankingList(); },
  });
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
