#pragma once

#include "app/coming_soon.h"

namespace screens {

// The friend menu: the user ID, registration, the name change and the account transfer. Not built
// yet: its coming-soon page.
class FriendMenu : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::Friend;
  explicit FriendMenu(app::AppController& a);

  void enter() override { setFriendMenu(); }
  void setFriendMenu();
};

}  // namespace screens
