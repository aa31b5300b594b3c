#pragma once

#include "app/coming_soon.h"

namespace screens {

// The player's own records of each level. Not built yet: its coming-soon page.
class RankingSelf : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::RankingSelf;
  explicit RankingSelf(app::AppController& a);

  void enter() override { setRankingSelf(); }
  void setRankingSelf();
};

}  // namespace screens
