#pragma once

#include <tuple>

#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace screens {

// The other screen: the terms and privacy page and the other-apps page, both opened in the
// system's browser while the game stays here, and the way back to the title.
class Other : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Other;
  using Parts = std::tuple<>;
  explicit Other(const app::SceneContext& c) : Scene(c.pf.scheduler), ctx(c) {}

  app::SceneContext ctx;

  void build(ui::Control& root) override;
  void enter() override { setOther(); }
  void setOther();
  void removeAllOtherEvent(ui::Control& c);

  void o_goTitle();
  void o_goKiyaku();
  void o_goOtherApp();
};

}  // namespace screens
