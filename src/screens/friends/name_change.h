#pragma once

#include <tuple>

#include "app/accounts.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "platform/scheduler.h"

namespace screens {

// The name change: the current name, a field for the new one and the service's answer shown
// for two seconds.
class NameChange : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::NameChange;
  using Parts = std::tuple<app::Accounts>;
  NameChange(const app::SceneContext& c, app::Accounts& a)
      : Scene(c.pf.scheduler), ctx(c), accounts(a) {}

  app::SceneContext ctx;
  app::Accounts& accounts;

  void build(ui::Control& root) override;
  void enter() override { setChangeName(); }

  void setChangeName();
  void removeAllChangeNameEvent(ui::Control& c);
  void cn_goBack();
  void cn_change();
  // The service's answer: the notice over the cover, ended by delMenu after two seconds.
  void cn_dispNotice(const char* notice);
  void delMenu();

  static constexpr int kNoticeTickMs = 1000;
  static constexpr int kNoticeTicks = 2;

 private:
  platform::TimerHandle noticeTimer_;
};

}  // namespace screens
