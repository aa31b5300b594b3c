#pragma once

#include "app/coming_soon.h"

namespace screens {

// The other screen: the terms and privacy page and the other-apps page. Not built yet: its
// coming-soon page.
class Other : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::Other;
  explicit Other(app::AppController& a);

  void enter() override { setOther(); }
  void setOther();
};

}  // namespace screens
