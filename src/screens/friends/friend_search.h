#pragma once

#include "app/coming_soon.h"

namespace screens {

// Friend search: players found by user ID and asked. Not built yet: its coming-soon page.
class FriendSearch : public app::ComingSoon {
 public:
  static constexpr app::SceneId kId = app::SceneId::FriendSearch;
  explicit FriendSearch(app::AppController& a);

  void enter() override { setFriendSearch(); }
  void setFriendSearch();
};

}  // namespace screens
