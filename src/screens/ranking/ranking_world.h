#pragma once

#include "app/coming_soon.h"

namespace screens {

// The world ranking of each level and period. Not built yet: its coming-soon page.
class RankingWorld : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::RankingWorld;
  explicit RankingWorld(app::AppController& a);

  void enter() override { setRankingWorld(); }
  void setRankingWorld();
};

}  // namespace screens
