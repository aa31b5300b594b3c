#pragma once

#include "app/coming_soon.h"

namespace screens {

// The name change. Not built yet: its coming-soon page.
class NameChange : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::NameChange;
  explicit NameChange(app::AppController& a);

  void enter() override { setChangeName(); }
  void setChangeName();
};

}  // namespace screens
