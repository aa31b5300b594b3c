#pragma once

#include "app/coming_soon.h"

namespace screens {

// The friend ranking of each level and period. Not built yet: its coming-soon page.
class RankingFriend : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::RankingFriend;
  explicit RankingFriend(app::AppController& a);

  void enter() override { setRankingFriend(); }
  void setRankingFriend();
};

}  // namespace screens
