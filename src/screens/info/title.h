#pragma once

#include <string>

#include "app/scene_flow.h"
#include "ui/control.h"

namespace app {
class AppController;
}

namespace screens {

// A simple notice dialog of the title with one `btnClose`.
struct TitleNotice {
  app::AppController* rootMC = nullptr;
  ui::Control* mc = nullptr;
  void init(void (*onClose)(app::AppController&));
};

// The title scene: the hub with its nine buttons, the play meter and its notices.
class Title {
 public:
  explicit Title(app::AppController& a) : app(a) {}
  app::AppController& app;

  void build(ui::Control& root);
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

 private:
  void go(app::SceneId scene);  // "Tap", then the scene
  void hide(const char* name);
  void show(const char* name);
  bool armed_ = false;
};

}  // namespace screens
