#pragma once

#include <string>

#include <functional>
#include <tuple>

#include "app/dialog.h"
#include "app/friends.h"
#include "app/notifications.h"
#include "app/saved_record.h"
#include "app/scene.h"
#include "app/scene_context.h"
#include "app/scene_flow.h"
#include "ui/control.h"

namespace screens {

// A notice of the title with one `btnClose`.
struct TitleNotice : app::Dialog {
  void init(std::function<void()> onClose) { arm("btnClose", std::move(onClose)); }
};

// The review prompt: review, later, close.
struct ReviewMenu : app::Dialog {
  void setMenu(std::function<void()> review, std::function<void()> later,
               std::function<void()> close);
};

// The title scene: the hub with its nine buttons, the play meter and its notices.
class Title : public app::Scene {
 public:
  static constexpr app::SceneId kId = app::SceneId::Title;
  using Parts = std::tuple<app::Friends, app::Notifications, app::SavedRecord>;
  Title(const app::SceneContext& c, app::Friends& f, app::Notifications& n, app::SavedRecord& r)
      : Scene(c.pf.scheduler), ctx(c), friends(f), notifications(n), record(r) {}

  app::SceneContext ctx;
  app::Friends& friends;
  app::Notifications& notifications;
  app::SavedRecord& record;

  // The day's allowance on the first visit of a day: the lamps counted again (checkMaxPlayCount)
  // and the plays filled up.
  void t_checkPlayCount();
  void checkMaxPlayCount(const std::string& last, const std::string& today);
  // The local calendar day, "YYYY-MM-DD".
  std::string todayString() const;

  void build(ui::Control& root) override;
  void enter() override { setTitle(); }
  void leave() override;
  void setTitle();
  void setTitleContinue();
  void removeAllTitleEvent(ui::Control& c);
  void t_checkReviewMsg();
  void t_friendRequestCheck();

  void t_goStart();
  void t_goRanking();
  void t_goHowto();
  void t_goFriend();
  void t_goNews();
  void t_goSetting();
  void t_goOther();
  void t_goRecomend();
  void t_goHP();

  void t_closeMenuB();
  void t_goReview();
  void t_reviewAfter();
  void t_closeMenu();
  void t_closeMenuF();

  // True once setTitleContinue has armed the buttons for this entry.
  bool armed() const { return armed_; }

  TitleNotice menuBegin;
  ReviewMenu reviewMenu;
  TitleNotice menuFriend;

 private:
  void go(app::SceneId scene);  // "Tap", then the scene
  void hide(const char* name);
  // The news button's badge: hidden for 0 or less, else the count.
  void showBadge(int count);
  bool armed_ = false;
};

}  // namespace screens
