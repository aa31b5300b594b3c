#pragma once

#include "app/coming_soon.h"

namespace screens {

// The ranking hub: the lists, and the game service's boards and achievements. Not built yet: its
// coming-soon page.
class Ranking : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::Ranking;
  explicit Ranking(app::AppController& a);

  void enter() override { setRanking(); }
  void setRanking();
};

}  // namespace screens
