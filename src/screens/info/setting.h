#pragma once

#include <string>
#include <tuple>

#include "app/flick_list.h"
#include "app/list_screen.h"
#include "app/notifications.h"
#include "app/saved_record.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace screens {

// The settings: sound on or off, the maze's wall style and the push-notification permission, on
// one panel scrolled by flicking. Sound and wall style apply at once and are saved by the home
// button; a notification tap asks the service to switch the permission and redraws from what it
// confirms.
class Setting : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Setting;
  using Parts = std::tuple<app::FlickList, app::Notifications, app::SavedRecord>;
  Setting(const app::SceneContext& c, app::FlickList& f, app::Notifications& n,
          app::SavedRecord& r);

  app::SceneContext ctx;
  app::FlickList& flick;
  app::Notifications& notifications;
  app::SavedRecord& record;

  static constexpr int kStyles = 5;

  void build(ui::Control& root) override;
  void setEntryValues() override;
  void enter() override { setSetting(); }
  void leave() override;

  void setSetting();
  void dispMark();
  // The tapped button's instance name tells which choice it is.
  void set_sound(const std::string& name);
  void set_color(const std::string& name);
  void set_notification();
  void setNotificationButton();
  void set_goHome();
  void removeAllSettingEvent(ui::Control& c);

 private:
  // The panel's window on the flick list; its rows are built once, with the panel.
  app::ListScreen list_;
};

}  // namespace screens
