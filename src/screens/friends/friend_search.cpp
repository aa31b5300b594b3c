#include "screens/friends/friend_search.h"

namespace screens {

FriendSearch::FriendSearch(app::AppController& a)
    : ComingSoon(a, {"フレンドをさがす", "Find friends", app::SceneId::Friend, {}}) {}

void FriendSearch::setFriendSearch() {
  setPage();
}

}  // namespace screens
