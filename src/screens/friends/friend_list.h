#pragma once

#include "app/coming_soon.h"
#include "app/dialog.h"

namespace screens {

// The friend list: friends and requests, approved, refused and removed. Not built yet: its
// coming-soon page, and the notice that two confirmed friends opened the fourth level.
class FriendList : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::FriendList;
  explicit FriendList(app::AppController& a);

  void enter() override { setFriendList(); }
  void setFriendList();

  // The friend rule of the fourth level, run after the list has been shown.
  void checkLockRelease();
  void fl_closeMenu();
  void fl_playVeryHard();

  app::Dialog menuLock;

 private:
  void addDialogs(ui::Control& root) override;
};

}  // namespace screens
