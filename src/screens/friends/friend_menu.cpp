#include "screens/friends/friend_menu.h"

namespace screens {

FriendMenu::FriendMenu(app::AppController& a)
    : ComingSoon(a,
                 {"フレンド",
                  "Friends",
                  app::SceneId::Title,
                  {
                      {"btnList", "フレンドリスト", "Friend list", app::SceneId::FriendList},
                      {"btnSearch", "フレンドをさがす", "Find friends", app::SceneId::FriendSearch},
                      {"btnName", "名前をかえる", "Change name", app::SceneId::NameChange},
                  }}) {}

void FriendMenu::setFriendMenu() {
  setPage();
}

}  // namespace screens
