#pragma once

#include "app/coming_soon.h"

namespace screens {

// The news list. Not built yet: its coming-soon page.
class News : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::News;
  explicit News(app::AppController& a);

  void enter() override { setNews(); }
  void setNews();
};

}  // namespace screens
