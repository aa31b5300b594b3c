#pragma once

#include <cstddef>
#include <iterator>

// The scene registry: one row per scene, in the order the logo timer advances through. The scene
// ids, their count, their labels, what the back key does and which scenes are list screens all
// come from these rows. The game's root builds one scene of each row's class, checking at compile
// time that the class's kId is its row's id, and includes each row's header from a list the
// build generates from these rows (cmake/core.cmake). Adding a screen is its file and one row.
//
//   X(id, class, label, back, list, header)
//     label   what gotoScene(label) and the shell's scene names use ("" for the logo)
//     back    the back key on an ordinary screen (sceneNo 0): toTitle, or stay; a game in play
//             and a running countdown open their pause menus whatever the row says
//     list    a list screen: the flick list is set up on these only
//     header  the class's header under src/; only the root includes it
//
// Keep each row on one line, starting "  X(": the build reads the headers from these lines.
// clang-format off
#define MAZE_SCENE_REGISTRY(X) \
  X(Logo, app::Logo, "", toTitle, false, "app/logo.h")                                                         \
  X(Title, screens::Title, "title", stay, false, "screens/info/title.h")                                       \
  X(Select, game::Select, "select", toTitle, false, "game/select.h")                                           \
  X(Count, game::CountScene, "count", toTitle, false, "game/play_scenes.h")                                    \
  X(Game, game::GameScene, "game", toTitle, false, "game/play_scenes.h")                                       \
  X(Result, game::Result, "result", toTitle, false, "game/result.h")                                           \
  X(Howto, game::Howto, "howto", toTitle, false, "game/select.h")                                              \
  X(Setting, screens::Setting, "setting", toTitle, true, "screens/info/setting.h")                             \
  X(Friend, screens::FriendMenu, "friend", toTitle, false, "screens/friends/friend_menu.h")                    \
  X(FriendList, screens::FriendList, "friendList", toTitle, true, "screens/friends/friend_list.h")             \
  X(FriendSearch, screens::FriendSearch, "friendSearch", toTitle, false, "screens/friends/friend_search.h")    \
  X(NameChange, screens::NameChange, "nameChange", toTitle, false, "screens/friends/name_change.h")            \
  X(Ranking, screens::Ranking, "ranking", toTitle, false, "screens/ranking/ranking.h")                         \
  X(RankingWorld, screens::RankingWorld, "rankingWorld", toTitle, true, "screens/ranking/ranking_world.h")     \
  X(RankingFriend, screens::RankingFriend, "rankingFriend", toTitle, true, "screens/ranking/ranking_friend.h") \
  X(RankingSelf, screens::RankingSelf, "rankingSelf", toTitle, true, "screens/ranking/ranking_self.h")         \
  X(News, screens::News, "news", toTitle, true, "screens/info/news.h")                                         \
  X(Other, screens::Other, "other", toTitle, false, "screens/info/other.h")
// clang-format on

namespace app {

enum class BackKey { toTitle, stay };

enum class SceneId : int {
#define MAZE_SCENE_ID(id, cls, label, back, list, header) id,
  MAZE_SCENE_REGISTRY(MAZE_SCENE_ID)
#undef MAZE_SCENE_ID
};

struct SceneInfo {
  SceneId id;
  const char* label;
  BackKey back;
  bool list;
  const char* className;  // the row's class, for messages that name a scene
};

inline constexpr SceneInfo kScenes[] = {
#define MAZE_SCENE_INFO(id, cls, label, back, list, header) \
  {SceneId::id, label, BackKey::back, list, #cls},
    MAZE_SCENE_REGISTRY(MAZE_SCENE_INFO)
#undef MAZE_SCENE_INFO
};
inline constexpr int kSceneCount = static_cast<int>(std::size(kScenes));

constexpr const SceneInfo& sceneInfo(SceneId id) {
  return kScenes[static_cast<std::size_t>(id)];
}

}  // namespace app
