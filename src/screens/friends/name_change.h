#pragma once

#include "app/scene.h"
#include "app/scene_flow.h"
#include "platform/scheduler.h"

namespace screens {

// The name change: the current name, a field for the new one and the service's answer shown
// for two seconds.
class NameChange : public app::ControllerScene {
 public:
  static constexpr app::SceneId kId = app::SceneId::NameChange;
  explicit NameChange(app::AppController& a) : ControllerScene(a) {}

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
