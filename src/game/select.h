#pragma once

#include "ui/control.h"

namespace app {
class AppController;
}

namespace game {

// The lock dialog of the fourth level: one button leading to the friend screens.
struct LockMenu {
  app::AppController* rootMC = nullptr;
  ui::Control* mc = nullptr;
  void setMenu();
  void removeBtnEvent();
};

// The level select scene.
class Select {
 public:
  explicit Select(app::AppController& a) : app(a) {}
  app::AppController& app;

  LockMenu menuLock;

  void build(ui::Control& root);
  void setSelect();
  void removeAllSelectEvent(ui::Control& c);
  void s_goTitle();
  void s_goRanking();
  void selMonHandler(const std::string& buttonName);
  void s_lockMsg();
  void s_goFriend();
};

// The how-to scene: seven pages with paging buttons.
class Howto {
 public:
  explicit Howto(app::AppController& a) : app(a) {}
  app::AppController& app;

  int howToMaxPage = 7;
  int howToPage = 1;

  void build(ui::Control& root);
  void setHowto();
  void dispPage();
  void h_prev();
  void h_next();
  void h_goHome();
  void removeAllHowtoEvent(ui::Control& c);
};

}  // namespace game
