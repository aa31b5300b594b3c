#pragma once

#include "app/coming_soon.h"

namespace screens {

// The settings: sound, wall style and the notification display. Not built yet: its coming-soon
// page.
class Setting : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::Setting;
  explicit Setting(app::AppController& a);

  void enter() override { setSetting(); }
  void setSetting();
};

}  // namespace screens
